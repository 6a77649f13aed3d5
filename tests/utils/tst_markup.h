/*
 * Declares Qt Test slots for markup pieces, mentions and links; each `_data` slot feeds its
 * namesake.
 */
#pragma once
#include <QObject>

class TestMarkup : public QObject {
    Q_OBJECT
private slots:
    void pieces_data();
    void pieces();
    void mentions();
    void links();
    void opensOnlyWebAddresses_data();
    void opensOnlyWebAddresses();
};
