/*
 * Declares a Qt Test class with a single case, run as a private slot.
 */
#pragma once
#include <QObject>

class TestDesktopTheme : public QObject {
    Q_OBJECT
private slots:
    void systemModeFollowsTheDesktop();
};
