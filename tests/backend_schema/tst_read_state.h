/*
 * Declares the Qt Test class for read marks, notification settings, voice rows and unread lists;
 * its tests share one database.
 */
#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

class TestReadState : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void mergingUpsertsKeepOneRow_data();
    void mergingUpsertsKeepOneRow();
    void voiceRowMovesBetweenChannels();
    void unreadChannels();
    void unreadDirectMessagesAndActivity();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
