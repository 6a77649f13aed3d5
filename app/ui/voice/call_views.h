#pragma once

#include "ui/panels/panel_deps.h"

#include <QWidget>

class QLabel;

namespace quenli::providers {
class VoiceProviders;
}

namespace quenli::ui::voice {

/// The content of a one-to-one call: the friend's picture and name, the
/// call's state and a hang-up button. A simple stand-in until the media
/// views (tiles, controls) exist.
class DirectCallView final : public QWidget {
    Q_OBJECT
public:
    DirectCallView(
        panels::PanelDeps deps, providers::VoiceProviders &voice, QString friendId, QWidget *parent = nullptr);

    const QString &friendId() const { return m_friendId; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    panels::PanelDeps m_deps;
    providers::VoiceProviders &m_voice;
    QString m_friendId;
    QLabel *m_name;
    QLabel *m_state;
};

/// The content of the selected voice channel: its name and a note that the
/// media room is not part of this build. A stand-in for the voice views.
class VoiceChannelView final : public QWidget {
    Q_OBJECT
public:
    explicit VoiceChannelView(panels::PanelDeps deps, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    panels::PanelDeps m_deps;
    QLabel *m_name;
};

} // namespace quenli::ui::voice
