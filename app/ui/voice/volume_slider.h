#pragma once

#include "ui/kit/context_menu.h"

#include <QWidget>

#include <functional>

class QSlider;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class TextLabel;
}

namespace quenli::ui::voice {

/// "0%" to "200%": the volume as a whole percentage.
QString volumeLabel(double volume);

/// A participant's playback volume in a menu row: a speaker (muted at 0), a
/// slider from 0 to 2 in steps of 0.1 and the percentage. Every step is
/// passed on at once.
class VolumeSlider final : public QWidget {
    Q_OBJECT
public:
    VolumeSlider(
        config::ThemeManager &theme, double volume, std::function<void(double)> changed, QWidget *parent = nullptr);

    double volume() const { return m_volume; }
    QSlider *slider() const { return m_slider; }
    QString label() const;
    bool showsMutedSpeaker() const { return m_volume == 0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    std::function<void(double)> m_changed;
    double m_volume;
    QSlider *m_slider;
    kit::TextLabel *m_label;
};

struct ParticipantMenuActions {
    std::function<void(double volume)> setVolume;
    std::function<void()> viewProfile;
};

/// Another participant's menu: "User Volume" with the slider at `volume`,
/// "Reset Volume" (off at 100 %) and "View Profile".
QList<kit::ContextMenuItem> participantMenuItems(
    config::ThemeManager &theme, double volume, ParticipantMenuActions actions);

} // namespace quenli::ui::voice
