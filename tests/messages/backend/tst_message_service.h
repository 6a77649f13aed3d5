#pragma once

#include <QObject>
#include <QStringList>

// The message service and holders against the local backend, signed in as
// real users, so the row rules take part.
class TestMessageService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void threePagesGiveEveryMessageOnce();
    void directMessagesOfThePairOnly();
    void sendLeavesOutWhatIsAbsent();
    void sendNeedsASignedInUser();
    void editPinUnpinAndDelete();
    void refusedChangesFail_data();
    void refusedChangesFail();
    void reactionsToggleAsTheRowDoes();

private:
    QString m_server;
    QString m_channel;
};
