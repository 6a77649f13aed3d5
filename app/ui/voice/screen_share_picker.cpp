/*
 * Shows the dialog for choosing a screen or window to share, together with the share's quality.
 * The first paint starts the refresh timer and a listing; that listing, and afterwards the
 * capturer's added and removed signals, fill two source lists, which rebuild() turns into tiles. A
 * click on a tile sets the selection, and confirm() stores the quality, emits the choice and ends
 * the dialog with it. Code that changes the lists, the selection or the loading flag calls
 * rebuild() afterwards, while a change of quality only needs applyChips().
 */
#include "ui/voice/screen_share_picker.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "media/desktop_capturer.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/voice/call_control_bar.h"
#include "ui/voice/source_tile.h"
#include "ui/voice/voice_glyphs.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

namespace quenli::ui::voice {

using media::DesktopSource;

namespace {
const QString kFpsKey = QStringLiteral("quenli-screenshare-fps");
const QString kResolutionKey = QStringLiteral("quenli-screenshare-resolution");
const QList<int> kResolutions { 1440, 1080, 720, 480 };
const QList<int> kFrameRates { 60, 30, 15 };
const QList<DesktopSource::Kind> kKinds { DesktopSource::Kind::Screen, DesktopSource::Kind::Window };
constexpr double kCellAspect = 16.0 / 11.0;
constexpr int kCellGap = 10;
constexpr int kGridMargin = 12;
constexpr int kRadius = 12;

/// A glyph in a fixed box.
class Glyph final : public QWidget {
public:
    // The colour comes as a function asked on each paint, so a repaint after a theme change picks
    // up the new colour; a stored QColor would stay with the old theme.
    Glyph(VoiceGlyph glyph, int side, std::function<QColor()> colour, QWidget *parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_colour(std::move(colour))
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintVoiceGlyph(p, m_glyph, QRectF(rect()), m_colour());
    }

private:
    VoiceGlyph m_glyph;
    std::function<QColor()> m_colour;
};

/// A quality chip: its label and a drop-down arrow in a thin frame.
class Chip final : public QAbstractButton {
public:
    Chip(config::ThemeManager &theme, const QString &tooltip, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
    {
        setToolTip(tooltip);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        setFont(f);
    }
    // Must agree with paintEvent(): 10 before the text, 4 between text and arrow, 16 for the arrow
    // and 6 after it. A 40 pixel label gives a width of 76, with the text's box from 10 to 54 and
    // the arrow from 54 to 70.
    QSize sizeHint() const override { return { 10 + fontMetrics().horizontalAdvance(text()) + 4 + 16 + 6, 30 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(config::withOpacity(theme.extension.mutedForeground, 0.25), 1));
        p.setBrush(theme.surface);
        // The half pixel inset puts the one pixel pen on pixel centres, which keeps the line sharp
        // and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(theme.onSurface);
        p.drawText(QRectF(10, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        paintVoiceGlyph(p, VoiceGlyph::DropDown, QRectF(width() - 22, (height() - 16) / 2.0, 16, 16),
            theme.extension.mutedForeground);
    }

private:
    config::ThemeManager &m_theme;
};

/// "Screens" | "Windows": the current tab semi-bold in the accent colour over
/// an accent line, the other muted, above a faint divider.
class PickerTabs final : public QTabBar {
public:
    PickerTabs(config::ThemeManager &theme, QWidget *parent)
        : QTabBar(parent)
        , m_theme(theme)
    {
        QFont f = font();
        f.setPixelSize(13);
        setFont(f);
        setExpanding(false);
        setDrawBase(false);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Measures in semi-bold, the weight of the current tab, even for a tab drawn in medium. The
    // tabs therefore keep their widths and places when the current one changes. The extra 32
    // leaves 16 on each side of the label.
    QSize tabSizeHint(int index) const override
    {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return { QFontMetrics(f).horizontalAdvance(tabText(index)) + 32, 36 };
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        // Drawn before the tabs, because the accent line covers the bottom two rows and has to lie
        // over this divider.
        p.fillRect(QRect(0, height() - 1, width(), 1), config::withOpacity(theme.extension.mutedForeground, 0.15));
        for (int i = 0; i < count(); ++i) {
            const bool current = i == currentIndex();
            QFont f = font();
            f.setWeight(current ? QFont::DemiBold : QFont::Medium);
            p.setFont(f);
            p.setPen(current ? theme.extension.accent : theme.extension.mutedForeground);
            const QRect tab = tabRect(i);
            p.drawText(tab, Qt::AlignCenter, tabText(i));
            if (current) {
                const int label = QFontMetrics(f).horizontalAdvance(tabText(i));
                p.fillRect(QRect(tab.center().x() - label / 2, height() - 2, label, 2), theme.extension.accent);
            }
        }
    }

private:
    config::ThemeManager &m_theme;
};

/// The dialog's surface between its rounded ends. Opaque, so that what
/// changes inside it (the ring turning, tiles coming, thumbnails) repaints
/// only itself, never the dimmed window under the dialog.
class Sheet final : public QWidget {
public:
    Sheet(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        // With this attribute Qt paints nothing beneath the widget, so paintEvent() has to fill
        // the whole rectangle it is asked for; a gap would show stale pixels.
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *event) override { QPainter(this).fillRect(event->rect(), m_theme.current().surface); }

private:
    config::ThemeManager &m_theme;
};

/// A tab's sources in a grid of 16:11 cells that scrolls when long.
class SourceGrid final : public QWidget {
public:
    SourceGrid(int columns, QWidget *parent)
        : QWidget(parent)
        , m_columns(columns)
    {
    }
    // Takes the tiles in display order and becomes the parent of new ones. It deletes nothing:
    // tiles left out of the list stay children of the grid until rebuild() deletes them.
    void setTiles(QList<SourceTile *> tiles)
    {
        m_tiles = std::move(tiles);
        for (SourceTile *tile : std::as_const(m_tiles)) {
            // Only a new tile: a child set again goes to the top and repaints.
            if (tile->parentWidget() != this) {
                // setParent() hides a widget, hence the show() after it.
                tile->setParent(this);
                tile->show();
            }
        }
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        // The width left after margins and gaps is shared among the columns. At a width of 640
        // with two columns a cell is (640 - 24 - 10) / 2 = 303 wide and about 208 high, and the
        // second column starts at 12 + 313 = 325.
        const double cell = (width() - 2 * kGridMargin - (m_columns - 1) * kCellGap) / double(m_columns);
        const double height = cell / kCellAspect;
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            const int row = int(i / m_columns);
            const int column = int(i % m_columns);
            // Places are worked out in doubles and rounded only here, so rounding errors do not
            // add up from cell to cell.
            m_tiles.at(i)->setGeometry(
                QRectF(kGridMargin + column * (cell + kCellGap), kGridMargin + row * (height + kCellGap), cell, height)
                    .toRect());
        }
        // Rounds up, so a last row that is not full still counts: 3 tiles in 2 columns give (3 +
        // 1) / 2 = 2 rows, and no tiles give none.
        const int rows = int((m_tiles.size() + m_columns - 1) / m_columns);
        // The scroll area stretches the grid to its viewport but never below this minimum, which
        // is what makes a long list scroll instead of being cut off.
        setMinimumHeight(int(2 * kGridMargin + rows * height + std::max(0, rows - 1) * kCellGap));
    }

    int m_columns;
    QList<SourceTile *> m_tiles;
};

/// A tab's page: its grid, or "No sources found".
QWidget *sourcePage(config::ThemeManager &theme, int columns, QWidget *parent)
{
    auto *page = new QWidget(parent);
    // The order of the layers is a contract: 0 is the label and 1 the scroll area holding the
    // grid. rebuild() and showsNoSources() use these indexes and cast the widgets without a check,
    // so a change here has to be made there too.
    auto *layers = new QStackedLayout(page);
    auto *none = new kit::TextLabel(theme, kit::TextRole::Body, QStringLiteral("No sources found"), page);
    none->setObjectName(QStringLiteral("screenSharePicker.noSources"));
    none->setColor(kit::TextColor::Muted);
    none->setAlignment(Qt::AlignCenter);
    layers->addWidget(none);
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->setWidgetResizable(true);
    // The dialog's surface shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto *grid = new SourceGrid(columns, scroll);
    scroll->setWidget(grid);
    // Set after: the scroll area would fill it with the window colour.
    grid->setAutoFillBackground(false);
    layers->addWidget(scroll);
    return page;
}
} // namespace

QString resolutionLabel(int lines)
{
    return QString::number(lines) + u'p';
}

QString frameRateLabel(int fps)
{
    return QString::number(fps) + QStringLiteral(" fps");
}

// Builds the widgets, reads the stored quality and connects the capturer, but asks it for no
// sources yet; paintEvent() does that. The closing rebuild() needs every widget in place, and it
// gives the chips their first labels.
ScreenSharePicker::ScreenSharePicker(ScreenSharePickerDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("screenSharePicker"));
    config::ThemeManager &theme = m_deps.theme;
    const auto muted = [&theme] { return theme.current().extension.mutedForeground; };
    auto *ends = new QVBoxLayout(this);
    ends->setContentsMargins(0, kRadius, 0, kRadius);
    auto *sheet = new Sheet(theme, this);
    ends->addWidget(sheet);
    auto *column = new QVBoxLayout(sheet);
    // The sheet already starts kRadius below the dialog's edge, so only the rest is added here: 12
    // + 4 makes 16 from the edge to the content.
    column->setContentsMargins(20, 16 - kRadius, 20, 16 - kRadius);
    column->setSpacing(12);

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new Glyph(
        VoiceGlyph::ScreenShare, 20, [&theme] { return theme.current().extension.accent; }, sheet));
    auto *heading = new kit::TextLabel(theme, kit::TextRole::Lead, QStringLiteral("Share your screen"), sheet);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    title->addWidget(heading, 1);
    auto *close = new ControlButton(theme, sheet, 24, 20);
    close->setObjectName(QStringLiteral("screenSharePicker.close"));
    close->setModel({ VoiceGlyph::Close, ControlTint::Muted, ControlFill::None, true, QStringLiteral("Close") });
    connect(close, &QAbstractButton::clicked, this, [this] { kit::dismissDialog(this); });
    title->addWidget(close);
    column->addLayout(title);

