/*
 * Declares the Qt Test slots for attachment addresses; the slot ending in _data supplies rows to
 * its namesake.
 */
#pragma once
#include <QObject>

class TestAttachmentUrls : public QObject {
    Q_OBJECT
private slots:
    void concurrentCallersShareOneSigningRequest();
    void signedAddressesAreKeptUntilShortlyBeforeTheyExpire();
    void publicBucketsNeedNoRequest_data();
    void publicBucketsNeedNoRequest();
    void aMissingObjectFailsAndIsAskedAgain();
    void aLateFailureLeavesTheNewerEntry();
};
