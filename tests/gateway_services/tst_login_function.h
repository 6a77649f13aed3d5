/*
 * Declares login tests that share one gateway fixture and one account, both of which initTestCase
 * must set up first.
 */
#pragma once
#include "gateway_fixture.h"

#include <QObject>

class TestLoginFunction : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void userNameGivesUsableSession();
    void everyFailureLooksTheSame_data();
    void everyFailureLooksTheSame();

private:
    std::unique_ptr<quenli::testing::GatewayFixture> m_fixture;
    quenli::testing::Account m_account;
};
