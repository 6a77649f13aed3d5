/*
 * Declares the friend service tests, whose slots share three accounts made in initTestCase.
 */
#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
}

class TestFriendService : public QObject {
    Q_OBJECT

public:
    /* Defined in the source file, since destroying the unique_ptr members needs Account as a
       complete type. */
    TestFriendService();
    ~TestFriendService() override;

private slots:
    void initTestCase();
    void requestAcceptDeclineRemove();
    void requestToUnknownNameFails();
    void searchMatchesText_data();
    void searchMatchesText();
    void searchLeavesOutSearcherAndStopsAtTen();

private:
    std::unique_ptr<quenli::testing::Account> m_ann;
    std::unique_ptr<quenli::testing::Account> m_bob;
    std::unique_ptr<quenli::testing::Account> m_cat;
};
