/*
 * Holds a replaceable list of capture sources, a failure switch and a refresh counter;
 * getSources() filters the list by kind, while updateSources() only counts.
 */
#pragma once

#include "media/desktop_capturer.h"

namespace quenli::media::fake {

/// Scripted capture sources.
class FakeDesktopCapturer final : public DesktopCapturer {
    Q_OBJECT
public:
    [[nodiscard]] QCoro::Task<QList<DesktopSource>> getSources(QList<DesktopSource::Kind> kinds) override;
    [[nodiscard]] QCoro::Task<> updateSources(QList<DesktopSource::Kind> kinds) override;

    void setSources(QList<DesktopSource> sources) { m_sources = std::move(sources); }
    /// The next listings fail.
    void setFailing(bool failing) { m_failing = failing; }
    int updates() const { return m_updates; }

private:
    QList<DesktopSource> m_sources;
    // Stays set until setFailing(false); updateSources() ignores it.
    bool m_failing = false;
    int m_updates = 0;
};

} // namespace quenli::media::fake
