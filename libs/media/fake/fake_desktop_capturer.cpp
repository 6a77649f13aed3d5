/*
 * Answers capture source requests from a list set in advance, completing at once instead of
 * passing through the engine's step().
 */
#include "media/fake/fake_desktop_capturer.h"

#include "core/errors.h"

namespace quenli::media::fake {

QCoro::Task<QList<DesktopSource>> FakeDesktopCapturer::getSources(QList<DesktopSource::Kind> kinds)
{
    // In a coroutine the throw is stored in the task and surfaces when it is awaited.
    if (m_failing)
        throw core::PlainError(QStringLiteral("capture sources unavailable"));
    QList<DesktopSource> found;
    for (const DesktopSource &source : std::as_const(m_sources)) {
        if (kinds.contains(source.kind))
            found.append(source);
    }
    co_return found;
}

QCoro::Task<> FakeDesktopCapturer::updateSources(QList<DesktopSource::Kind> kinds)
{
    Q_UNUSED(kinds);
    ++m_updates;
    co_return;
}

} // namespace quenli::media::fake
