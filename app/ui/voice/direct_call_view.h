#pragma once

#include "ui/voice/auto_hide_call_controls.h"
#include "ui/voice/call_control_bar.h"
#include "ui/voice/direct_call_model.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::voice {

class ConnectionMark;

struct DirectCallViewDeps {
    config::ThemeManager &theme;
    kit::AvatarPictures *pictures = nullptr;
    /// Read at every refresh: on the holders' changes and twice a second,
    /// since tracks come and go without telling.
    std::function<DirectCallModel()> model;
    std::function<VoiceControlInputs()> controls;
    /// Ring, when set, is offered while the friend neither is there nor is being rung.
    CallControlActions actions;
    AutoHideTimings autoHide;
};

/// A one-to-one call in the content area: "Call with <name>" and the time
/// since the view opened over the call's tiles (the focused one large, the
/// others as thumbnails above it; a tap on one focuses it), with the
/// auto-hiding call controls.
class DirectCallView final : public QWidget {
    Q_OBJECT
public:
    DirectCallView(DirectCallViewDeps deps, QString friendId, QWidget *parent = nullptr);

    const QString &friendId() const { return m_friendId; }
    void refresh();
    const DirectCallModel &model() const { return m_model; }
    QStringList tileKeys() const;
    int focusedIndex() const;
    QWidget *tile(const QString &key) const { return m_tiles.value(key); }
    CallControlBar *bar() const { return m_controls->bar(); }
    AutoHideCallControls *controls() const { return m_controls; }
    QString elapsedText() const;
    /// The elapsed time moves on by one tick of its timer.
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTiles();
    void placeTiles();

    DirectCallViewDeps m_deps;
    QString m_friendId;
    DirectCallModel m_model;
    /// The place of the large tile once there are several; an index, not a key.
    std::optional<int> m_focusedIndex;
    std::chrono::seconds m_elapsed { 0 };
    ConnectionMark *m_mark;
    kit::TextLabel *m_title;
    kit::TextLabel *m_elapsedLabel;
    QWidget *m_tileArea;
    kit::TextLabel *m_connecting;
    AutoHideCallControls *m_controls;
    QHash<QString, QWidget *> m_tiles;
    QTimer m_clock;
    QTimer m_repaint;
};

} // namespace quenli::ui::voice
