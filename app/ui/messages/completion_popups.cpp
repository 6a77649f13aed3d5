/*
 * Draws the completion cards and keeps them above the input field. A subclass of CompletionPopup
 * stores its list and calls setRowCount, which sizes the card and its scroll area. Inside that
 * area a single CompletionRows widget paints by calling back into the subclass's paintRow, and
 * reports clicks through m_onChoose. Filling a popup neither shows nor moves it:
 * PopupAnchor::place does that, on events of the field and its ancestors or when called directly.
 */
#include "ui/messages/completion_popups.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/text_styles.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace quenli::ui::messages {

namespace {

constexpr int kAbove = 8;
constexpr int kPopupMaxHeight = 240;
// Space above and below the scroll area only; rows run the full width of the card.
constexpr int kPadding = 4;
constexpr int kRadius = 8;
constexpr int kMentionWidth = 300;
constexpr int kSlashWidth = 360;
constexpr int kMentionRow = 44;
constexpr int kSlashRow = 48;
constexpr double kAvatarRadius = 14;

// Typing has to go on in the input while a popup is open, so neither the popup nor its children
// may take the focus. Only children that exist at the time of the call are covered.
void makeFloating(QWidget *widget)
{
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->setFocusPolicy(Qt::NoFocus);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
}

void paintCard(QPainter &p, const QRect &rect, const config::Theme &theme)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Half a pixel inwards puts the 1 pixel pen on pixel centres, so the border stays sharp and
    // inside the widget.
    card.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(card, theme.surface);
    p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.3), 1));
    p.drawPath(card);
}

/// The "/" square of the command rows and the hint bar.
void paintSlashBadge(QPainter &p, const QRectF &box, const config::Theme &theme, const QFont &base)
{
    QPainterPath badge;
    badge.addRoundedRect(box, 6, 6);
    p.fillPath(badge, config::withOpacity(theme.extension.accent, 0.18));
    QFont font = base;
    // The slash scales with its square: 15 pixels in the 28 pixel badge of the rows, 13 in the 24
    // pixel badge of the hint bar.
    font.setPixelSize(int(box.height() * 0.55));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(theme.extension.accent);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("/"));
}

} // namespace

// -- Anchor --------------------------------------------------------------

PopupAnchor::PopupAnchor(QWidget *input)
    : QObject(input)
    , m_input(input)
{
    watchAncestors();
}

// The popups are children of the window, not of the anchor, so they must be deleted here. If the
// window destroyed one first, its QPointer is null and the delete does nothing.
PopupAnchor::~PopupAnchor()
{
    for (const Attached &attached : std::as_const(m_popups))
        delete attached.popup.data();
}

// `wanted` must hold a callable, since place() calls it without a check. It runs on each placement
// while the field is visible, so it should be cheap and free of side effects.
void PopupAnchor::attach(QWidget *popup, std::function<bool()> wanted)
{
    // A child widget is clipped to its parent, so the popup hangs on the window itself and can
    // reach beyond the containers around the field.
    popup->setParent(m_input ? m_input->window() : nullptr);
    makeFloating(popup);
    popup->hide();
    m_popups.append({ popup, std::move(wanted) });
    place();
}

// A move event tells only of a change relative to the direct parent. When a container moves, the
// field shifts in the window without an event of its own, so each widget from the field up to its
// window is watched.
void PopupAnchor::watchAncestors()
{
    // Old filters go first, or former ancestors would still trigger placements after the field was
    // moved elsewhere. The QPointers skip ancestors that are already gone.
    for (const QPointer<QWidget> &watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget *widget = m_input; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
        if (widget->isWindow())
            break;
    }
}

