#pragma once

#include <QObject>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>

namespace quenli::testing {
struct VoiceAccount;
} // namespace quenli::testing

/// Two of our clients whose UDP to the media server double is blocked:
/// media goes through a TURN relay (coturn, over UDP, TCP or TLS) that the
/// double's join answer hands over.
class TestRelayedRoom : public QObject {
    Q_OBJECT
public:
    TestRelayedRoom();
    ~TestRelayedRoom() override;

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void mediaFlowsThroughTheRelay_data();
    void mediaFlowsThroughTheRelay();
    void untrustedTlsRelayIsNotUsed();

private:
    QTemporaryDir m_state;
    /// The relay's own, for TURN over TLS.
    QList<QSslCertificate> m_certificate;
    QProcess m_relay;
    std::unique_ptr<quenli::testing::VoiceAccount> m_alice;
    std::unique_ptr<quenli::testing::VoiceAccount> m_bob;
};
