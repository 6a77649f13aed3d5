/*
 * Declares a Qt Test class with three tests, one of them data-driven.
 */
#pragma once
#include <QObject>

class TestMigrations : public QObject {
    Q_OBJECT
private slots:
    void applyFromScratchTwice();
    void everyTableHasRowLevelSecurity();
    void liveFeedKeys_data();
    void liveFeedKeys();
};
