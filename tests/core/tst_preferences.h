#pragma once
#include <QObject>

class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    void survivesRestartWithEveryKind();
    void tellsAbsentFromWrongKind();
    void removalPersists();
    void unchangedValueWritesNothing();
    void fileIsOwnerOnly();
    void damagedFileIsSetAside();
    void killedSaveNeverCorrupts();
};
