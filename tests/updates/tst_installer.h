/*
 * Declares the slots of two test classes, one for checking and starting an installer and one for
 * the update dialogs. Qt Test calls a _data slot before its namesake to get the rows.
 */
#pragma once

#include <QObject>

class TestInstaller : public QObject {
    Q_OBJECT
private slots:
    void elevatedArguments_data();
    void elevatedArguments();
    void badSignatureDeletesAndStartsNothing();
    void handOver_data();
    void handOver();
    void signerName_data();
    void signerName();
    void verifierVerdict_data();
    void verifierVerdict();
};

class TestUpdateDialogs : public QObject {
    Q_OBJECT
private slots:
    void progressText_data();
    void progressText();
    void askShowsTextsAndButtons_data();
    void askShowsTextsAndButtons();
    void progressCannotBeClosed();
    void pageGoneDecidesNothing();
};
