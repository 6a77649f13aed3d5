#pragma once
#include <QObject>

class TestPanelModels : public QObject {
    Q_OBJECT
private slots:
    void channelSidebar_data();
    void channelSidebar();
    void memberSections();
    void conversationsAndFriends();
    void pinnedRows();
};