void PopupAnchor::place()
{
    if (!m_input)
        return;
    QWidget *window = m_input->window();
    const bool inputShown = m_input->isVisible();
    // Window coordinates match the popup's own position, because place() keeps each popup a direct
    // child of that window.
    const QPoint inputTopLeft = m_input->mapTo(window, QPoint(0, 0));
    for (const Attached &attached : std::as_const(m_popups)) {
        QWidget *popup = attached.popup;
        if (!popup)
            continue;
        // The field may have moved to another window since the last placement; its popups follow
        // it there.
        if (popup->parentWidget() != window) {
            popup->setParent(window);
            popup->hide();
        }
        if (!inputShown || !attached.wanted()) {
            popup->hide();
            continue;
        }
        // The size has to be set before the move, because the top edge depends on the height. With
        // the field at y 500 and two mention rows (2 * 44 + 8 = 96 high), the popup goes to y 500
        // - 8 - 96 = 396.
        popup->resize(popup->sizeHint());
        popup->move(inputTopLeft.x(), inputTopLeft.y() - kAbove - popup->height());
        popup->show();
        popup->raise();
    }
}

// Watches the field and its ancestors, not the popups, so the moves and resizes that place() makes
// do not lead back here. Events are only observed and go on to their widget.
bool PopupAnchor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // The chain of ancestors has changed, so it is rebuilt before the new position is worked
        // out.
        watchAncestors();
        place();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// -- Rows ----------------------------------------------------------------

class CompletionRows final : public QWidget {
public:
    // Runs while the popup is still being constructed, so it may only store the reference: the
    // subclass that implements paintRow does not exist yet. The widget starts without a parent and
    // gets one from QScrollArea::setWidget.
    explicit CompletionRows(CompletionPopup &popup)
        : QWidget(nullptr)
        , m_popup(popup)
    {
        setFocusPolicy(Qt::NoFocus);
        // Without tracking, move events arrive only while a button is held, and the hover tint
        // would not follow the mouse.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < m_popup.m_rowCount; ++i) {
            // Row i starts at i * m_rowHeight. mouseReleaseEvent and rowRect rely on the same
            // mapping, so the three must change together.
            const QRect row(0, i * m_popup.m_rowHeight, width(), m_popup.m_rowHeight);
            // The tint goes down before paintRow, so the row's text and picture lie on top of it.
            if (row.contains(m_hover))
                p.fillRect(row, config::withOpacity(m_popup.m_theme.current().extension.mutedForeground, 0.08));
            m_popup.paintRow(p, row, i);
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_hover = event->position().toPoint();
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = { -1, -1 };
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // With 44 pixel rows, a release at y 100 gives index 2. The widget can be taller than its
        // rows, so the index is checked against the row count before it is passed on.
        const int index = int(event->position().y()) / m_popup.m_rowHeight;
        if (index >= 0 && index < m_popup.m_rowCount && m_popup.m_onChoose)
            m_popup.m_onChoose(index);
    }
    // QWidget would ignore the press and let it travel on to the parent widgets.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    // Outlives this widget, which belongs to the scroll area, itself a child of the popup.
    CompletionPopup &m_popup;
    // (-1, -1) lies in no row and stands for no hover.
    QPoint m_hover { -1, -1 };
};

CompletionPopup::CompletionPopup(config::ThemeManager &theme, int maxWidth, int rowHeight, QWidget *parent)
    : QFrame(parent)
    , m_theme(theme)
    , m_maxWidth(maxWidth)
    , m_rowHeight(rowHeight)
    , m_scroll(new QScrollArea(this))
    , m_rows(new CompletionRows(*this))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_rows);
    // Lets the rows widget stretch to the viewport's width, while the minimum height set in
    // setRowCount decides when scrolling starts.
    m_scroll->setWidgetResizable(true);
    // The card paints the background; nothing in it fills its own.
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->viewport()->setPalette(clear);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    // The card and the rows are separate widgets that both paint with theme colours, so both are
    // repainted.
    connect(&theme, &config::ThemeManager::themeChanged, this, [this] {
        update();
        m_rows->update();
    });
}

// Three mention rows need 3 * 44 + 8 = 140 pixels. Six would need 272, so the card stops at 240
// and the list scrolls.
QSize CompletionPopup::sizeHint() const
{
    return { m_maxWidth, std::min(kPopupMaxHeight, m_rowCount * m_rowHeight + 2 * kPadding) };
}