    m_tabs = new PickerTabs(theme, sheet);
    m_tabs->setObjectName(QStringLiteral("screenSharePicker.tabs"));
    m_tabs->addTab(QStringLiteral("Screens"));
    m_tabs->addTab(QStringLiteral("Windows"));
    // Connected after the tabs are added, because the first addTab() already changes the current
    // index. rebuild() would then run before m_body and m_pages exist.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] {
        // Switching tabs drops the selection.
        m_selected.reset();
        rebuild();
    });
    column->addWidget(m_tabs);

    // A box of its own: a switch of its pages repaints the box, not the dialog.
    auto *body = new QWidget(sheet);
    m_body = new QStackedLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new kit::Spinner(theme, body);
    m_spinner = spinner;
    m_body->addWidget(spinner);
    // In the order of the tabs, since the tab index picks the page: screens in two columns,
    // windows in three.
    m_pages = { sourcePage(theme, 2, body), sourcePage(theme, 3, body) };
    for (QWidget *page : std::as_const(m_pages))
        m_body->addWidget(page);
    column->addWidget(body, 1);

    auto *quality = new QHBoxLayout;
    quality->setSpacing(8);
    quality->addWidget(new Glyph(VoiceGlyph::Tune, 16, muted, sheet));
    auto *qualityLabel = new kit::TextLabel(theme, kit::TextRole::Small, QStringLiteral("Quality"), sheet);
    qualityLabel->setColor(kit::TextColor::Muted);
    qualityLabel->setStrong(true);
    quality->addWidget(qualityLabel);
    m_resolutionChip = new Chip(theme, QStringLiteral("Resolution"), sheet);
    m_resolutionChip->setObjectName(QStringLiteral("screenSharePicker.resolution"));
    connect(m_resolutionChip, &QAbstractButton::clicked, this, [this] { openChip(true); });
    quality->addWidget(m_resolutionChip);
    quality->addSpacing(2);
    m_fpsChip = new Chip(theme, QStringLiteral("Frame Rate"), sheet);
    m_fpsChip->setObjectName(QStringLiteral("screenSharePicker.frameRate"));
    connect(m_fpsChip, &QAbstractButton::clicked, this, [this] { openChip(false); });
    quality->addWidget(m_fpsChip);
    quality->addStretch(1);
    column->addLayout(quality);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text, sheet);
    cancel->setObjectName(QStringLiteral("screenSharePicker.cancel"));
    cancel->setInk(theme.current().extension.mutedForeground);
    connect(cancel, &QAbstractButton::clicked, this, [this] { kit::dismissDialog(this); });
    buttons->addWidget(cancel);
    m_share = new kit::DialogButton(theme, QStringLiteral("Share"), kit::DialogButton::Style::Filled, sheet);
    m_share->setObjectName(QStringLiteral("screenSharePicker.share"));
    connect(m_share, &QAbstractButton::clicked, this, &ScreenSharePicker::confirm);
    buttons->addWidget(m_share);
    column->addLayout(buttons);

    // Without a reader, or with nothing stored, the quality is 30 fps at 1080 lines before the
    // limits apply.
    if (m_deps.readSetting) {
        m_fps = m_deps.readSetting(kFpsKey).value_or(30);
        m_resolution = m_deps.readSetting(kResolutionKey).value_or(1080);
    }
    // A remembered (or the default) choice above what is sent reads as the largest sent.
    m_fps = std::min(m_fps, m_deps.limits.maxFps);
    // The result need not be one of kResolutions. With a limit of 900 a stored 1440 becomes 900;
    // the menu then offers 720 and 480, neither of them checked, and confirm() stores 900 unless
    // another is picked.
    m_resolution = std::min(m_resolution, m_deps.limits.maxResolution);
    connect(&m_deps.capturer, &media::DesktopCapturer::sourceAdded, this, [this](const DesktopSource &source) {
        (source.kind == DesktopSource::Kind::Screen ? m_screens : m_windows).append(source);
        rebuild();
    });
    // A source that vanishes while selected takes the selection with it. This happens before
    // rebuild(), which then disables "Share", so a source that is gone cannot be confirmed.
    connect(&m_deps.capturer, &media::DesktopCapturer::sourceRemoved, this, [this](const DesktopSource &source) {
        const auto same = [&source](const DesktopSource &s) { return s.id == source.id; };
        m_screens.removeIf(same);
        m_windows.removeIf(same);
        if (m_selected && m_selected->id == source.id)
            m_selected.reset();
        rebuild();
    });
    m_timer.setInterval(m_deps.refresh);
    // Only set up here; the timer starts with the first paint. A tick hands back no list of its
    // own, as the lists change only in load() and in the two handlers above.
    connect(&m_timer, &QTimer::timeout, this, [this] { core::detach(m_deps.zone, refreshSources()); });
    setFixedSize(kSize);
    rebuild();
}

