/*
 * Checks avatar upload and removal, each of which makes two requests in a fixed order: the storage
 * call first, then a PATCH of avatar_path in the user's row. The index into the recorded requests
 * relies on that order. The row holds the path with the bucket name in front, while removal needs
 * the path inside the bucket, and avatarObjectPath() turns one into the other.
 */
#include "tst_storage_service.h"

#include "auth_fixture.h"
#include "core/errors.h"
#include "services/storage_service.h"
#include "support/png.h"

#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using services::StorageService;

void TestStorageService::uploadStoresObjectAndPath()
{
    ClientFixture f;
    StorageService storage(f.client);
    // The object path joins the user id and the file name: "u1" and "17-avatar.png" become
    // u1/17-avatar.png in the bucket avatars.
    f.transport.on("POST", QStringLiteral("/storage/v1/object/avatars/u1/17-avatar.png"), 200,
        R"({"Key":"avatars/u1/17-avatar.png","Id":"o1"})");
    f.transport.on("PATCH", QStringLiteral("/rest/v1/users?id=eq.u1"), 204);

    const QString stored
        = runTask(storage.uploadAvatar(QStringLiteral("u1"), "png-bytes", QStringLiteral("17-avatar.png")));

    QCOMPARE(stored, QStringLiteral("avatars/u1/17-avatar.png"));
    QVERIFY(f.transport.unexpected().isEmpty());
    const supabase::HttpRequest &upload = f.transport.requests().at(0);
    QCOMPARE(upload.body, QByteArray("png-bytes"));
    // With this header an existing object of the same name is replaced instead of the upload being
    // refused.
    QCOMPARE(upload.headers.value("x-upsert"), QByteArray("true"));
    QCOMPARE(upload.headers.value("Cache-Control"), QByteArray("max-age=3600"));
    QCOMPARE(QJsonDocument::fromJson(f.transport.requests().at(1).body).object(),
        (QJsonObject { { QStringLiteral("avatar_path"), QStringLiteral("avatars/u1/17-avatar.png") } }));
}

// An upload counts as done only when the row points to it. Here the object is stored but the row
// update is refused, so the caller gets the error and no path.
void TestStorageService::uploadWhoseRowUpdateFailsFails()
{
    ClientFixture f;
    StorageService storage(f.client);
    f.transport.on("POST", QStringLiteral("/storage/v1/object/avatars/u1/a.png"), 200, R"({"Key":"avatars/u1/a.png"})");
    f.transport.on("PATCH", QStringLiteral("/rest/v1/users"), 403,
        R"({"code":"42501","message":"permission denied for table users"})");
    QVERIFY_THROWS_EXCEPTION(
        core::PostgrestError, runTask(storage.uploadAvatar(QStringLiteral("u1"), "x", QStringLiteral("a.png"))));
    // The failed update is the last request: it is not repeated, and no removal of the stored
    // object follows.
    QCOMPARE(f.transport.requests().size(), 2);
}

// Recognized bytes decide the type, and the extension counts only when they say nothing. A PNG
// named 17-avatar.jpg is therefore sent as image/png.
void TestStorageService::uploadTypeComesFromTheBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("a picture without an extension")
        << encodedPng({ 4, 4 }, Qt::red) << QStringLiteral("17-avatar") << QByteArray("image/png");
    QTest::newRow("the bytes over the name")
        << encodedPng({ 4, 4 }, Qt::red) << QStringLiteral("17-avatar.jpg") << QByteArray("image/png");
    // The explicit length is needed because the first byte is zero; without it the array would end
    // there and be empty.
    QTest::newRow("unknown bytes: the extension")
        << QByteArray("\x00\x01\x02\x03", 4) << QStringLiteral("17-avatar.webp") << QByteArray("image/webp");
}

void TestStorageService::uploadTypeComesFromTheBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QByteArray, type);
    ClientFixture f;
    StorageService storage(f.client);
    f.transport.on("POST", QStringLiteral("/storage/v1/object/avatars/u1/") + name, 200, R"({"Key":"k"})");
    f.transport.on("PATCH", QStringLiteral("/rest/v1/users?id=eq.u1"), 204);
    runTask(storage.uploadAvatar(QStringLiteral("u1"), bytes, name));
    QCOMPARE(f.transport.requests().at(0).headers.value("Content-Type"), type);
}

void TestStorageService::removalPaths_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("object");
    QTest::newRow("stored form") << QStringLiteral("avatars/u1/a.png") << QStringLiteral("u1/a.png");
    QTest::newRow("bare object path") << QStringLiteral("u1/a.png") << QStringLiteral("u1/a.png");
    // Only the leading bucket name is dropped, so a folder that is also called avatars survives.
    QTest::newRow("only the first occurrence")
        << QStringLiteral("avatars/u1/avatars/a.png") << QStringLiteral("u1/avatars/a.png");
}

void TestStorageService::removalPaths()
{
    QFETCH(QString, stored);
    QFETCH(QString, object);
    QCOMPARE(services::avatarObjectPath(stored), object);
}

// Takes the path in its stored form, as read from the row.
void TestStorageService::removeAvatarDeletesObjectAndClearsPath()
{
    ClientFixture f;
    StorageService storage(f.client);
    f.transport.on("DELETE", QStringLiteral("/storage/v1/object/avatars"), 200, R"([{"name":"u1/a.png"}])");
    f.transport.on("PATCH", QStringLiteral("/rest/v1/users?id=eq.u1"), 204);

    runTask(storage.removeAvatar(QStringLiteral("u1"), QStringLiteral("avatars/u1/a.png")));

    QVERIFY(f.transport.unexpected().isEmpty());
    // The storage call names the object relative to the bucket, as a list with one entry.
    QCOMPARE(QJsonDocument::fromJson(f.transport.requests().at(0).body).object().value(QStringLiteral("prefixes")),
        QJsonValue(QJsonArray { QStringLiteral("u1/a.png") }));
    // An explicit null empties the column; leaving the key out would keep the old path.
    QCOMPARE(QJsonDocument::fromJson(f.transport.requests().at(1).body).object(),
        (QJsonObject { { QStringLiteral("avatar_path"), QJsonValue::Null } }));
}