// The subclass must store its new list before calling this: paintRow is later called for each
// index below `count` and reads the list with no check of its own.
void CompletionPopup::setRowCount(int count)
{
    m_rowCount = count;
    m_rows->setMinimumHeight(count * m_rowHeight);
    const QSize size = sizeHint();
    resize(size);
    // No layout manages the scroll area, so it is fitted by hand. PopupAnchor resizes to the same
    // sizeHint, which keeps this geometry valid.
    m_scroll->setGeometry(0, kPadding, size.width(), std::max(0, size.height() - 2 * kPadding));
    // A new list starts at its top, wherever the previous one was scrolled to.
    m_scroll->verticalScrollBar()->setValue(0);
    m_rows->update();
    update();
}

// mapTo takes in the padding and the scroll offset. Unscrolled, mention row 2 starts at y 4 + 2 *
// 44 = 92; a row scrolled out of view gives a rectangle outside the visible part.
QRect CompletionPopup::rowRect(int index) const
{
    const QRect inRows(0, index * m_rowHeight, m_rows->width(), m_rowHeight);
    return QRect(m_rows->mapTo(this, inRows.topLeft()), inRows.size());
}

void CompletionPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintCard(p, rect(), m_theme.current());
}

// -- Mentions ------------------------------------------------------------

MentionPopup::MentionPopup(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : CompletionPopup(theme, kMentionWidth, kMentionRow, parent)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("composer.mentionPopup"));
    if (pictures)
        connect(
            pictures, &kit::AvatarPictures::pictureReady, this, [this] { findChild<CompletionRows *>()->update(); });
}

// Stores the list first, so that each index setRowCount announces exists in it.
void MentionPopup::setCandidates(const QList<MentionCandidate> &candidates)
{
    m_candidates = candidates;
    setRowCount(int(candidates.size()));
}

void MentionPopup::paintRow(QPainter &p, const QRect &row, int index) const
{
    const auto &t = theme().current();
    const MentionCandidate &candidate = m_candidates.at(index);
    // In a 44 pixel row QRect::center() is 21 below the top. 21 - 14 + 1 = 8 leaves 8 pixels above
    // and below the 28 pixel circle.
    const QRectF circle(row.left() + 10, row.center().y() - kAvatarRadius + 1, 2 * kAvatarRadius, 2 * kAvatarRadius);
    // The picture stays null when the candidate has no avatar path or there is no picture source;
    // m_pictures also turns null if the source is deleted.
    const QImage picture
        = m_pictures && candidate.avatarPath ? m_pictures->picture(*candidate.avatarPath, kAvatarRadius) : QImage();
    kit::AvatarModel avatar;
    avatar.name = candidate.displayName;
    avatar.path = candidate.avatarPath;
    kit::paintAvatar(p, circle, avatar, t, picture);
    // The circle ends at 38, so the text starts at 48, the same left edge as in SlashPopup.
    const int left = int(circle.right()) + 10;
    const int width = row.right() - left - 8;
    const QFont nameFont = kit::strongFontFor(kit::TextRole::Body, font());
    const QFont userFont = kit::fontFor(kit::TextRole::Caption, font());
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics userMetrics(userFont);
    // Both lines are centred as one block, so the row stays balanced whatever heights the fonts
    // have.
    const int top = row.center().y() - (nameMetrics.height() + userMetrics.height()) / 2;
    p.setFont(nameFont);
    p.setPen(kit::textColor(kit::TextColor::Normal, t));
    p.drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(candidate.displayName, Qt::ElideRight, width));
    p.setFont(userFont);
    p.setPen(kit::textColor(kit::TextColor::Muted, t));
    p.drawText(QRect(left, top + nameMetrics.height(), width, userMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        userMetrics.elidedText(u'@' + candidate.username, Qt::ElideRight, width));
}

// -- Commands ------------------------------------------------------------

SlashPopup::SlashPopup(config::ThemeManager &theme, QWidget *parent)
    : CompletionPopup(theme, kSlashWidth, kSlashRow, parent)
{
    setObjectName(QStringLiteral("composer.slashPopup"));
}

// As in MentionPopup, the list has to be in place before the row count changes.
void SlashPopup::setCommands(const QList<models::SlashCommand> &commands)
{
    m_commands = commands;
    setRowCount(int(commands.size()));
}

