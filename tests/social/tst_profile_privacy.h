#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
}

/// What the client's own reads of other users return when those users keep
/// their profile private, to friends or invisible.
class TestProfilePrivacy : public QObject {
    Q_OBJECT
public:
    TestProfilePrivacy();
    ~TestProfilePrivacy() override;

private slots:
    void initTestCase();
    void memberListHidesWhatProfilesHide();
    void banListHidesWhatProfilesHide();
    void userCacheLoadsAndRefreshesHiddenUsers();

private:
    std::unique_ptr<quenli::testing::Account> m_viewer; // owns the server
    std::unique_ptr<quenli::testing::Account> m_private;
    std::unique_ptr<quenli::testing::Account> m_friend; // friends only, a friend of the viewer
    std::unique_ptr<quenli::testing::Account> m_stranger; // friends only, banned
    std::unique_ptr<quenli::testing::Account> m_ghost; // public, invisible
    QString m_server;
};
