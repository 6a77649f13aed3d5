#pragma once

#include <QObject>

/// The pure rules of the settings screen and the profile editor.
class TestSettingsRules : public QObject {
    Q_OBJECT

private slots:
    void profileTextChanges_data();
    void profileTextChanges();
    void avatarObjectNames_data();
    void avatarObjectNames();
    void passwordRules_data();
    void passwordRules();
    void passwordFieldsDropWhitespace();
    void startingPrivacyPrefersTheCache();
    void deviceChoicesNameUnnamedDevicesByPosition();
    void quickReactionSlotsBorderThreeAndSeparateTheFourth();
    void screenModelShowsVersionAndDarkModeOnlyInDark();
};
