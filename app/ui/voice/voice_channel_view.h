#pragma once

#include "ui/voice/auto_hide_call_controls.h"
#include "ui/voice/call_control_bar.h"
#include "ui/voice/tile_pool.h"
#include "ui/voice/voice_channel_model.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QStackedLayout;

namespace quenli::ui::kit {
class TextLabel;
}

namespace quenli::ui::panels {
class IconButton;
}

namespace quenli::ui::voice {

class ControlButton;
class VoiceFocusLayout;
class VoiceGridLayout;

struct VoiceChannelViewDeps {
    TileDeps tiles;
    /// Read at every refresh: on the holders' changes and twice a second,
    /// since tracks come and go without telling.
    std::function<VoiceChannelModel()> model {};
    std::function<VoiceControlInputs()> controls {};
    /// Joins the selected channel, muted when it may not speak.
    std::function<void(bool startMuted)> join {};
    /// Disconnect leaves the room; no Ring.
    CallControlActions actions {};
    AutoHideTimings autoHide {};
    std::chrono::milliseconds hold { 500 };
};

/// The content of a voice channel: while in no room, the selected channel's
/// "Join Voice" (or why it cannot be joined); while joining, "Joining...";
/// in a room, whichever it is, the participant count and the layout switch
/// over the tiles in a grid or a focus layout, with the auto-hiding call
/// controls. Layout, focus and the user's tile order live with the view.
class VoiceChannelView final : public QWidget {
    Q_OBJECT
public:
    explicit VoiceChannelView(VoiceChannelViewDeps deps, QWidget *parent = nullptr);

    void refresh();
    const VoiceChannelModel &model() const { return m_model; }
    bool focusMode() const { return m_focusMode; }
    const std::optional<QString> &focusedKey() const { return m_focusedKey; }
    const std::optional<QStringList> &order() const { return m_order; }
    /// The tiles as shown: the stored order applied.
    QStringList shownKeys() const;
    VoiceGridLayout *grid() const { return m_grid; }
    VoiceFocusLayout *focus() const { return m_focus; }
    AutoHideCallControls *controls() const { return m_controls; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildJoinPage();
    QWidget *buildRoomPage();
    void applyRoom();
    void showGrid();
    void showFocus(std::optional<QString> key);

    VoiceChannelViewDeps m_deps;
    VoiceChannelModel m_model;
    bool m_focusMode = false;
    std::optional<QString> m_focusedKey;
    std::optional<QStringList> m_order;
    QList<TileEntry> m_tiles;
    QStackedLayout *m_pages;
    QWidget *m_joinPage;
    kit::TextLabel *m_channelName;
    panels::IconButton *m_join;
    kit::TextLabel *m_noPermission;
    QWidget *m_joiningPage;
    kit::TextLabel *m_empty;
    QWidget *m_roomPage;
    kit::TextLabel *m_count;
    ControlButton *m_gridButton;
    ControlButton *m_focusButton;
    AutoHideCallControls *m_controls;
    VoiceGridLayout *m_grid;
    VoiceFocusLayout *m_focus;
    QTimer m_repaint;
};

} // namespace quenli::ui::voice
