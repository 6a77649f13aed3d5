#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
}

class TestUnreadService : public QObject {
    Q_OBJECT

public:
    TestUnreadService();
    ~TestUnreadService() override;

private slots:
    void initTestCase();
    void channelReadMarks();
    void dmReadMarks();
    void dmLastActivityPerFriend();
    void readMarkOfDeletedChannelIsNoError();

private:
    std::unique_ptr<quenli::testing::Account> m_ann;
    std::unique_ptr<quenli::testing::Account> m_bob;
    QString m_server;
};
