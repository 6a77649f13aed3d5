#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
struct Holders;
}

class TestNotificationSettings : public QObject {
    Q_OBJECT

public:
    TestNotificationSettings();
    ~TestNotificationSettings() override;

private slots:
    void initTestCase();
    void modesBackToAllLeaveNothing();
    void mutedTwiceKeepsOneRow();
    void dmMuteToggles();
    void signedOutChangesNothing();
    void otherUserReplacesEveryState();

private:
    bool loadsLanded(quenli::testing::Holders &h) const;

    std::unique_ptr<quenli::testing::Account> m_ann;
    QString m_server;
    QString m_channel;
    // Settings stored before the holders load, so that a test can tell the load has landed.
    QString m_quietServer;
    QString m_quietChannel;
    QString m_quietFriend;
};
