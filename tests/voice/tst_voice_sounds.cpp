/*
 * Checks the two generated voice tones down to their bytes, and how VoiceSounds stores and plays
 * them. The tone cases call the static generator directly and read samples out of the WAV data.
 * The playing cases give VoiceSounds a temporary folder and a fake launcher whose CallLog records
 * each start, so the assertions compare command lines and files, and no sound is heard. The
 * failure cases pass simply by returning: an exception escaping from a play call would fail them.
 */
#include "tst_voice_sounds.h"

#include "providers/voice_sounds.h"
#include "support/fake_platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using quenli::providers::VoiceSounds;
using quenli::testing::CallLog;
using quenli::testing::FakeProcessRunner;

namespace {
// Samples are 16-bit little-endian and follow a 44-byte header, so index 3527 is read from bytes
// 7098 and 7099. The index is not checked against the size; callers compare the size first.
qint16 sampleAt(const QByteArray &wav, int index)
{
    return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * index);
}
} // namespace

void TestVoiceSounds::tonesAreByteExact_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<QByteArray>("sha256");
    QTest::addColumn<QList<int>>("opening");

    QTest::newRow("join") << 440.0 << 554.0
                          << QByteArray("c1cd6629cbc4684701f60c683b86148f9bb419ff6e7567ab79edd1462cd34a2f")
                          << QList<int> { 0, 1, 2, 5, 9, 14 };
    QTest::newRow("leave") << 554.0 << 440.0
                           << QByteArray("4eaebcc522ae727e7add381ee20efda8156b25d625b46847ce3ba62acbfc6265")
                           << QList<int> { 0, 1, 3, 7, 12, 18 };
}

void TestVoiceSounds::tonesAreByteExact()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(QByteArray, sha256);
    QFETCH(QList<int>, opening);

    const QByteArray wav = VoiceSounds::generateTwoNote(first, second);
    // 44 header bytes plus 8379 samples of two bytes: 44 + 16758 = 16802. The samples are two
    // notes of 3528 with a gap of 1323 between them. A failed QCOMPARE returns at once, so the
    // sample reads below run only on a full-length file.
    QCOMPARE(wav.size(), 16'802);
    QCOMPARE(wav.left(44).toHex(' '),
        QByteArray("52 49 46 46 9a 41 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 44 ac 00 00 88 58 01 00 "
                   "02 00 10 00 64 61 74 61 76 41 00 00"));
    QCOMPARE(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex(), sha256);
    for (int i = 0; i < opening.size(); ++i)
        QCOMPARE(sampleAt(wav, i), qint16(opening.at(i)));
    // 3527 is the last sample of the first note, still just above silence; the gap starts at the
    // next one and runs up to sample 4850.
    QCOMPARE(sampleAt(wav, 3527), qint16(3));
    for (int i = 3528; i < 3528 + 1323; ++i)
        QCOMPARE(sampleAt(wav, i), qint16(0));
}

void TestVoiceSounds::firstPlayWritesBothFilesAndEveryPlayStartsAPlayer()
{
    QTemporaryDir dir;
    CallLog log;
    FakeProcessRunner launcher(log);
    VoiceSounds sounds(&launcher, dir.path());
    // Only the leave tone is asked for, yet both files must exist afterwards.
    sounds.playLeave();
    QVERIFY(QFile::exists(sounds.joinPath()));
    QVERIFY(QFile::exists(sounds.leavePath()));
    QFile join(sounds.joinPath());
    QVERIFY(join.open(QIODevice::ReadOnly));
    QCOMPARE(join.readAll(), VoiceSounds::generateTwoNote(440, 554));
    sounds.playJoin();
    sounds.playJoin();
    // The whole log is compared, so order counts and so does the number of starts: the repeated
    // join must start a second player.
    QCOMPARE(log.calls,
        QStringList({ QStringLiteral("process.startDetached paplay ") + sounds.leavePath(),
            QStringLiteral("process.startDetached paplay ") + sounds.joinPath(),
            QStringLiteral("process.startDetached paplay ") + sounds.joinPath() }));
}

void TestVoiceSounds::playerFallsBackAndFailuresStayQuiet()
{
    QTemporaryDir dir;
    CallLog log;
    FakeProcessRunner launcher(log);
    // Each start is logged and then reported as failed, which makes the service go on from paplay
    // to aplay.
    launcher.startSucceeds = false;
    VoiceSounds sounds(&launcher, dir.path());
    sounds.playJoin();
    QCOMPARE(log.calls,
        QStringList({ QStringLiteral("process.startDetached paplay ") + sounds.joinPath(),
            QStringLiteral("process.startDetached aplay -q ") + sounds.joinPath() }));
    // A launcher that throws, no launcher, a folder that cannot take files: nothing escapes.
    log.failOn = QStringLiteral("process.startDetached");
    sounds.playLeave();
    // The parent folder does not exist either, so writing the tones must fail as well as playing
    // them.
    VoiceSounds nowhere(nullptr, dir.filePath(QStringLiteral("missing/folder")));
    nowhere.playJoin();
    nowhere.playLeave();
    QVERIFY(!QFile::exists(nowhere.joinPath()));
}

void TestVoiceSounds::aFileThatCannotBeReplacedIsPlayedAsItIs()
{
    // A folder in the tone's place cannot be removed as a file, like a file another program holds.
    QTemporaryDir dir;
    VoiceSounds sounds(nullptr, dir.path());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("quenli_join.wav")));
    sounds.playJoin();
    QVERIFY(QFileInfo(sounds.joinPath()).isDir());
    // The blocked join tone must not stop the leave tone from being written in full.
    QCOMPARE(QFileInfo(sounds.leavePath()).size(), 16'802);
}
