/*
 * Declares the Qt Test class for the account rules; its private slots are the tests, and a slot
 * ending in _data supplies the rows for the slot named without that suffix.
 */
#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void signUpCreatesProfile();
    void signUpRefusesBadNames_data();
    void signUpRefusesBadNames();
    void profileWritesAreGuarded();
    void avatarPathStaysInTheOwnFolder_data();
    void avatarPathStaysInTheOwnFolder();
    void userProfileHonoursPrivacy_data();
    void userProfileHonoursPrivacy();
    void invisibleHeartbeatIsNotWritten();
    void proceduresAnswerOnlyForTheCaller_data();
    void proceduresAnswerOnlyForTheCaller();
    void deleteOwnAccountCascades();

private:
    /* Set from initTestCase() until cleanupTestCase(). */
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
