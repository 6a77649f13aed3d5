/*
 * Shows one of four stacked pages for a voice channel and keeps them current by polling. refresh()
 * pulls a whole model, picks the page by its phase, feeds the control bar and ends in applyRoom(),
 * which lays the stored tile order over the model's tiles and hands them to the grid or the focus
 * layout. Taps, reorders and the two layout buttons change only the view's own mode, focused key
 * and order, then run applyRoom() again on the last model. The pages must exist before the first
 * refresh(), which writes to the room page's widgets whatever the phase.
 */
#include "ui/voice/voice_channel_view.h"

#include "config/theme_manager.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/icons.h"
#include "ui/voice/voice_focus_layout.h"
#include "ui/voice/voice_glyphs.h"
#include "ui/voice/voice_grid_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quenli::ui::voice {

namespace {
constexpr int kRepaintMs = 500;

/// The speaker over the join panel.
class SpeakerMark final : public QWidget {
public:
    SpeakerMark(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        // The mark is custom painted and gives no size hint, so the layout needs a fixed size to
        // leave room for it.
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintVoiceGlyph(p, VoiceGlyph::Speaker, QRectF(rect()),
            config::withOpacity(m_theme.current().extension.mutedForeground, 0.4));
    }

private:
    config::ThemeManager &m_theme;
};

kit::TextLabel *centred(config::ThemeManager &theme, kit::TextRole role, const QString &text, QWidget *parent)
{
    auto *label = new kit::TextLabel(theme, role, text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The tint alone tells which layout is on: Accent for the active one, Muted for the other, with no
// fill in either case.
ControlButtonModel layoutButton(VoiceGlyph icon, bool active, const QString &tooltip)
{
    return { icon, active ? ControlTint::Accent : ControlTint::Muted, ControlFill::None, true, tooltip };
}
} // namespace

VoiceChannelView::VoiceChannelView(VoiceChannelViewDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("voiceChannelView"));
    // Read from m_deps, because deps was already moved from in the initializer list.
    config::ThemeManager &theme = m_deps.tiles.theme;
    m_pages = new QStackedLayout(this);

    m_joinPage = buildJoinPage();
    m_pages->addWidget(m_joinPage);

    m_joiningPage = new QWidget(this);
    auto *joining = new QVBoxLayout(m_joiningPage);
    // The stretches above and below share the spare height equally, which centres the ring and its
    // text.
    joining->addStretch(1);
    auto *ring = new kit::Spinner(theme, m_joiningPage);
    ring->setTint(kit::TextColor::Muted);
    ring->setFixedSize(24, 24);
    joining->addWidget(ring, 0, Qt::AlignHCenter);
    joining->addSpacing(12);
    auto *joiningText = centred(theme, kit::TextRole::Body, QStringLiteral("Joining..."), m_joiningPage);
    joiningText->setObjectName(QStringLiteral("voiceChannel.joining"));
    joiningText->setColor(kit::TextColor::Muted);
    joining->addWidget(joiningText);
    joining->addStretch(1);
    m_pages->addWidget(m_joiningPage);

    m_empty = centred(theme, kit::TextRole::Body, QStringLiteral("No participants"), this);
    m_empty->setObjectName(QStringLiteral("voiceChannel.empty"));
    m_empty->setColor(kit::TextColor::Muted);
    m_pages->addWidget(m_empty);

    m_roomPage = buildRoomPage();
    m_pages->addWidget(m_roomPage);

    m_repaint.setInterval(kRepaintMs);
    connect(&m_repaint, &QTimer::timeout, this, &VoiceChannelView::refresh);
    m_repaint.start();
    connect(&theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // Fills the pages at once; otherwise the view would wait for the first timeout, 500 ms later,
    // before showing its model.
    refresh();
}

QWidget *VoiceChannelView::buildJoinPage()
{
    config::ThemeManager &theme = m_deps.tiles.theme;
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new SpeakerMark(theme, page), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_channelName = centred(theme, kit::TextRole::Lead, {}, page);
    m_channelName->setObjectName(QStringLiteral("voiceChannel.name"));
    QFont name = m_channelName->font();
    name.setPixelSize(18);
    name.setWeight(QFont::DemiBold);
    m_channelName->setFont(name);
    column->addWidget(m_channelName);
    column->addSpacing(16);
    m_join = new panels::IconButton(theme, panels::Icon::Phone, page);
    m_join->setObjectName(QStringLiteral("voiceChannel.join"));
    m_join->setColor(theme.current().extension.accent);
    m_join->setLabel(QStringLiteral("Join Voice"));
    m_join->setPillShape(8, 18, QSize(24, 12));
    // m_model is read at the click, not when the button is built, so the flag follows the latest
    // refresh: canSpeak false passes startMuted true.
    connect(m_join, &QAbstractButton::clicked, this, [this] {
        if (m_deps.join)
            m_deps.join(!m_model.canSpeak);
    });
    column->addWidget(m_join, 0, Qt::AlignHCenter);
    m_noPermission = centred(
        theme, kit::TextRole::Body, QStringLiteral("You do not have permission to connect to this channel"), page);
    m_noPermission->setObjectName(QStringLiteral("voiceChannel.noPermission"));
    m_noPermission->setColor(kit::TextColor::Muted);
    column->addWidget(m_noPermission);
    column->addStretch(1);
    return page;
}

// Puts the header with the count and the layout buttons above the call controls, which take the
// remaining height. The controls are given a content widget in which the grid and the focus layout
// lie in one stack, so a single bar serves both.
QWidget *VoiceChannelView::buildRoomPage()
{
    config::ThemeManager &theme = m_deps.tiles.theme;
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(page);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    m_count = new kit::TextLabel(theme, kit::TextRole::Small, {}, header);
    m_count->setObjectName(QStringLiteral("voiceChannel.count"));
    m_count->setColor(kit::TextColor::Muted);
    row->addWidget(m_count);
    row->addStretch(1);
    m_gridButton = new ControlButton(theme, header, 28, 18);
    m_gridButton->setObjectName(QStringLiteral("voiceChannel.gridLayout"));
    connect(m_gridButton, &QAbstractButton::clicked, this, &VoiceChannelView::showGrid);
    row->addWidget(m_gridButton);
    m_focusButton = new ControlButton(theme, header, 28, 18);
    m_focusButton->setObjectName(QStringLiteral("voiceChannel.focusLayout"));
    // Passes the present key on. After showGrid() it is empty, and the focus layout then leaves
    // the choice of the large tile to focusedTileIndex().
    connect(m_focusButton, &QAbstractButton::clicked, this, [this] { showFocus(m_focusedKey); });
    row->addWidget(m_focusButton);
    column->addWidget(header);

    auto *content = new QWidget;
    auto *layers = new QStackedLayout(content);
    VoiceGridActions grid;
    // The grid hands over its keys along with the tapped one, so the arrangement the user tapped
    // in is stored before the switch to the focus layout.
    grid.tileTapped = [this](const QString &key, const QStringList &keys) {
        m_order = keys;
        showFocus(key);
    };
    // Only the order changes here; the mode and the focused key stay as they are.
    grid.reordered = [this](const QStringList &keys) {
        m_order = keys;
        applyRoom();
    };
    m_grid = new VoiceGridLayout(m_deps.tiles, std::move(grid), content, m_deps.hold);
    layers->addWidget(m_grid);
    m_focus = new VoiceFocusLayout(
        m_deps.tiles, [this](const QString &key) { showFocus(key); }, content);
    layers->addWidget(m_focus);
    m_controls = new AutoHideCallControls(content, new CallControlBar(theme, m_deps.actions), m_deps.autoHide, page);
    column->addWidget(m_controls, 1);
    return page;
}

// The key is dropped with the mode, so a later press on the focus button starts without a chosen
// tile.
void VoiceChannelView::showGrid()
{
    m_focusMode = false;
    m_focusedKey.reset();
    applyRoom();
}

// An empty key is valid and turns focus mode on without choosing a tile. The parameter is a copy,
// so the focus button can pass m_focusedKey itself: the move reads from the copy, not from the
// member being written.
void VoiceChannelView::showFocus(std::optional<QString> key)
{
    m_focusMode = true;
    m_focusedKey = std::move(key);
    applyRoom();
}

QStringList VoiceChannelView::shownKeys() const
{
    return tileKeys(m_tiles);
}

// Without a model callback a default model is used: its phase is Join and canConnect is false, so
// the join page shows the permission text and no button.
void VoiceChannelView::refresh()
{
    // Applied also when equal: a participant's tracks change behind the same model.
    m_model = m_deps.model ? m_deps.model() : VoiceChannelModel {};
    switch (m_model.phase) {
    case VoiceChannelModel::Phase::Join:
        m_channelName->setText(m_model.channelName);
        m_join->setVisible(m_model.canConnect);
        m_noPermission->setVisible(!m_model.canConnect);
        m_pages->setCurrentWidget(m_joinPage);
        break;
    case VoiceChannelModel::Phase::Joining:
        m_pages->setCurrentWidget(m_joiningPage);
        break;
    case VoiceChannelModel::Phase::NoParticipants:
        m_pages->setCurrentWidget(m_empty);
        break;
    case VoiceChannelModel::Phase::Room:
        m_pages->setCurrentWidget(m_roomPage);
        break;
    }
    // Set in every phase, not only in Room, so the bar and the tiles are already current when the
    // room page comes up.
    const VoiceControlInputs controls = m_deps.controls ? m_deps.controls() : VoiceControlInputs {};
    m_controls->bar()->setModel(callControlBarFor(controls, false));
    applyRoom();
}

// Rebuilds the room page from m_model and the view's own mode, focus and order. It does not poll,
// so a tap or a reorder acts on the model of the last refresh.
void VoiceChannelView::applyRoom()
{
    // Must come first: shownKeys() reads m_tiles, so the focus check below runs against the new
    // tiles and not the previous ones.
    m_tiles = applyTileOrder(m_model.tiles, m_order);
    // A focused tile that went (its owner left or stopped sharing) is forgotten.
    if (m_focusedKey && !shownKeys().contains(*m_focusedKey))
        m_focusedKey.reset();
    m_count->setText(participantCountText(m_model.participantCount));
    m_gridButton->setModel(layoutButton(VoiceGlyph::GridView, !m_focusMode, QStringLiteral("Grid Layout")));
    m_focusButton->setModel(layoutButton(VoiceGlyph::FeaturedVideo, m_focusMode, QStringLiteral("Focus Layout")));
    // Built after the check above, so the key it carries is either empty or names a tile in the
    // list.
    VoiceLayoutModel layout { m_tiles, m_model.talking, m_model.deafened, m_focusedKey };
    // The stack is not kept as a member; it is the layout of the grid's parent. The cast holds
    // only while m_grid sits directly in the content widget made by buildRoomPage().
    auto *layers = static_cast<QStackedLayout *>(m_grid->parentWidget()->layout());
    if (m_focusMode) {
        // The layout being left is given no tiles before the other is filled, so its pool is asked
        // to keep none while the other one takes the same keys.
        m_grid->setModel({});
        m_focus->setModel(layout);
        layers->setCurrentWidget(m_focus);
    } else {
        m_focus->setModel({});
        m_grid->setModel(layout);
        layers->setCurrentWidget(m_grid);
    }
}

void VoiceChannelView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The colour is looked up at each paint, so the update() connected to themeChanged is enough
    // to follow a new theme.
    p.fillRect(rect(), m_deps.tiles.theme.current().pageBackground);
}

} // namespace quenli::ui::voice
