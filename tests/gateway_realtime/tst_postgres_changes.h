#pragma once

#include "realtime_fixture.h"

#include <QJsonArray>
#include <QObject>

#include <memory>

namespace quenli::testing {
class PhoenixClient;
}

class TestPostgresChanges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void userRowsAreMaskedForEachSubscriber();
    void insertsFollowFiltersAndRights();
    void changesReachTheChannelsListeningToTheirTable();
    void updatesAndDeletesCarryTheirRows();
    void removedMemberHearsOfTheRemoval();
    void deleteFiltersNeedReadRights();
    void rowMovedOutOfAFilterReachesIt();
    void manySubscribersGetEveryChangeInOrder();
    void failingProbeAnswersForItselfAlone();
    void everySubscriberIsCheckedUnderItsOwnClaims();
    void storedRowIsFoundByEveryKeyColumn();
    void channelRowsAreCheckedForAllSubscribersAtOnce();
    void onlyTheChannelRuleItselfIsCheckedAtOnce();
    void largeRowArrivesWhole();
    void notificationCarriesTheRowWhenItFits();
    void tokenSwitchFollowsTheNewUser();
    void anonymousSubscriberGetsNoRows();

private:
    /// A channel with `bindings` plus the marker binding flush() relies on.
    bool subscribe(
        quenli::testing::PhoenixClient &client, const QString &name, QJsonArray bindings, const QString &token);
    /// Returns once every change committed so far has reached `client` on
    /// `name`: a marker change is made and awaited, and changes arrive in
    /// commit order.
    bool flush(quenli::testing::PhoenixClient &client, const QString &name);
    /// The postgres_changes frames on `name` not yet taken, marker excluded.
    QList<QJsonObject> changesOn(quenli::testing::PhoenixClient &client, const QString &name);

    std::unique_ptr<quenli::testing::RealtimeFixture> m_fixture;
    quenli::testing::Community m_community;
    quenli::testing::Person m_marker;
    int m_flushes = 0;
};
