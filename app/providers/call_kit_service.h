#pragma once

#include <QString>

namespace quenli::providers {

/// The system's call interface, for platforms that have one. Here every
/// operation does nothing; tests record them.
class CallKitService {
public:
    virtual ~CallKitService() = default;

    virtual void setUp() { }
    virtual void setUpEvents() { }
    virtual void reportIncomingCall(const QString &callId, const QString &callerName)
    {
        Q_UNUSED(callId);
        Q_UNUSED(callerName);
    }
    virtual void reportOutgoingCall(const QString &callId, const QString &shownName)
    {
        Q_UNUSED(callId);
        Q_UNUSED(shownName);
    }
    virtual void setMuted(const QString &callId, bool muted)
    {
        Q_UNUSED(callId);
        Q_UNUSED(muted);
    }
    virtual void endCall(const QString &callId) { Q_UNUSED(callId); }
};

} // namespace quenli::providers
