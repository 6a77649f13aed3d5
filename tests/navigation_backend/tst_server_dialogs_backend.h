/*
 * Declares the QtTest slots for the server dialogs; join_data() supplies the rows for join().
 */
#pragma once

#include <QObject>

class TestServerDialogsBackend : public QObject {
    Q_OBJECT

private slots:
    void createOpensTheServerOnItsFirstChannel();
    void join_data();
    void join();
    void leavingAServerNotSelectedGoesHome();
    void deleteRemovesTheServerWithItsChannels();
    void inviteDialogStoresAndSends();
};
