/*
 * Checks the schema files themselves and the catalog they leave behind. One test applies every SQL
 * file to new, empty databases in the same order each time; the others read the Postgres catalogs
 * for row-level security, replica identity, primary keys and the realtime publication. Each test
 * opens its own SchemaDb, so none depends on another having run.
 */
#include "tst_migrations.h"

#include "schema_db.h"
#include "support/backend_main.h"
#include "support/local_backend.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quenli::testing;

namespace {

// The order matters: everything in backend/local comes before backend/schema, and within a folder
// files are sorted by name as text, so 10_x.sql would run before 2_x.sql.
QStringList migrationFiles()
{
    QStringList files;
    for (const QString &folder : { QStringLiteral("backend/local"), QStringLiteral("backend/schema") }) {
        const QDir dir(QStringLiteral(QUENLI_SOURCE_DIR "/") + folder);
        for (const QString &name : dir.entryList({ QStringLiteral("*.sql") }, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

} // namespace

// The cluster this process runs on already got them once; each round here
// applies everything again into an empty database.
void TestMigrations::applyFromScratchTwice()
{
    SchemaDb admin(backend(), QStringLiteral("migrations"));
    QVERIFY2(admin.isOpen(), qPrintable(admin.errorString()));
    const QStringList files = migrationFiles();
    // A missing folder gives an empty list without an error; this keeps the test from passing with
    // next to nothing applied.
    QVERIFY(files.size() > 2);
    // Roles belong to the whole cluster and outlive a dropped database, so the files must cope
    // with finding them already there.
    for (int round = 1; round <= 2; ++round) {
        const QString name = QStringLiteral("scratch_%1").arg(round);
        // A database name can't be a bound parameter, so it is put into the statement text.
        QVERIFY(admin.admin(QStringLiteral("create database %1").arg(name)).ok());
        {
            // The inner scope ends this object before the drop below, since Postgres refuses to
            // drop a database that still has connections.
            SchemaDb fresh(backend(), name, name);
            QVERIFY2(fresh.isOpen(), qPrintable(fresh.errorString()));
            for (const QString &path : files) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const SqlResult applied = fresh.admin(QString::fromUtf8(file.readAll()));
                QVERIFY2(applied.ok(), qPrintable(path + QStringLiteral(": ") + applied.message));
            }
            QCOMPARE(fresh.admin(QStringLiteral("select count(*) from storage.buckets")).value().toInt(), 3);
        }
        QVERIFY(admin.admin(QStringLiteral("drop database %1").arg(name)).ok());
    }
}

void TestMigrations::everyTableHasRowLevelSecurity()
{
    SchemaDb db(backend(), QStringLiteral("migrations"));
    // Relkind 'r' selects ordinary tables, so views and partitioned parents are not looked at. The
    // flag says that row-level security is switched on, not which policies exist.
    const SqlResult tables = db.admin(QStringLiteral(
        "select c.relname, c.relrowsecurity from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = 'public' and c.relkind = 'r' order by 1"));
    QVERIFY(tables.ok());
    // A lower bound, so adding tables doesn't break the test but an almost empty catalog does.
    QVERIFY(tables.rows.size() >= 26);
    for (const QVariantList &row : tables.rows)
        QVERIFY2(row.at(1).toBool(), qPrintable(row.at(0).toString()));
}

// Delete events carry only the replica identity, so the columns the client's
// delete handlers and filters read must be in it.
void TestMigrations::liveFeedKeys_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("primaryKey");
    // With "d" a delete event carries the primary key columns, here server_id and user_id. With
    // "f" it carries the whole old row, so tables such as messages can keep a plain id as key.
    QTest::newRow("server_members") << "server_members"
                                    << "d"
                                    << "server_id,user_id";
    QTest::newRow("message_reactions") << "message_reactions"
                                       << "d"
                                       << "id,message_id,message_table";
    QTest::newRow("messages") << "messages"
                              << "f"
                              << "id";
    QTest::newRow("friendships") << "friendships"
                                 << "f"
                                 << "id";
    QTest::newRow("voice_participants") << "voice_participants"
                                        << "f"
                                        << "user_id";
    QTest::newRow("server_extensions") << "server_extensions"
                                       << "f"
                                       << "id";
    QTest::newRow("channel_last_read") << "channel_last_read"
                                       << "d"
                                       << "user_id,channel_id";
}

void TestMigrations::liveFeedKeys()
{
    QFETCH(QString, table);
    QFETCH(QString, identity);
    QFETCH(QString, primaryKey);
    SchemaDb db(backend(), QStringLiteral("migrations"));
    // An index stores its columns as numbers in indkey. Unnesting them with ordinality keeps their
    // place in the key, so the joined names also check the order: "user_id,server_id" would not
    // match "server_id,user_id".
    const SqlResult found = db.admin(
        QStringLiteral("select c.relreplident::text, "
                       "  (select string_agg(a.attname, ',' order by k.n) from pg_index i "
                       "   cross join unnest(i.indkey) with ordinality k(attnum, n) "
                       "   join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
                       "   where i.indrelid = c.oid and i.indisprimary), "
                       "  exists (select 1 from pg_publication_tables p where p.pubname = 'supabase_realtime' "
                       "          and p.tablename = c.relname) "
                       "from pg_class c where c.oid = ('public.' || ?)::regclass"),
        { table });
    QVERIFY2(found.ok(), qPrintable(found.message));
    QCOMPARE(found.text(0, 0), identity);
    QCOMPARE(found.text(0, 1), primaryKey);
    // For channel_last_read only the identity and key are checked; the other tables must also be
    // in the supabase_realtime publication, or their changes would not be published there.
    if (table != QLatin1String("channel_last_read"))
        QVERIFY(found.value(0, 2).toBool());
}
