#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
}

class TestInviteService : public QObject {
    Q_OBJECT

public:
    TestInviteService();
    ~TestInviteService() override;

private slots:
    void initTestCase();
    void codesUseTheAlphabet();
    void createdInvitesAndTheirLists();
    void lookupTrimsButKeepsCase();
    void lookupWithServer();
    void useInviteRefusals_data();
    void useInviteRefusals();
    void useInviteJoins();
    void bannedUserCannotJoin();

private:
    std::unique_ptr<quenli::testing::Account> m_owner;
    std::unique_ptr<quenli::testing::Account> m_guest;
    QString m_server;
};
