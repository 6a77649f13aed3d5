/*
 * Declares a Qt Test class whose private slots run as test cases; permissionsGiveTheirControls
 * takes its rows from the slot of that name ending in _data.
 */
#pragma once
#include <QObject>

class TestRowActions : public QObject {
    Q_OBJECT
private slots:
    void permissionsGiveTheirControls_data();
    void permissionsGiveTheirControls();
    void hoverBarFollowsTheRowAndItsRights();
    void quickBarAndFullPicker();
    void toolbarAndMenuStayInsideTheWindow();
    void wheelUnderARestingPointerMovesTheHover();
    void menuCopiesTextWithoutBlocks();
    void noEntriesNoMenu();
    void editKeysAndLimits();
    void editSavesChangedTextOnly();
    void deleteAsksFirst();
};
