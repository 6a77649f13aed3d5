/*
 * Declares Qt Test slots for messages, attachments, pins, direct messages and reactions.
 */
#pragma once
#include <QObject>

class TestMessageRecords : public QObject {
    Q_OBJECT
private slots:
    void attachmentsNullVersusEmpty();
    void writerKeys();
    void attachmentDefaults();
    void pinForms();
    void directMessageAndReaction();
};
