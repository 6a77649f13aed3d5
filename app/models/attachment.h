#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::models {

/// One element of a message's "attachments" list.
struct Attachment {
    /// Bucket name, "/", object path.
    QString path;
    /// "image" or "file".
    QString type;
    QString filename;
    std::optional<core::UtcTime> uploadedAt;

    static Attachment fromJson(const QJsonObject &object);
    /// "uploaded_at" only when set.
    QJsonObject toJson() const;

    bool operator==(const Attachment &) const = default;
};

} // namespace quenli::models
