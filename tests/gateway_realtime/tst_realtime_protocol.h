/*
 * Declares the Qt Test class for the realtime protocol, whose tests share one fixture and one
 * community.
 */
#pragma once

#include "realtime_fixture.h"

#include <QObject>

#include <memory>

class TestRealtimeProtocol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void handshakeRefusesBadKeys_data();
    void handshakeRefusesBadKeys();
    void heartbeatAndUnmatchedTopics();
    void joinReplyListsBindingIds();
    void joinRefusesBadTokensAndFilters_data();
    void joinRefusesBadTokensAndFilters();
    void callRoomWatchIsRefusedAndTheSocketStays();
    void leaveClosesAndStaleMessagesAreIgnored();
    void rejoinClosesTheEarlierJoin();
    void arrayFraming();
    void expiredTokenEndsTheChannel();
    void badAccessTokenEndsTheChannel();

private:
    /* Made in `initTestCase` and kept until `cleanupTestCase`, so a clock moved by one test stays
       moved for the next. */
    std::unique_ptr<quenli::testing::RealtimeFixture> m_fixture;
    quenli::testing::Community m_community;
};
