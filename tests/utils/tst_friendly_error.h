/*
 * Declares the Qt Test slots; byGroup_data supplies the rows for byGroup.
 */
#pragma once
#include <QObject>

class TestFriendlyError : public QObject {
    Q_OBJECT
private slots:
    void byGroup_data();
    void byGroup();
    void lengthCut();
    void foreignExceptions();
};
