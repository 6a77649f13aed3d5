/*
 * Declares a Qt Test class with two table-driven cases.
 */
#pragma once
#include <QObject>

class TestViewRules : public QObject {
    Q_OBJECT
private slots:
    void mainContent_data();
    void mainContent();
    void headerPerView_data();
    void headerPerView();
};
