/*
 * Declares the QtTest class for the storage endpoints. Its slots run in the order written and
 * share one gateway and two accounts, so a new slot must allow for objects left by earlier ones.
 */
#pragma once
#include "gateway_fixture.h"

#include <QObject>

class TestStorageService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void uploadTwiceNeedsUpsert();
    void policiesDecideWrites();
    void signedUrlDownloadsAndExpires();
    void signedUrlIsBoundToItsObject();
    void transformsGiveTheRequestedSize();
    void escapingKeysAreRefused_data();
    void escapingKeysAreRefused();
    void removeByPrefixes();
    void signsABatchOfPaths();
    void multipartFormUploads();
    void hugeSourcesAreNotRendered();
    void uploadsAreRefusedOnTheirHead_data();
    void uploadsAreRefusedOnTheirHead();

private:
    /* An empty token uploads as m_owner, so m_owner must be signed up first. */
    quenli::testing::Reply upload(const QString &bucket, const QString &key, const QByteArray &bytes,
        const QByteArray &contentType, bool upsert, const QString &token = {});

    std::unique_ptr<quenli::testing::GatewayFixture> m_fixture;
    quenli::testing::Account m_owner;
    quenli::testing::Account m_other;
};
