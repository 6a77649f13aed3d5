/*
 * Declares the Qt Test slots for the secret store's fallback behaviour.
 */
#pragma once
#include <QObject>

class TestSecretStore : public QObject {
    Q_OBJECT
private slots:
    void fallsBackOnceWhenNoStoreAnswers();
    void credentialStoreKeepsSecretsOutOfPreferences();
};
