/*
 * Declares the family tests as QTest slots; cleanup() runs after each.
 */
#pragma once
#include <QObject>

class TestFamily : public QObject {
    Q_OBJECT
private slots:
    void autoDisposedMemberEndsAndItsKeyIsForgotten();
    void keptMembersStayCached();
    void derivedFamilyIsKeyedByValue();
    void cleanup();
};
