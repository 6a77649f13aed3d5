/*
 * Shows a call by polling: a timer calls refresh, which reads the model and control callbacks,
 * updates header and bar, and hands the tiles to applyTiles. That matches tile widgets to model
 * entries by key, then placeTiles lays them out around the focused index. A second timer counts
 * the elapsed time on its own. The focus frame is painted on the tile area through the event
 * filter, from the same geometry that places the tiles.
 */
#include "ui/voice/direct_call_view.h"

#include "config/theme_manager.h"
#include "ui/kit/text_styles.h"
#include "ui/voice/ringing_tile.h"
#include "ui/voice/video_tile.h"
#include "ui/voice/voice_glyphs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::voice {

using providers::VoiceConnectionState;

namespace {
const QColor kGreen(0xFF3BA55C);
const QColor kReconnectingOrange(0xFFFF9800);
constexpr int kRepaintMs = 500;
constexpr int kClockMs = 1000;
} // namespace

/// The connection state in the header: a signal glyph, or a turning ring
/// while the room connects.
class ConnectionMark final : public QWidget {
public:
    ConnectionMark(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setObjectName(QStringLiteral("directCall.connection"));
        setFixedSize(14, 14);
        m_spin.setInterval(50);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 50 ms each make one turn in 600 ms.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }
    void setState(VoiceConnectionState state)
    {
        m_state = state;
        const bool turning = state == VoiceConnectionState::Connecting || state == VoiceConnectionState::Reconnecting;
        // Every refresh comes through here, so a running timer is left alone: starting it again
        // would put off its next step.
        if (turning && !m_spin.isActive())
            m_spin.start();
        else if (!turning)
            m_spin.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        switch (m_state) {
        case VoiceConnectionState::Disconnected:
            paintVoiceGlyph(p, VoiceGlyph::SignalOff, rect(), theme.extension.mutedForeground);
            break;
        case VoiceConnectionState::Connected:
            paintVoiceGlyph(p, VoiceGlyph::Signal, rect(), kGreen);
            break;
        case VoiceConnectionState::Connecting:
        case VoiceConnectionState::Reconnecting: {
            const QColor colour
                = m_state == VoiceConnectionState::Connecting ? theme.extension.mutedForeground : kReconnectingOrange;
            p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise. The negated start
            // turns the ring clockwise, and the 270 degree span leaves a quarter open so that the
            // turning can be seen.
            p.drawArc(QRectF(1.75, 1.75, 10.5, 10.5), -m_angle * 16, 270 * 16);
            break;
        }
        }
    }

private:
    config::ThemeManager &m_theme;
    VoiceConnectionState m_state = VoiceConnectionState::Disconnected;
    QTimer m_spin;
    // The ring's turn in degrees, kept from 0 to 330.
    int m_angle = 0;
};

