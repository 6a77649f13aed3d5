#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

/// The length bounds of short texts, as the client counts them and as the
/// database checks them.
class TestTextLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void databaseNeverCountsMoreCharactersThanTheClient();
    void mixedTextsNeverCountMore();
    void clientAndServerAgree_data();
    void clientAndServerAgree();
    void messagesFitWhatTheDatabaseStores();
    void namesCountCharactersAsSeen();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
