#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
}

/// The extension holders on the backend's own real-time feed.
class TestExtensionFeed : public QObject {
    Q_OBJECT

public:
    TestExtensionFeed();
    ~TestExtensionFeed() override;

private slots:
    void initTestCase();
    void disablingDropsAfterTheChange();
    void panelFollowsTheExtensionsBroadcasts();

private:
    std::unique_ptr<quenli::testing::Account> m_owner;
    QString m_server;
};
