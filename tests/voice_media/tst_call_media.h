/*
 * Declares Qt Test slots around one media double and two accounts, held as members so that they
 * can outlive a single slot.
 */
#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
class MediaDouble;
struct VoiceAccount;
} // namespace quenli::testing

class TestCallMedia : public QObject {
    Q_OBJECT
public:
    TestCallMedia();
    // Defined where both forward-declared types are complete, since unique_ptr needs the full type
    // to delete its object.
    ~TestCallMedia() override;

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void tilesSurviveTheMediaPathRepeated();
    void connectedMeansMediaFlows();
    void cutMediaPathReconnectsAndRecovers();
    void mediaPathThatNeverReturnsEndsTheCall();

private:
    std::unique_ptr<quenli::testing::MediaDouble> m_double;
    std::unique_ptr<quenli::testing::VoiceAccount> m_alice;
    std::unique_ptr<quenli::testing::VoiceAccount> m_bob;
};
