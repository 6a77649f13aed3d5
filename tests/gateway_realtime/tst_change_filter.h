/*
 * Each _data slot supplies the rows for its namesake test.
 */
#pragma once

#include <QObject>

class TestChangeFilter : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void refusesMalformed_data();
    void refusesMalformed();
};
