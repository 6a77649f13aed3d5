/*
 * Declares a Qt Test object whose slots share one SchemaDb pointer; channelMask_data and
 * channelReaders_data run first, supplying rows to the tests they are named after.
 */
#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

class TestChannelPermissions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void channelMask_data();
    void channelMask();
    void viewIsEnforcedThroughOverrides();
    void channelReaders_data();
    void channelReaders();
    void hiddenVoiceChannelHidesItsOccupants();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
