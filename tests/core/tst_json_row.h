#pragma once
#include <QObject>

class TestJsonRow : public QObject {
    Q_OBJECT
private slots:
    void tellsAbsentFromNull();
    void requiredFailuresNameTheKey_data();
    void requiredFailuresNameTheKey();
    void optionalWrongKindThrows();
    void readsEveryKind();
};