// Builds the header and the tile area, starts both timers and ends with a first refresh, which
// needs all the child widgets to exist. The elapsed time therefore starts with the view, not with
// the connection.
DirectCallView::DirectCallView(DirectCallViewDeps deps, QString friendId, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_friendId(std::move(friendId))
{
    setObjectName(QStringLiteral("directCallView"));
    config::ThemeManager &theme = m_deps.theme;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("directCall.header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    m_mark = new ConnectionMark(theme, header);
    row->addWidget(m_mark);
    m_title = new kit::TextLabel(theme, kit::TextRole::Body, {}, header);
    m_title->setObjectName(QStringLiteral("directCall.title"));
    m_title->setColor(kit::TextColor::Accent);
    row->addWidget(m_title);
    m_elapsedLabel = new kit::TextLabel(theme, kit::TextRole::Small, formatCallDuration(m_elapsed), header);
    m_elapsedLabel->setObjectName(QStringLiteral("directCall.elapsed"));
    m_elapsedLabel->setColor(kit::TextColor::Muted);
    row->addWidget(m_elapsedLabel);
    row->addStretch(1);
    column->addWidget(header);

    auto *body = new QWidget;
    auto *margins = new QVBoxLayout(body);
    margins->setContentsMargins(8, 8, 8, 16);
    m_tileArea = new QWidget(body);
    m_tileArea->setObjectName(QStringLiteral("directCall.tiles"));
    // The filter lets this view place the tiles when the area is resized and paint the focus frame
    // on it, without a widget class of its own.
    m_tileArea->installEventFilter(this);
    margins->addWidget(m_tileArea);
    m_connecting = new kit::TextLabel(theme, kit::TextRole::Body, QStringLiteral("Connecting..."), m_tileArea);
    m_connecting->setObjectName(QStringLiteral("directCall.connecting"));
    m_connecting->setColor(kit::TextColor::Muted);
    m_connecting->setAlignment(Qt::AlignCenter);
    m_controls = new AutoHideCallControls(body, new CallControlBar(theme, m_deps.actions), m_deps.autoHide, this);
    // The stretch gives the controls and the tiles within them all the height below the header.
    column->addWidget(m_controls, 1);

    m_clock.setInterval(kClockMs);
    connect(&m_clock, &QTimer::timeout, this, &DirectCallView::tick);
    m_clock.start();
    m_repaint.setInterval(kRepaintMs);
    connect(&m_repaint, &QTimer::timeout, this, &DirectCallView::refresh);
    m_repaint.start();
    connect(&theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

// Adds one second per call without asking a clock, so a late or dropped timer event isn't made up
// for.
void DirectCallView::tick()
{
    m_elapsed += std::chrono::seconds(1);
    m_elapsedLabel->setText(formatCallDuration(m_elapsed));
}

QString DirectCallView::elapsedText() const
{
    return m_elapsedLabel->text();
}

// Rebuilds what is shown from the callbacks. A callback that isn't set yields a default model,
// which has no tiles and so shows "Connecting...". The bar gets showRing from the same model as
// the tiles, so the two agree on whether the friend is being rung.
void DirectCallView::refresh()
{
    const DirectCallModel model = m_deps.model ? m_deps.model() : DirectCallModel {};
    const VoiceControlInputs controls = m_deps.controls ? m_deps.controls() : VoiceControlInputs {};
    m_controls->bar()->setModel(callControlBarFor(controls, model.showRing));
    // Applied also when equal: a participant's tracks change behind the same model.
    m_model = model;
    m_mark->setState(model.state);
    m_title->setText(QStringLiteral("Call with ") + model.friendName);
    applyTiles();
}

// Reuses the widget of each key that is still there and makes the ones that are new. When a
// ringing friend joins, "remote:ringing" goes and "remote:camera" comes, so the ringing tile is
// deleted and a video tile is made.
void DirectCallView::applyTiles()
{
    QHash<QString, QWidget *> kept;
    for (const CallTile &entry : std::as_const(m_model.tiles)) {
        // Taking the widget out leaves in m_tiles just those without an entry in the new model;
        // these are deleted after the loop. An unknown key gives null, and a new tile is made.
        QWidget *widget = m_tiles.take(entry.key);
        if (entry.isRinging()) {
            auto *ringing = qobject_cast<RingingTile *>(widget);
            if (!ringing) {
                ringing = new RingingTile(m_deps.theme, m_deps.pictures, m_tileArea);
                ringing->setObjectName(entry.key);
                ringing->show();
            }
            ringing->setFriend(m_model.friendName, m_model.friendAvatarPath);
            widget = ringing;
        } else {
            auto *video = qobject_cast<VideoTile *>(widget);
            if (!video) {
                video = new VideoTile(m_deps.theme, m_deps.pictures, m_tileArea);
                video->setObjectName(entry.key);
                // The click handler holds the key, since the tile's index can shift while the
                // widget lives on; the index is looked up at the click.
                const QString key = entry.key;
                connect(video, &VideoTile::clicked, this, [this, key] {
                    const int index = tileKeys().indexOf(key);
                    if (index >= 0 && index != focusedIndex()) {
                        m_focusedIndex = index;
                        placeTiles();
                    }
                });
                video->show();
            }
            video->setModel(entry.video);
            widget = video;
        }
        kept.insert(entry.key, widget);
    }
    qDeleteAll(m_tiles);
    m_tiles = kept;
    m_connecting->setVisible(m_model.tiles.isEmpty());
    // Placing comes last, as it finds the widgets through the new m_tiles.
    placeTiles();
}

QStringList DirectCallView::tileKeys() const
{
    QStringList keys;
    for (const CallTile &entry : m_model.tiles)
        keys.append(entry.key);
    return keys;
}

int DirectCallView::focusedIndex() const
{
    return focusedIndexFor(m_focusedIndex, m_model.tiles);
}

// Gives the focused tile the large place and the others the thumbnails, in model order. It runs
// after a model change, a focus change and a resize of the tile area.
void DirectCallView::placeTiles()
{
    m_connecting->setGeometry(m_tileArea->rect());
    const int count = int(m_model.tiles.size());
    if (count == 0)
        return;
    // Since an index is kept, a tile put in before it changes what is large: with "local:camera"
    // and "remote:camera" index 1 is the friend's camera, and once "remote:screen" comes between
    // them index 1 is the screen. A lone tile's index isn't stored, or the user's own camera would
    // stay large when the friend appears.
    const int focused = focusedIndex();
    // With several tiles the index shown large is kept, chosen or fallen back
    // to, so it stays on its place as tiles come and go.
    if (count > 1)
        m_focusedIndex = focused;
    const FocusGeometry geometry = focusGeometry(QSizeF(m_tileArea->size()), count);
    // Counts thumbnails apart from tiles, because the focused one is skipped: of three tiles with
    // index 1 focused, tiles 0 and 2 get thumbnails 0 and 1.
    int thumb = 0;
    for (int i = 0; i < count; ++i) {
        QWidget *widget = m_tiles.value(m_model.tiles.at(i).key);
        if (!widget)
            continue;
        if (i == focused) {
            // Inside the focus frame when the strip is there.
            const double inset = count > 1 ? 2 : 0;
            widget->setGeometry(geometry.focused.adjusted(inset, inset, -inset, -inset).toRect());
        } else {
            widget->setGeometry(geometry.thumbnails.value(thumb++).toRect());
        }
    }
    // The focus frame belongs to the area and not to a tile, so moving the tiles alone wouldn't
    // redraw it reliably.
    m_tileArea->update();
}

// Resize events are acted on and passed along. A paint event with several tiles is answered here
// and ends here; with fewer there is no frame, and the area paints as usual.
bool DirectCallView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tileArea) {
        if (event->type() == QEvent::Resize) {
            placeTiles();
        } else if (event->type() == QEvent::Paint && m_model.tiles.size() > 1) {
            const FocusGeometry geometry = focusGeometry(QSizeF(m_tileArea->size()), int(m_model.tiles.size()));
            QPainter p(m_tileArea);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(m_deps.theme.current().extension.accent, 2));
            p.setBrush(Qt::NoBrush);
            // The 2-pixel pen runs one pixel inside the focused rectangle and so covers its outer
            // two pixels, the inset that placeTiles leaves around the tile.
            p.drawRoundedRect(geometry.focused.adjusted(1, 1, -1, -1), 9, 9);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DirectCallView::paintEvent(QPaintEvent *)
{
    const auto &theme = m_deps.theme.current();
    QPainter p(this);
    p.fillRect(rect(), theme.pageBackground);
    // The column has no spacing, so this is the header's last pixel row, directly above the
    // controls.
    const int line = m_controls->y() - 1;
    p.fillRect(QRect(0, line, width(), 1), config::withOpacity(theme.extension.borderBase, 0.1));
}

} // namespace quenli::ui::voice
