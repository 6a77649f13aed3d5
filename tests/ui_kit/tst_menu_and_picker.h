/*
 * Declares the Qt Test slots for the context menu and the emoji picker; Qt Test calls the private
 * slots one after another, while pickerSearch_data is no test itself but supplies the rows
 * pickerSearch runs over.
 */
#pragma once

#include <QObject>

class TestMenuAndPicker : public QObject {
    Q_OBJECT
private slots:
    void menuEntriesKeepTheirShapes();
    void secondMenuWhileOpenReturnsAtOnce();
    void menuStaysInsideTheWindow();
    void menuStaysOnTheScreenAndTakesClicksThroughTheWindow();
    void customRowClosesTheMenu();
    void throwingRowReachesTheCallerAndTheNextMenuOpens();
    void pickerCategoriesHaveTheirSizes();
    void everyJoinedSequenceHasItsJoiner();
    void pickerEmojisAreWholeColourGlyphs();
    void pickerSearch_data();
    void pickerSearch();
    void searchHidesTabsAndClearingRestoresTheCategory();
    void aNewCategoryStartsAtTheTop();
    void aClickHandsOverTheEmojiOnce();
};
