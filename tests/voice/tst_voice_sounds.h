/*
 * Declares the sound tests; tonesAreByteExact runs once per row of its _data slot.
 */
#pragma once

#include <QObject>

class TestVoiceSounds : public QObject {
    Q_OBJECT

private slots:
    void tonesAreByteExact_data();
    void tonesAreByteExact();
    void firstPlayWritesBothFilesAndEveryPlayStartsAPlayer();
    void playerFallsBackAndFailuresStayQuiet();
    void aFileThatCannotBeReplacedIsPlayedAsItIs();
};
