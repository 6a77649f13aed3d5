/*
 * Declares Qt Test slots for the extension, slash command and listing checks.
 */
#pragma once
#include <QObject>

class TestExtensionRecords : public QObject {
    Q_OBJECT
private slots:
    void serverExtension();
    void slashCommand();
    void listing();
};
