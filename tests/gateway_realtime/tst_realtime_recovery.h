#pragma once

#include "realtime_fixture.h"
#include "support/tcp_proxy.h"

#include <QObject>

#include <memory>

namespace quenli::testing {
class PhoenixClient;
}

class TestRealtimeRecovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void changesDuringAnOutageArriveAfterIt();
    void changesThatCannotBeReplayedEndTheChannel();
    void changesCutOffWhileBeingCheckedArriveAfterTheOutage();

private:
    bool subscribe(quenli::testing::PhoenixClient &client, const QString &name);

    // Set-up SQL runs on a gateway that reaches the database directly, the
    // one under test reaches it through a proxy the test cuts.
    std::unique_ptr<quenli::testing::RealtimeFixture> m_direct;
    std::unique_ptr<quenli::testing::TcpProxy> m_proxy;
    std::unique_ptr<quenli::testing::RealtimeFixture> m_fixture;
    quenli::testing::Community m_community;
};
