/*
 * Declares the Qt Test class for menus opened by pressing and holding.
 */
#pragma once

#include <QObject>

class TestLongPress : public QObject {
    Q_OBJECT

private slots:
    void serverRowsOpenTheirMenuWhereHeld_data();
    void serverRowsOpenTheirMenuWhereHeld();
    void friendAndMemberRowsOpenTheirMenuWhereHeld();
    void aPressThatMovesIsNoLongPress();
};
