#pragma once

#include "ui/panels/panel_deps.h"

#include <QWidget>

class QLabel;

namespace quenli::ui::voice {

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
