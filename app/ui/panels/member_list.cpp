/*
 * Shows a server's members under their headings and turns mouse input on them into the caller's
 * open and menu actions. setModel hands finished rows to the item model, and the delegate reads
 * them back from there to size and paint them. The list's viewport is watched by an event filter:
 * a left click opens a member, while a right click or a half-second hold asks for the menu.
 * m_pressAt and m_longPressed carry a press over to the timer and to its release, so that a hold
 * does not also count as a click.
 */
#include "ui/panels/member_list.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/bot_badge.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

constexpr double kAvatarRadius = 16;
constexpr double kFaded = 0.4;

// Relies on the index coming straight from a MemberListItems. Putting a proxy model between the
// list and its items would make this cast invalid.
const MemberRow &rowAt(const QModelIndex &index)
{
    return static_cast<const MemberListItems *>(index.model())->row(index.row());
}

void paintHeading(QPainter &p, const QRect &rect, const MemberRow &row, const QFont &base, const config::Theme &theme)
{
    QFont f = base;
    if (row.kind == MemberRow::Kind::Heading) {
        f.setPixelSize(13);
        f.setWeight(QFont::Bold);
    } else {
        f.setPixelSize(10);
        f.setWeight(QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    }
    p.setFont(f);
    p.setPen(row.color.value_or(theme.extension.mutedForeground));
    // The text stands at the bottom, 6 pixels above the edge, so the additional height of a
    // section with gapAbove turns into space over it.
    const QRect text = rect.adjusted(16, 0, -8, -6);
    p.drawText(
        text, Qt::AlignBottom | Qt::AlignLeft, QFontMetrics(f).elidedText(row.text, Qt::ElideRight, text.width()));
}

} // namespace

MemberRowDelegate::MemberRowDelegate(config::ThemeManager &theme, kit::AvatarPictures *pictures, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_theme(theme)
    , m_pictures(pictures)
{
}

void MemberRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const config::Theme &theme = m_theme.current();
    const MemberRow &row = rowAt(index);
    QPainter &p = *painter;
    // The view uses one painter for its rows, so font, pen and opacity must be put back on both
    // ways out.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (row.kind != MemberRow::Kind::Member) {
        paintHeading(p, option.rect, row, option.font, theme);
        p.restore();
        return;
    }
    const QRect inner = option.rect.adjusted(8, 1, -8, -1);
    if (option.state.testFlag(QStyle::State_MouseOver)) {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(theme.extension.accent, 0.10));
        p.drawRoundedRect(QRectF(inner), 6, 6);
    }
    const double side = kAvatarRadius * 2;
    // A member row of 44 pixels leaves 42 inside, so the 32-pixel avatar starts 5 below the inner
    // top.
    const QRectF circle(inner.left() + 8, inner.top() + (inner.height() - side) / 2, side, side);
    QImage picture;
    // The image stays null without a path or a picture source, and paintAvatar is called with it
    // all the same. When a picture becomes ready later, the viewport is repainted and this lookup
    // runs again.
    if (m_pictures && row.avatar.path && !row.avatar.path->isEmpty())
        picture = m_pictures->picture(*row.avatar.path, kAvatarRadius);
    // The painter's opacity fades the avatar alone and is reset right after it. The name gets its
    // fading through the pen colour instead.
    p.setOpacity(row.dimmed ? kFaded : 1.0);
    p.setFont(option.font);
    kit::paintAvatar(p, circle, row.avatar, theme, picture);
    p.setOpacity(1.0);

    QFont f = kit::fontFor(kit::TextRole::Subtitle, option.font);
    f.setWeight(row.strong ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    const QColor ink = row.color.value_or(theme.onSurface);
    p.setPen(row.dimmed ? config::withOpacity(ink, kFaded) : ink);
    const int x = int(circle.right()) + 10;
    const QSize badge = row.bot ? kit::botBadgeSize(option.font) : QSize();
    // The tag's space is set aside before the name is shortened. In a row 240 wide starting at 0,
    // the name begins at 58 and has 165 pixels, or 131 beside a tag 30 wide. A very narrow panel
    // gives 0, not a negative width.
    const int room = std::max(0, inner.right() - 8 - x - (row.bot ? badge.width() + 4 : 0));
    const QString shown = p.fontMetrics().elidedText(row.text, Qt::ElideRight, room);
    p.drawText(QRect(x, inner.top(), room, inner.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (row.bot) {
        // Measured on the shortened text, so the tag follows what is really drawn. The painter
        // must still hold the name's font here.
        const int after = x + p.fontMetrics().horizontalAdvance(shown) + 4;
        kit::paintBotBadge(p, QPointF(after, inner.top() + (inner.height() - badge.height()) / 2.0), option.font);
    }
    p.restore();
}

QSize MemberRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return { option.rect.width(), rowAt(index).height() };
}

MemberList::MemberList(
    config::ThemeManager &theme, MemberListActions actions, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_items(new MemberListItems(
          [](const MemberRow &row, int role) -> QVariant {
              // The delegate paints from the row itself; this text serves the view's other
              // readers, such as screen readers.
              if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                  return row.text;
              return {};
          },
          this))
    , m_list(new QListView(this))
    , m_spinner(new kit::Spinner(theme, this))
{
    setObjectName(QStringLiteral("serverPanel"));
    m_list->setObjectName(QStringLiteral("serverPanel.members"));
    m_spinner->setObjectName(QStringLiteral("serverPanel.membersLoading"));
    m_list->setModel(m_items);
    // Parented to the list because setItemDelegate does not take ownership.
    m_list->setItemDelegate(new MemberRowDelegate(theme, pictures, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Moves must arrive without a pressed button for the pointer shape to follow the members; the
    // hover attribute below lets the row under the mouse repaint.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    QPalette clear = m_list->palette();
    // Lets the background filled in paintEvent show through the list.
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    // A scroll area receives its mouse events at the viewport, so a filter on the list itself
    // would miss them.
    m_list->viewport()->installEventFilter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 8);
    outer->addWidget(m_spinner, 1);
    outer->addWidget(m_list, 1);
    m_spinner->hide();
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(500);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // Looked up when the timer fires, not when the press began, since the rows may have been
        // replaced within the half second.
        const MemberRow *row = memberAt(m_pressAt);
        if (!row || !m_actions.menu)
            return;
        // Set before the action runs, so a release that arrives while the menu is open is already
        // ignored.
        m_longPressed = true;
        m_actions.menu(*row, m_list->viewport()->mapToGlobal(m_pressAt));
    });
    // Colours are read during painting, so a repaint is enough and the rows stay as they are.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, [this] {
        update();
        m_list->viewport()->update();
    });
    if (pictures)
        connect(pictures, &kit::AvatarPictures::pictureReady, m_list->viewport(), qOverload<>(&QWidget::update));
}

