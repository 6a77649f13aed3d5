/*
 * Declares a QtTest class: the framework calls initTestCase first, then the other slots in
 * declaration order, and runs panelBroadcastForms once for each row its _data slot adds.
 */
#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
}

class TestExtensionHolders : public QObject {
    Q_OBJECT

public:
    TestExtensionHolders();
    /* Defined out of line, because unique_ptr needs the complete Account to delete it and here the
       type is only forward declared. */
    ~TestExtensionHolders() override;

private slots:
    void initTestCase();
    void enabledAndAllLists();
    void listsFollowSelectedServer();
    void slashCommandsFromZToA();
    void listEndsWhenUnwatched();
    void panelLoadsSharedRow();
    void panelBroadcastForms_data();
    void panelBroadcastForms();
    void panelJoinsPrivatelyAndLeavesWhenUnwatched();
    void disablingFollowsTheChangeFeed();
    void listChannelsFollowTheServerAndClose();

private:
    std::unique_ptr<quenli::testing::Account> m_owner;
    QString m_server;
    QString m_older;
    QString m_disabled;
    QString m_newer;
};
