/*
 * Qt Test runs each private slot of this class as one test.
 */
#pragma once

#include <QObject>

class TestSettingsBackend : public QObject {
    Q_OBJECT

private slots:
    void shellOffersSectionsByPermissionAtItsSize();
    void memberCreatesDragsEditsAndDeletesBelowTheirRank();
    void overviewRenamesAndReplacesTheIcon();
};
