#pragma once

#include "providers/call_kit_service.h"

#include <QStringList>

namespace quenli::testing {

/// The call integration's calls, one line each ("setUp", "incoming <id> <name>",
/// "outgoing <id> <name>", "muted <id> 1", "end <id>").
class RecordingCallKit final : public providers::CallKitService {
public:
    void setUp() override { calls.append(QStringLiteral("setUp")); }
    void reportIncomingCall(const QString &callId, const QString &name) override
    {
        calls.append(QStringLiteral("incoming ") + callId + u' ' + name);
    }
    void reportOutgoingCall(const QString &callId, const QString &name) override
    {
        calls.append(QStringLiteral("outgoing ") + callId + u' ' + name);
    }
    void setMuted(const QString &callId, bool muted) override
    {
        calls.append(QStringLiteral("muted ") + callId + (muted ? QStringLiteral(" 1") : QStringLiteral(" 0")));
    }
    void endCall(const QString &callId) override { calls.append(QStringLiteral("end ") + callId); }
    QStringList calls;
};

} // namespace quenli::testing