void MemberList::setModel(const MemberListModel &model)
{
    // An equal model leaves the rows untouched and spares the view an update.
    if (model == m_model)
        return;
    m_model = model;
    m_spinner->setVisible(model.loading);
    m_list->setVisible(!model.loading);
    m_items->setRows(model.rows);
}

QRect MemberList::rowRect(const QString &id) const
{
    const int at = m_items->indexOf(id);
    return at < 0 ? QRect() : m_list->visualRect(m_items->index(at));
}

// Headings and empty space give null. The pointer reaches into the model's rows, so use it at once
// and do not keep it across setModel.
const MemberRow *MemberList::memberAt(QPoint viewportPos) const
{
    const QModelIndex index = m_list->indexAt(viewportPos);
    if (!index.isValid())
        return nullptr;
    const MemberRow &row = m_items->row(index.row());
    return row.kind == MemberRow::Kind::Member ? &row : nullptr;
}

bool MemberList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressAt = mouse->position().toPoint();
        m_longPressed = false;
        if (mouse->button() == Qt::RightButton) {
            if (const MemberRow *row = memberAt(m_pressAt); row && m_actions.menu)
                m_actions.menu(*row, mouse->globalPosition().toPoint());
            // A right press ends here, over empty space as well, and the list does not get to see
            // it.
            return true;
        }
        if (mouse->button() == Qt::LeftButton && memberAt(m_pressAt))
            m_longPress.start();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A hold tolerates a little movement: 4 across and 4 down make 8 and keep the timer, 5 and
        // 4 make 9 and stop it.
        if ((mouse->position().toPoint() - m_pressAt).manhattanLength() > 8)
            m_longPress.stop();
        m_list->viewport()->setCursor(memberAt(mouse->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_longPress.stop();
        if (mouse->button() != Qt::LeftButton || m_longPressed)
            break;
        const MemberRow *row = memberAt(mouse->position().toPoint());
        // Press and release must hit the same row. Comparing addresses works because both lookups
        // point into the same model, so pressing one member and letting go over another opens
        // nothing.
        if (row && memberAt(m_pressAt) == row && m_actions.open)
            m_actions.open(*row);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MemberList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.current().extension.panelBackground);
}

} // namespace quenli::ui::panels
