/*
 * Shows the home view's side column: a "Friends" entry with a request badge above the list of
 * conversations, or a spinner while loading. setModel is the one way in for data; it switches
 * between spinner and body and reuses conversation rows by id. Clicks go out through
 * HomeSidebarActions, with list indexes translated to entries of the stored model. Selection also
 * comes from the model, so a click by itself doesn't change it.
 */
#include "ui/panels/home_sidebar.h"

#include "config/theme_manager.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/friend_item.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

/// The "Friends" row: the people icon, the label and the requests' badge.
class HomeNavItem final : public QAbstractButton {
public:
    // Checkable so that the checked state can carry the selection. WA_Hover makes Qt repaint the
    // item when the pointer enters or leaves, which the hover background in paintEvent relies on.
    HomeNavItem(config::ThemeManager &theme, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
    {
        setText(QStringLiteral("Friends"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(42);
        // update has several overloads, and qOverload<> picks the one without arguments.
        connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    }

    // The badge is painted by hand and so is invisible to assistive tools; the accessible
    // description carries the number for them. A count of zero clears both.
    void setBadge(int count)
    {
        m_badge = count;
        setAccessibleDescription(count > 0 ? QString::number(count) : QString());
        update();
    }

protected:
    // Paints from back to front: background, icon, badge, label. The badge comes before the label
    // because its width decides how much room the label has left.
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        const QColor muted = theme.extension.mutedForeground;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (isChecked() || underMouse()) {
            p.setPen(Qt::NoPen);
            // The selected background is stronger than the hovered one, and a selected row keeps
            // it while hovered.
            p.setBrush(config::withOpacity(muted, isChecked() ? 0.15 : 0.08));
            p.drawRoundedRect(row, 4, 4);
        }
        kit::paintNavGlyph(p, kit::NavGlyph::People, QRectF(row.left() + 12, row.center().y() - 10, 20, 20), muted);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(isChecked() ? theme.extension.accent : muted);
        // Right edge still free for content. At a width of 240 the row spans 8 to 232, so this is
        // 222; a badge of 20 takes 202 to 222 and the label then ends at 194.
        double right = row.right() - 10;
        if (m_badge > 0) {
            QFont small = font();
            small.setPixelSize(11);
            small.setWeight(QFont::Bold);
            const QString count = QString::number(m_badge);
            // Six pixels of padding on each side of the number, but at least 20 wide so that a
            // single digit doesn't give a narrow pill. Text 7 wide gives 20, text 14 wide gives
            // 26.
            const double w = std::max(20.0, QFontMetricsF(small).horizontalAdvance(count) + 12);
            const QRectF pill(right - w, row.center().y() - 9, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(theme.extension.accent);
            // The radius is half the height of 18, which makes the ends round.
            p.drawRoundedRect(pill, 9, 9);
            p.setFont(small);
            p.setPen(theme.surface);
            p.drawText(pill, Qt::AlignCenter, count);
            // The badge changed the font and pen, so the label's own are put back before it is
            // drawn.
            p.setFont(f);
            p.setPen(isChecked() ? theme.extension.accent : muted);
            right = pill.left() - 8;
        }
        // The icon starts at 12 and is 20 wide, which leaves a gap of 12 before the label.
        const double left = row.left() + 44;
        p.drawText(QRectF(left, row.top(), right - left, row.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    config::ThemeManager &m_theme;
    int m_badge = 0;
};

} // namespace

HomeSidebar::HomeSidebar(
    config::ThemeManager &theme, HomeSidebarActions actions, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_pictures(pictures)
    , m_body(new QWidget(this))
    , m_friends(new HomeNavItem(theme, m_body))
    , m_spinner(new kit::Spinner(theme, this))
    , m_column(new kit::ReorderableColumn(m_body))
    , m_empty(new kit::TextLabel(theme, kit::TextRole::Body, QStringLiteral("No conversations yet"), m_body))
{
    setObjectName(QStringLiteral("homeSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_spinner->setObjectName(QStringLiteral("homeSidebar.loading"));
    outer->addWidget(m_spinner, 1);
    outer->addWidget(m_body, 1);

    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    m_friends->setObjectName(QStringLiteral("homeSidebar.friends"));
    connect(m_friends, &QAbstractButton::clicked, this, [this] {
        // The row shows the home page's state, not its own clicks.
        m_friends->setChecked(m_model.friendsSelected);
        if (m_actions.openFriends)
            m_actions.openFriends();
    });
    column->addWidget(m_friends);

    auto *heading = new kit::TextLabel(theme, kit::TextRole::Section, QStringLiteral("DIRECT MESSAGES"), m_body);
    heading->setObjectName(QStringLiteral("homeSidebar.heading"));
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::Bold);
    // Set on the heading's own font after the text role, to add weight and spacing without
    // changing the role for other labels.
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    heading->setFont(headingFont);
    heading->setContentsMargins(16, 16, 8, 4);
    column->addWidget(heading);

    m_empty->setObjectName(QStringLiteral("homeSidebar.empty"));
    m_empty->setColor(kit::TextColor::Muted);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(8, 16, 8, 0);
    column->addWidget(m_empty, 1);

    m_column->setObjectName(QStringLiteral("homeSidebar.conversations"));
    // Refuses a drag for every index, so the reorderable column serves here as a plain list with
    // taps and context requests.
    m_column->setCanDrag([](int) { return false; });
    m_column->setMargins(0, 8);
    column->addWidget(m_column, 1);
    // The column's indexes match m_model.conversations because setModel hands over the rows in
    // that order. The range check ignores an index that has no entry.
    connect(m_column, &kit::ReorderableColumn::tapped, this, [this](int index) {
        if (index >= 0 && index < m_model.conversations.size() && m_actions.openConversation)
            m_actions.openConversation(m_model.conversations.at(index));
    });
    connect(m_column, &kit::ReorderableColumn::contextRequested, this, [this](int index, QPoint at) {
        if (index >= 0 && index < m_model.conversations.size() && m_actions.openMenu)
            m_actions.openMenu(m_model.conversations.at(index), at);
    });
    // Both stay hidden until setModel applies a model in the Loading or Ready state.
    m_spinner->hide();
    m_body->hide();
}

// Applies a changed model and returns at once for an equal one. Rows are matched by conversation
// id and not by position, so a conversation that moves in the list keeps its widget.
void HomeSidebar::setModel(const HomeSidebarModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    m_spinner->setVisible(m_model.state == HomeSidebarModel::State::Loading);
    m_body->setVisible(m_model.state == HomeSidebarModel::State::Ready);
    m_friends->setChecked(m_model.friendsSelected);
    static_cast<HomeNavItem *>(m_friends)->setBadge(m_model.requestCount);
    // Exactly one of the text and the column is left visible, and it takes the remaining height as
    // both have the same stretch.
    m_empty->setVisible(m_model.showEmpty);
    m_column->setVisible(!m_model.showEmpty);

    QHash<QString, FriendItem *> kept;
    QList<QWidget *> rows;
    for (const FriendItemModel &item : std::as_const(m_model.conversations)) {
        // take removes the row from m_rows, so after the loop m_rows holds just the rows no longer
        // wanted. With rows a and b and a new list of b and c, b is reused, c is created and a is
        // left over.
        FriendItem *row = m_rows.take(item.id);
        if (!row) {
            row = new FriendItem(m_theme, m_pictures);
            row->setObjectName(QStringLiteral("friendItem:") + item.id);
        }
        row->setModel(item);
        kept.insert(item.id, row);
        rows.append(row);
    }
    qDeleteAll(m_rows);
    // qDeleteAll leaves the deleted pointers in the hash, so it has to be replaced before the next
    // lookup.
    m_rows = kept;
    m_column->setRows(rows);
}

} // namespace quenli::ui::panels