// Fetches the first list and replaces the spinner with the pages. If that fails, the refresh at
// the end is skipped, but the timer is already running and its ticks go on.
QCoro::Task<> ScreenSharePicker::load()
{
    QPointer<ScreenSharePicker> self(this);
    try {
        // The dialog can be closed and deleted during this wait, so self is tested before any
        // member is touched, here and in the handler below.
        const QList<DesktopSource> sources = co_await m_deps.capturer.getSources(kKinds);
        if (!self)
            co_return;
        for (const DesktopSource &source : sources)
            (source.kind == DesktopSource::Kind::Screen ? m_screens : m_windows).append(source);
        // Cleared before rebuild(), which chooses between spinner and page by this flag.
        m_loading = false;
        rebuild();
    } catch (const std::exception &) {
        // The lists stay empty: "No sources found".
        if (self) {
            m_loading = false;
            rebuild();
        }
        co_return;
    }
    co_await refreshSources();
}

// Touches no member after the wait, so unlike load() it needs no QPointer.
QCoro::Task<> ScreenSharePicker::refreshSources()
{
    try {
        co_await m_deps.capturer.updateSources(kKinds);
    } catch (const std::exception &) {
        // The next tick tries again.
    }
}

bool ScreenSharePicker::showsNoSources() const
{
    // A page with an empty list is on layer 0 even while the spinner covers it, so the layer alone
    // does not tell; the loading flag has to be clear as well.
    const auto *layers = static_cast<QStackedLayout *>(m_pages.at(m_tabs->currentIndex())->layout());
    return !m_loading && layers->currentIndex() == 0;
}

