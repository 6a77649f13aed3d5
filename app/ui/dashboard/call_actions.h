#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace quenli::providers {
class VoiceProviders;
}

namespace quenli::ui::dashboard {

/// What the header's call buttons do: join or start the call with a friend,
/// and switch the camera. The services by default; tests record them.
struct CallActions {
    std::function<QCoro::Task<>(
        QString ownId, QString friendId, QString ownAvatarPath, QString ownDisplayName, bool ring)>
        joinCall;
    std::function<QCoro::Task<>()> toggleCamera;

    static CallActions from(providers::VoiceProviders &voice);
};

} // namespace quenli::ui::dashboard
