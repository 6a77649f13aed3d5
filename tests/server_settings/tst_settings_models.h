/*
 * Declares Qt Test slots for the settings models; a slot ending in _data supplies the rows for its
 * namesake, while permissionSectionsInOrder and membersSectionRows run once without rows.
 */
#pragma once

#include <QObject>

class TestSettingsModels : public QObject {
    Q_OBJECT

private slots:
    void navigationFollowsPermissions_data();
    void navigationFollowsPermissions();
    void dialogSizes_data();
    void dialogSizes();
    void rankingOfTheFixture_data();
    void rankingOfTheFixture();
    void dragArithmetic_data();
    void dragArithmetic();
    void permissionSectionsInOrder();
    void saveSendsOnlyWhatChanged_data();
    void saveSendsOnlyWhatChanged();
    void membersSectionRows();
};
