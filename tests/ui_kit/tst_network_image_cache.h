/*
 * Declares the Qt Test cases for NetworkImageCache and the avatar pictures it feeds. Each _data
 * slot must keep its test's name, or Qt Test won't pair them.
 */
#pragma once
#include <QObject>

class TestNetworkImageCache : public QObject {
    Q_OBJECT
private slots:
    void oneFetchPerAddressThenFromMemory();
    void secondRunReadsTheDiskInsteadOfTheNetwork();
    void evictedAddressIsFetchedAnew();
    void onlyWebAddressesLoad_data();
    void onlyWebAddressesLoad();
    void failedFetchOrBadBytesFailWithoutAnImage();
    void picturesAreToldByTheirFirstBytes_data();
    void picturesAreToldByTheirFirstBytes();
    void avatarShowsItsPictureOnceLoadedElseTheLetter();
};
