#pragma once

#include <QString>

namespace quenli::providers {

/// What a media token lets its holder publish in its room. The media server
/// enforces it; the client only offers what it allows.
struct PublishGrant {
    bool microphone = true;
    bool camera = true;
    bool screenShare = true;
    bool operator==(const PublishGrant &) const = default;
};

/// Read from the token's "video" claim: "canPublish" false allows nothing,
/// else "canPublishSources" ("microphone", "camera", "screen_share") names
/// what is allowed, and without it every source is. A token that cannot be
/// read allows everything: the server decides then.
PublishGrant publishGrantOf(const QString &token);

} // namespace quenli::providers
