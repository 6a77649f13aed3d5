/*
 * Declares the Qt Test slots for the extension models; a slot ending in _data fills the table that
 * its namesake runs through row by row.
 */
#pragma once

#include <QObject>

class TestExtensionModels : public QObject {
    Q_OBJECT

private slots:
    void sectionFollowsTheList_data();
    void sectionFollowsTheList();
    void detailsOfMissingFields_data();
    void detailsOfMissingFields();
    void installDialogSizes_data();
    void installDialogSizes();
    void marketplaceQueryOfCategoryAndSearch_data();
    void marketplaceQueryOfCategoryAndSearch();
    void reviewTexts();
    void tileShowsItsRecordAndClampsTheReason();
};
