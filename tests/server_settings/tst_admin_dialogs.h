/*
 * Qt Test runs each private slot as a separate test, in the order they are declared here.
 */
#pragma once

#include <QObject>

class TestAdminDialogs : public QObject {
    Q_OBJECT

private slots:
    void overridesSaveInOrderAndKeepLaterTaps();
    void refusedWriteKeepsEveryEntryPending();
    void overridesWaitForTheStoredRows();
    void transferEnablesOnlyForChosenMemberAndWord();
    void bansSectionShowsLoadingEmptyAndRows();
};
