/*
 * Declares the home model tests, two of them driven by tables.
 */
#pragma once
#include <QObject>

class TestHomeModels : public QObject {
    Q_OBJECT
private slots:
    void conversationList_data();
    void conversationList();
    void sidebarMarksAndBadge();
    void friendsPage_data();
    void friendsPage();
};
