#pragma once

#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

/// Microphones and speakers opened through the sound server: what a room
/// gets with one running and with none.
class TestSoundDevices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutASoundServerTheSpeakerDropsAndTheMicrophoneRefuses();
    void withASoundServerTheDevicesAreItsOwn();
    void cleanupTestCase();

private:
    bool startSoundServer();

    QTemporaryDir m_dir;
    QProcess m_server;
};
