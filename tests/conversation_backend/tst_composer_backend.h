/*
 * Qt Test runs these private slots in declaration order, from plain channel sends through rights
 * and commands to direct messages.
 */
#pragma once

#include <QObject>

class TestComposerBackend : public QObject {
    Q_OBJECT

private slots:
    void sendStoresTrimmedTextWithTheReplyAndShowsItAtOnce();
    void draftAndReplyStayWithTheirChannel();
    void picturesUploadInPickOrderUnderDistinctNames();
    void refusedInsertPutsTextAndFilesBack();
    void gatingFollowsTheChannelRights();
    void slashCommands();
    void directMessages();
};
