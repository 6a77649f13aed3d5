#pragma once

#include <QCoroTask>
#include <QStringList>

namespace quenli::platform {
struct ProcessRunner;
}

namespace quenli::shell {

/// Only Windows keeps the HDR switch and the ducking preference (in its registry).
#ifdef Q_OS_WIN
inline constexpr bool kRegistryPlatform = true;
#else
inline constexpr bool kRegistryPlatform = false;
#endif

/// Facts about the display found once at start-up and read by the video tiles.
class PlatformUtils {
public:
    bool isHdrDisplay() const { return m_hdr; }
    void setHdrDisplay(bool hdr) { m_hdr = hdr; }

    /// Whether an HDR display is switched on; never fails. Without a registry
    /// the answer is no.
    [[nodiscard]] static QCoro::Task<bool> detectHdr(
        platform::ProcessRunner *runner, bool registryPlatform = kRegistryPlatform);

    /// Whether a query of the video settings key reports a display with HDR on.
    static bool hdrEnabledIn(const QString &registryQueryOutput);
    /// The "reg" arguments of that query.
    static QStringList hdrQueryArguments();

private:
    bool m_hdr = false;
};

} // namespace quenli::shell