// Brings the view in line with the state, reusing tiles by source id. Each listed source takes its
// tile out of m_tiles or gets a new one, and whatever is left in m_tiles belongs to sources that
// are gone. With tiles A and B and a list of B and C, B is reused, C is made and A is deleted.
void ScreenSharePicker::rebuild()
{
    m_body->setCurrentWidget(m_loading ? m_spinner : m_pages.at(m_tabs->currentIndex()));
    QHash<QString, SourceTile *> kept;
    const QList<QList<DesktopSource>> lists { m_screens, m_windows };
    for (int tab = 0; tab < 2; ++tab) {
        QList<SourceTile *> tiles;
        for (const DesktopSource &source : lists.at(tab)) {
            // take() gives null for an unknown id. A reused tile keeps its decoded picture, so a
            // rebuild does not make it flicker or decode again.
            SourceTile *tile = m_tiles.take(source.id);
            if (!tile) {
                // Made without a parent; the grid adopts it in setTiles(). The click handler holds
                // its own copy of the source, because the loop's reference ends with this call.
                tile = new SourceTile(m_deps.theme, m_deps.capturer, source);
                connect(tile, &QAbstractButton::clicked, this, [this, source] { select(source); });
            }
            tile->setSelected(m_selected && m_selected->id == source.id);
            tiles.append(tile);
            kept.insert(source.id, tile);
        }
        auto *layers = static_cast<QStackedLayout *>(m_pages.at(tab)->layout());
        layers->setCurrentIndex(tiles.isEmpty() ? 0 : 1);
        auto *scroll = static_cast<QScrollArea *>(layers->widget(1));
        static_cast<SourceGrid *>(scroll->widget())->setTiles(tiles);
    }
    // Comes after both grids have their new lists, so neither still points to a deleted tile.
    // Immediate deletion also works when a tile's own click led here: select() leaves the lists
    // alone, so the clicked tile is among those kept.
    qDeleteAll(m_tiles);
    m_tiles = std::move(kept);
    m_share->setEnabled(m_selected.has_value());
    applyChips();
}

