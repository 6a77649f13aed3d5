/*
 * Declares the Qt Test slots for splitting, reading and labelling blocks, with row tables in _data
 * slots.
 */
#pragma once
#include <QObject>

class TestContentSegments : public QObject {
    Q_OBJECT
private slots:
    void segments_data();
    void segments();
    void embedBody();
    void cardBody();
    void failingBodies_data();
    void failingBodies();
    void labels_data();
    void labels();
    void detectsBlocks();
};
