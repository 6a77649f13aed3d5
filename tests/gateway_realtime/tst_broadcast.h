/*
 * Declares the slots of the realtime broadcast tests. Qt Test runs initTestCase before the tests
 * and cleanupTestCase after them, and the _data slot supplies rows to the HTTP test.
 */
#pragma once

#include "realtime_fixture.h"

#include <QObject>

#include <memory>

class TestBroadcast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reachesOthersAndSelfOnRequest();
    void framesOfEveryLengthArriveWhole();
    void privateChannelsAdmitMembers();
    void panelTopicsTakeOnlyTheServiceRole();
    void formerMembersStopHearingPrivateTopics();
    void httpEndpointChecksItsInput_data();
    void httpEndpointChecksItsInput();

private:
    std::unique_ptr<quenli::testing::RealtimeFixture> m_fixture;
    quenli::testing::Community m_community;
};
