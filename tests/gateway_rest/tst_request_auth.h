/*
 * Declares a Qt Test case whose resolvesCaller runs per resolvesCaller_data row.
 */
#pragma once

#include <QObject>

class TestRequestAuth : public QObject {
    Q_OBJECT
private slots:
    void resolvesCaller_data();
    void resolvesCaller();
    void compiledDefaultsAreConsistent();
    void parsesCommandLine();
};
