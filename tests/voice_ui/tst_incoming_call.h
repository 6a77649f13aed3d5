/*
 * Declares the Qt Test slots for the incoming call card.
 */
#pragma once

#include <QObject>

class TestIncomingCall : public QObject {
    Q_OBJECT

private slots:
    void answersAreGivenOnce_data();
    void answersAreGivenOnce();
    void theCallerIsUnknownUntilCached();
};
