/*
 * Exercises the two steps between an object key in a request and a file on disk. decodeObjectKey
 * turns percent-encoded bytes into a key or gives no value; objectFilePath joins root, bucket and
 * key or gives an empty path. The table drives the first step without touching the disk. The other
 * tests use real temporary folders, because links only show once a path is resolved.
 */
#include "tst_storage_keys.h"

#include "gateway/storage/object_key.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli::gateway::storage;

void TestStorageKeys::decode_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QString>("decoded"); // empty: refused

    QTest::newRow("plain") << QByteArray("u1/1700-avatar.png") << QStringLiteral("u1/1700-avatar.png");
    QTest::newRow("space and utf-8") << QByteArray("c/u/1-caf%C3%A9%20menu.pdf")
                                     << QStringLiteral("c/u/1-café menu.pdf");
    // Only form encoding reads a plus as a space; a key must keep it.
    QTest::newRow("plus stays plus") << QByteArray("a/b+c.png") << QStringLiteral("a/b+c.png");
    // Dots are refused only as a whole segment, not as part of a longer name.
    QTest::newRow("dot inside a name") << QByteArray("a/..b/c..") << QStringLiteral("a/..b/c..");
    QTest::newRow("parent") << QByteArray("../etc/passwd") << QString();
    QTest::newRow("encoded parent") << QByteArray("a/%2E%2E/%2e%2e/b") << QString();
    // The dots become segments only after %2F is decoded, so the segments must be checked on the
    // decoded text.
    QTest::newRow("encoded slash parent") << QByteArray("a%2F..%2F..%2Fb") << QString();
    QTest::newRow("absolute") << QByteArray("/etc/passwd") << QString();
    QTest::newRow("encoded absolute") << QByteArray("%2Fetc%2Fpasswd") << QString();
    QTest::newRow("backslash") << QByteArray("a%5C..%5Cb") << QString();
    QTest::newRow("nul") << QByteArray("a%00.png") << QString();
    QTest::newRow("current folder") << QByteArray("a/./b") << QString();
    QTest::newRow("empty segment") << QByteArray("a//b") << QString();
    QTest::newRow("trailing slash") << QByteArray("a/b/") << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("bad utf-8") << QByteArray("a%FF.png") << QString();
}

void TestStorageKeys::decode()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QString, decoded);
    const auto key = decodeObjectKey(encoded);
    // A wrongly accepted key is printed, to show what got through.
    if (decoded.isEmpty())
        QVERIFY2(!key, qPrintable(key.value_or(QString())));
    else
        QCOMPARE(key.value_or(QString()), decoded);
}

void TestStorageKeys::confinedToBucket()
{
    QTemporaryDir root;
    // The result comes back with links in the root resolved, so the expected path has to start
    // from the canonical root too.
    const QString canonicalRoot = QFileInfo(root.path()).canonicalFilePath();
    QCOMPARE(objectFilePath(root.path(), QStringLiteral("avatars"), QStringLiteral("u1/a.png")),
        canonicalRoot + QStringLiteral("/avatars/u1/a.png"));
    QVERIFY(objectFilePath(root.path(), QStringLiteral("avatars"), QStringLiteral("../messages/x")).isEmpty());
    QVERIFY(objectFilePath(root.path(), QStringLiteral("../avatars"), QStringLiteral("x")).isEmpty());
    // A bucket is a single segment, so a slash in its name is refused.
    QVERIFY(objectFilePath(root.path(), QStringLiteral("a/b"), QStringLiteral("x")).isEmpty());
}

void TestStorageKeys::linkOutOfBucketRefused()
{
    QTemporaryDir root;
    QTemporaryDir outside;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("messages")));
    QVERIFY(QFile::link(outside.path(), root.path() + QStringLiteral("/messages/escape")));
    QVERIFY(objectFilePath(root.path(), QStringLiteral("messages"), QStringLiteral("escape/secret.txt")).isEmpty());
    // Here the tail does not exist yet, so the link must be noticed from the part of the path that
    // does.
    QVERIFY(objectFilePath(root.path(), QStringLiteral("messages"), QStringLiteral("escape/new/deeper.txt")).isEmpty());
    // A missing folder is no reason to refuse: it is the link that fails the two paths above.
    QVERIFY(!objectFilePath(root.path(), QStringLiteral("messages"), QStringLiteral("inside/file.txt")).isEmpty());
}
