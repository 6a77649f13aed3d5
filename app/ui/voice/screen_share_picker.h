#pragma once

#include "media/media_options.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QStackedLayout;
class QTabBar;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::media {
class DesktopCapturer;
}

namespace quenli::ui::kit {
class DialogButton;
class OverlayLayer;
} // namespace quenli::ui::kit

namespace quenli::ui::voice {

/// What to share and how.
struct ScreenShareResult {
    media::DesktopSource source;
    int fps = 30;
    /// Picture height in lines.
    int resolution = 1080;
    bool operator==(const ScreenShareResult &) const = default;
};

struct ScreenSharePickerDeps {
    config::ThemeManager &theme;
    media::DesktopCapturer &capturer;
    /// Where a listing's or a refresh's failure would go (both are handled).
    core::ErrorZone &zone;
    /// The stored quality ("quenli-screenshare-fps", "quenli-screenshare-resolution").
    std::function<std::optional<int>(const QString &key)> readSetting {};
    std::function<void(const QString &key, int value)> writeSetting {};
    std::chrono::milliseconds refresh { 3'000 };
    /// Larger sizes and rates than the engine sends are not offered.
    media::ScreenShareLimits limits {};
};

/// A resolution or frame rate chip's label: "1080p", "30 fps".
QString resolutionLabel(int lines);
QString frameRateLabel(int fps);

class SourceTile;

/// The choice of a screen or window to share, shown live, with the share's
/// resolution and frame rate (remembered once a share is chosen). A tap
/// selects a source, a second tap on it shares it, as does "Share".
class ScreenSharePicker final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenSharePicker(ScreenSharePickerDeps deps, QWidget *parent = nullptr);

    static constexpr QSize kSize { 680, 560 };

    const QList<media::DesktopSource> &screens() const { return m_screens; }
    const QList<media::DesktopSource> &windows() const { return m_windows; }
    const std::optional<media::DesktopSource> &selected() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    int fps() const { return m_fps; }
    /// The chips' choices, largest first.
    QList<int> offeredResolutions() const;
    QList<int> offeredFrameRates() const;
    int resolution() const { return m_resolution; }
    QTabBar *tabs() const { return m_tabs; }
    kit::DialogButton *shareButton() const { return m_share; }
    /// The tile of `sourceId` on its tab, or none.
    SourceTile *tile(const QString &sourceId) const { return m_tiles.value(sourceId); }
    /// "No sources found" on the current tab.
    bool showsNoSources() const;

    void setResolution(int lines);
    void setFps(int fps);

signals:
    /// The share was chosen: the dialog ends with `result`.
    void chosen(const quenli::ui::voice::ScreenShareResult &result);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QCoro::Task<> load();
    [[nodiscard]] QCoro::Task<> refreshSources();
    void rebuild();
    void select(const media::DesktopSource &source);
    void confirm();
    void openChip(bool resolution);
    void applyChips();

    ScreenSharePickerDeps m_deps;
    QList<media::DesktopSource> m_screens;
    QList<media::DesktopSource> m_windows;
    std::optional<media::DesktopSource> m_selected;
    bool m_loading = true;
    bool m_listingAsked = false;
    int m_fps = 30;
    int m_resolution = 1080;
    QTabBar *m_tabs;
    QStackedLayout *m_body;
    QWidget *m_spinner;
    QList<QWidget *> m_pages;
    QHash<QString, SourceTile *> m_tiles;
    QAbstractButton *m_resolutionChip;
    QAbstractButton *m_fpsChip;
    kit::DialogButton *m_share;
    QTimer m_timer;
};

/// Opens the picker on `layer` and ends with the choice, or none when it
/// was closed, cancelled or dismissed.
[[nodiscard]] QCoro::Task<std::optional<ScreenShareResult>> showScreenSharePicker(
    kit::OverlayLayer &layer, ScreenSharePickerDeps deps);

} // namespace quenli::ui::voice

Q_DECLARE_METATYPE(quenli::ui::voice::ScreenShareResult)