// Two clicks on the same tile confirm however far apart they are, as no double-click time is
// involved. Switching tabs in between clears the selection, so the next click only selects again.
void ScreenSharePicker::select(const DesktopSource &source)
{
    if (m_selected && m_selected->id == source.id) {
        confirm();
        return;
    }
    m_selected = source;
    rebuild();
}

// The one path that stores the quality; "Cancel" and the close button dismiss the dialog without
// writing.
void ScreenSharePicker::confirm()
{
    if (!m_selected)
        return;
    if (m_deps.writeSetting) {
        m_deps.writeSetting(kFpsKey, m_fps);
        m_deps.writeSetting(kResolutionKey, m_resolution);
    }
    // Copied before the signal goes out, so a slot that changes the selection or quality cannot
    // alter what the dialog ends with.
    const ScreenShareResult result { *m_selected, m_fps, m_resolution };
    emit chosen(result);
    kit::finishDialog(this, QVariant::fromValue(result));
}

// Takes the value as it is. The limits are applied in the constructor and in the menu's choices,
// so other callers have to stay within them.
void ScreenSharePicker::setResolution(int lines)
{
    m_resolution = lines;
    applyChips();
}

void ScreenSharePicker::setFps(int fps)
{
    m_fps = fps;
    applyChips();
}

void ScreenSharePicker::applyChips()
{
    m_resolutionChip->setText(resolutionLabel(m_resolution));
    // Follows setText(), because the size hint measures the current label: "1440p" needs a wider
    // chip than "720p".
    m_resolutionChip->setFixedSize(m_resolutionChip->sizeHint());
    m_fpsChip->setText(frameRateLabel(m_fps));
    m_fpsChip->setFixedSize(m_fpsChip->sizeHint());
}

QList<int> ScreenSharePicker::offeredResolutions() const
{
    // Filters a copy and keeps its order. The limit itself is still offered: 1080 leaves 1080, 720
    // and 480, while a limit under 480 leaves an empty list.
    QList<int> offered = kResolutions;
    offered.removeIf([this](int lines) { return lines > m_deps.limits.maxResolution; });
    return offered;
}

