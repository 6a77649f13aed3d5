#pragma once

#include <QObject>

class TestConversationBackend : public QObject {
    Q_OBJECT

private slots:
    void listFollowsPagesFeedAndSwitches();
};