void SlashPopup::paintRow(QPainter &p, const QRect &row, int index) const
{
    const auto &t = theme().current();
    const models::SlashCommand &command = m_commands.at(index);
    paintSlashBadge(p, QRectF(row.left() + 10, row.center().y() - 14, 28, 28), t, font());
    const int left = row.left() + 48;
    const int width = row.right() - left - 8;
    const QFont nameFont = kit::strongFontFor(kit::TextRole::Body, font());
    const QFont hintFont = kit::fontFor(kit::TextRole::Caption, font());
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics hintMetrics(hintFont);
    const int top = row.center().y() - (nameMetrics.height() + hintMetrics.height()) / 2;
    const QString name = u'/' + command.command;
    // A name too long for the row is held to the full width and elided below.
    const int nameWidth = std::min(width, nameMetrics.horizontalAdvance(name));
    p.setFont(nameFont);
    p.setPen(kit::textColor(kit::TextColor::Normal, t));
    p.drawText(QRect(left, top, nameWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(name, Qt::ElideRight, width));
    p.setFont(hintFont);
    p.setPen(kit::textColor(kit::TextColor::Muted, t));
    // The argument hint shares the first line and gets what the name leaves. With 303 pixels of
    // width and a 100 pixel name it starts 106 pixels in and has 197; when nothing is left, it is
    // not drawn.
    if (command.argsHint && nameWidth + 6 < width) {
        p.drawText(QRect(left + nameWidth + 6, top, width - nameWidth - 6, nameMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            hintMetrics.elidedText(*command.argsHint, Qt::ElideRight, width - nameWidth - 6));
    }
    // Uses the caption font and muted pen set above, which is why they are set even for a command
    // without a hint.
    p.drawText(QRect(left, top + nameMetrics.height(), width, hintMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        hintMetrics.elidedText(command.description, Qt::ElideRight, width));
}

// -- Argument hint -------------------------------------------------------

ArgsHintBar::ArgsHintBar(config::ThemeManager &theme, QWidget *parent)
    : QFrame(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("composer.argsHint"));
    // QWidget::update has several overloads; qOverload<> picks the one without arguments.
    connect(&theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

// Changes only what is painted. Showing or hiding the bar is up to the anchor's next place().
void ArgsHintBar::setCommand(const std::optional<models::SlashCommand> &command)
{
    m_command = command;
    update();
}

// A fixed size, whatever the command: PopupAnchor resizes the bar to it, and a long hint is elided
// to fit.
QSize ArgsHintBar::sizeHint() const
{
    return { kSlashWidth, 40 };
}

void ArgsHintBar::paintEvent(QPaintEvent *)
{
    // Without a command not even the card is painted.
    if (!m_command)
        return;
    const auto &t = m_theme.current();
    QPainter p(this);
    paintCard(p, rect(), t);
    paintSlashBadge(p, QRectF(10, height() / 2.0 - 12, 24, 24), t, font());
    const QFont nameFont = kit::strongFontFor(kit::TextRole::Body, font());
    QFont hintFont = kit::fontFor(kit::TextRole::Body, font());
    hintFont.setItalic(true);
    const QString name = u'/' + m_command->command;
    const int left = 44;
    const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(name);
    p.setFont(nameFont);
    p.setPen(kit::textColor(kit::TextColor::Normal, t));
    p.drawText(QRect(left, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.setFont(hintFont);
    p.setPen(kit::textColor(kit::TextColor::Muted, t));
    const int hintLeft = left + nameWidth + 8;
    // The name is drawn in full and the hint takes the rest: in a 360 pixel bar an 80 pixel name
    // puts the hint at 132 with 360 - 132 - 10 = 218 pixels. A very long name would make this
    // negative, hence the lower bound of 0.
    const int hintWidth = std::max(0, width() - hintLeft - 10);
    p.drawText(QRect(hintLeft, 0, hintWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(hintFont).elidedText(m_command->argsHint.value_or(QString()), Qt::ElideRight, hintWidth));
}

} // namespace quenli::ui::messages
