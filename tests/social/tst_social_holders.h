#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
}

class TestSocialHolders : public QObject {
    Q_OBJECT

public:
    TestSocialHolders();
    ~TestSocialHolders() override;

private slots:
    void initTestCase();
    void friendshipLists_data();
    void friendshipLists();
    void friendshipWithTakesFirstOfAnyStatus();
    void changesReloadTheList();
    void searchLeavesOutLinkedUsers();
    void unreadSetsAreLocal();
    void activityOnlyMovesForward_data();
    void activityOnlyMovesForward();
    void signedOutHoldersAreEmpty();
    void tokenRefreshRebuildsAndReloads();

private:
    std::unique_ptr<quenli::testing::Account> m_ann;
    std::unique_ptr<quenli::testing::Account> m_bob;
};
