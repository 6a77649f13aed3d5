/*
 * Declares a QtTest class whose private slots run in the order written, after initTestCase. A slot
 * ending in _data fills the table for the slot of the same name without the ending, which then
 * runs once per row. The fixture, the stub, the accounts and the ids are members, so what one slot
 * leaves in them the later slots see.
 */
#pragma once
#include "gateway_fixture.h"
#include "stub_extension.h"

#include <QObject>

class TestServerFunctions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void liveKitTokenChecks_data();
    void liveKitTokenChecks();
    void liveKitTokenIsSignedForTheRoom();
    void liveKitGrantsFollowChannelRights_data();
    void liveKitGrantsFollowChannelRights();
    void webhookForwardsWithTheCallerAsSender();
    void webhookRefusals_data();
    void webhookRefusals();
    void webhookFailureOfTheExtension();
    void webhookRedirectIsAFailedDelivery_data();
    void webhookRedirectIsAFailedDelivery();
    void webhookOnAPrivateAddressIsRefused();
    void privateAddresses_data();
    void privateAddresses();
    void webhookEventDataIsBounded();
    void stubExtensionPostsThroughTheGateway();
    void unknownFunctionIsTheRelaysAnswer();

private:
    quenli::testing::Reply invokeWebhook(const quenli::testing::Account &caller, const QString &event,
        const QJsonObject &data, const QString &serverId = {});
    QString roomFor(const QString &name) const;

    std::unique_ptr<quenli::testing::GatewayFixture> m_fixture;
    // Declared after the fixture, so it is destroyed before it.
    std::unique_ptr<quenli::testing::StubExtension> m_stub;
    QHash<QString, quenli::testing::Account> m_accounts; // owner, member, outsider, friend
    QString m_serverId;
    QString m_voiceId;
    QString m_textId;
    QString m_grantsVoiceId;
    QString m_hiddenTextId;
    QString m_extensionId;
    QString m_botId;
};
