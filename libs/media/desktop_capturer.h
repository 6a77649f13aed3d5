#pragma once

#include "media/media_options.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

namespace quenli::media {

/// The screens and windows that can be shared.
class DesktopCapturer : public QObject {
    Q_OBJECT
public:
    /// In the system's order. Throws when the sources cannot be listed.
    [[nodiscard]] virtual QCoro::Task<QList<DesktopSource>> getSources(QList<DesktopSource::Kind> kinds) = 0;
    /// Looks again; changes arrive as the signals below.
    [[nodiscard]] virtual QCoro::Task<> updateSources(QList<DesktopSource::Kind> kinds) = 0;

signals:
    void sourceAdded(const quenli::media::DesktopSource &source);
    void sourceRemoved(const quenli::media::DesktopSource &source);
    void thumbnailChanged(const QString &sourceId, const QByteArray &thumbnail);
};

} // namespace quenli::media
