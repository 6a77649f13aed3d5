/*
 * Declares the Qt Test slots for the quick reaction list and its storage.
 */
#pragma once

#include <QObject>

class TestQuickReactions : public QObject {
    Q_OBJECT

private slots:
    void storedListIsUsedOnlyWhenSevenLong_data();
    void storedListIsUsedOnlyWhenSevenLong();
    void setPublishesThenStores();
    void failedStoreKeepsTheNewList();
};
