/*
 * Qt Test slots for launch arguments, toast clicks, autostart, life cycle and file dialogs on
 * Linux, with their _data tables.
 */
#pragma once
#include <QObject>

class TestLinuxPlugins : public QObject {
    Q_OBJECT
private slots:
    void launchArguments_data();
    void launchArguments();
    void toastClickThatStartedTheProcess_data();
    void toastClickThatStartedTheProcess();
    void autostartEntry_data();
    void autostartEntry();
    void autostartExecLine_data();
    void autostartExecLine();
    void lifecycleFromApplicationState();
    void fileDialogsStartInTheUsersFolders();
};
