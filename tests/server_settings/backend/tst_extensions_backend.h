/*
 * Declares the extension tests as private slots, which Qt Test runs in declaration order.
 */
#pragma once

#include <QObject>

class TestExtensionsBackend : public QObject {
    Q_OBJECT

private slots:
    void sectionTogglesShowsAndUninstalls();
    void installDialogSearchesAndInstalls();
    void installByIdAndReinstall();
    void writesWithoutTheRightAreRefused();
};