QList<int> ScreenSharePicker::offeredFrameRates() const
{
    QList<int> offered = kFrameRates;
    offered.removeIf([this](int fps) { return fps > m_deps.limits.maxFps; });
    return offered;
}

// Serves both chips, with the flag choosing list, label, current value and setter. A menu entry
// may be tapped after the dialog is gone, so each holds a QPointer and then does nothing.
void ScreenSharePicker::openChip(bool resolution)
{
    QList<kit::ContextMenuItem> items;
    for (int value : resolution ? offeredResolutions() : offeredFrameRates()) {
        kit::ContextMenuItem item;
        item.label = resolution ? resolutionLabel(value) : frameRateLabel(value);
        // Only a known current value carries the check mark.
        if (value == (resolution ? m_resolution : m_fps))
            item.icon = kit::NavGlyph::Check;
        QPointer<ScreenSharePicker> self(this);
        item.onTap = [self, resolution, value] {
            if (!self)
                return;
            if (resolution)
                self->setResolution(value);
            else
                self->setFps(value);
        };
        items.append(item);
    }
    // The menu is given a point 40 pixels above the chip's top left corner, in global coordinates.
    QAbstractButton *chip = resolution ? m_resolutionChip : m_fpsChip;
    core::detach(m_deps.zone,
        kit::showQuenliContextMenu(this, m_deps.theme, chip->mapToGlobal(QPoint(0, -40)), std::move(items)));
}

void ScreenSharePicker::paintEvent(QPaintEvent *)
{
    // The first listing's grabs keep the display server busy; started in
    // the turn after the first frame was sent, that frame does not wait.
    if (!m_listingAsked) {
        // Set before the call is queued, so further paints in the meantime do not start a second
        // listing. With the dialog as its context, the queued call is dropped if the dialog is
        // deleted first.
        m_listingAsked = true;
        QTimer::singleShot(0, this, [this] {
            m_timer.start();
            core::detach(m_deps.zone, load());
        });
    }
    // The rounded ends above and below the sheet; the sheet paints the rest.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_deps.theme.current().surface);
    // Each rounded rectangle is 24 high so that its corners get their full curve, and the clip
    // keeps only the outer 12 rows. At a height of 560 these are rows 0 to 11 and 548 to 559, with
    // the sheet filling those between.
    p.setClipRect(QRect(0, 0, width(), kRadius));
    p.drawRoundedRect(QRectF(0, 0, width(), 2 * kRadius), kRadius, kRadius);
    p.setClipRect(QRect(0, height() - kRadius, width(), kRadius));
    p.drawRoundedRect(QRectF(0, height() - 2 * kRadius, width(), 2 * kRadius), kRadius, kRadius);
}

QCoro::Task<std::optional<ScreenShareResult>> showScreenSharePicker(
    kit::OverlayLayer &layer, ScreenSharePickerDeps deps)
{
    // Made, laid out and polished in the turn that asked for it, hidden;
    // drawn in the next, so neither turn carries both.
    QPointer<ScreenSharePicker> picker = new ScreenSharePicker(std::move(deps), layer.page());
    picker->ensurePolished();
    picker->layout()->activate();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The page went meanwhile, and the picker with it.
    if (!picker)
        co_return std::nullopt;
    // The dim over the whole window is drawn first, the dialog a turn later.
    picker->hide();
    // A child hidden explicitly stays hidden when its parent is shown, so the dialog appears only
    // when this timer fires. The timer belongs to the picker and goes with it, so it cannot fire
    // for a deleted one.
    auto *reveal = new QTimer(picker);
    reveal->setSingleShot(true);
    reveal->setInterval(0);
    QObject::connect(reveal, &QTimer::timeout, picker, [picker, reveal] {
        picker->show();
        reveal->deleteLater();
    });
    // Started before the wait below, which ends only with the dialog.
    reveal->start();
    co_return co_await kit::showAdaptiveQuenliDialog<ScreenShareResult>(
        layer, picker, QStringLiteral("screenSharePicker"));
}

} // namespace quenli::ui::voice
