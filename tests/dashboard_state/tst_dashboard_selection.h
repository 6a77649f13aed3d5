/*
 * Declares a QtTest suite in which `restoresTheStoredSelection` runs once per row of its `_data`
 * slot and the remaining slots run once.
 */
#pragma once

#include <QObject>

class TestDashboardSelection : public QObject {
    Q_OBJECT

private slots:
    void restoresTheStoredSelection_data();
    void restoresTheStoredSelection();
    void selectionIsStoredOnChange();
    void reselectingTheOpenChannelSendsNothing();
    void voiceChannelIsMarkedReadWithoutLoading();
    void unreadChannelReadsItsMarkBeforeWritingIt();
    void returningToAServerReopensItsChannel();
    void widthsAreClampedAndStoredAtDragEnd();
};
