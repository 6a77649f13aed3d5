/*
 * Declares one data-driven Qt test, with its rows supplied by shownNameFallsBack_data.
 */
#pragma once

#include <QObject>

class TestVoicePresenceEntry : public QObject {
    Q_OBJECT

private slots:
    void shownNameFallsBack_data();
    void shownNameFallsBack();
};
