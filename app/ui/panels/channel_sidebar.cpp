/*
 * Shows one of three views under a title row: the home sidebar, a spinner while loading, or the
 * column of categories and channels. A new model arrives through setModel, which reuses row
 * widgets by key and keeps the column in the order of the model's items. Gestures come back from
 * the column as indices into those items and are turned into calls of the supplied actions; a
 * gesture whose action is unset does nothing. The sidebar doesn't change its model in response to
 * a gesture.
 */
#include "ui/panels/channel_sidebar.h"

#include "config/theme_manager.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/category_header.h"
#include "ui/panels/channel_item.h"
#include "ui/panels/home_sidebar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

/// The sidebar's title row; a secondary click or a long press asks for its menu.
class SidebarHeader final : public QWidget {
public:
    // `menu` is called without a test, so it must hold a function; the sidebar passes a lambda
    // that does its own checks.
    SidebarHeader(config::ThemeManager &theme, std::function<void(QPoint)> menu, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
        , m_menu(std::move(menu))
    {
        setObjectName(QStringLiteral("channelSidebar.header"));
        setFixedHeight(ChannelSidebar::kHeaderHeight);
        m_longPress.setSingleShot(true);
        m_longPress.setInterval(500);
        // The menu opens where the press began, even if the pointer has since drifted within the
        // tolerance.
        connect(&m_longPress, &QTimer::timeout, this, [this] { m_menu(m_pressAt); });
    }

    void setTitle(const QString &title)
    {
        m_title = title;
        setToolTip(kit::plainToolTip(title));
        update();
    }
    const QString &title() const { return m_title; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Recorded for every button before anything else, as the menu, the timer and the drift
        // test all read it.
        m_pressAt = event->globalPosition().toPoint();
        if (event->button() == Qt::RightButton)
            m_menu(m_pressAt);
        else if (event->button() == Qt::LeftButton)
            m_longPress.start();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A drift of 5 across and 3 down still counts as holding still; 5 and 4 ends the long
        // press.
        if ((event->globalPosition().toPoint() - m_pressAt).manhattanLength() > 8)
            m_longPress.stop();
    }
    // A release before the 500 ms have passed cancels the menu; after the timer has fired,
    // stopping it has no effect.
    void mouseReleaseEvent(QMouseEvent *) override { m_longPress.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setPen(config::withOpacity(theme.extension.borderBase, 0.15));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(theme.onSurface);
        const QRect text = rect().adjusted(16, 0, -16, 0);
        p.drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(m_title, Qt::ElideRight, text.width()));
    }

private:
    config::ThemeManager &m_theme;
    std::function<void(QPoint)> m_menu;
    QString m_title;
    QTimer m_longPress;
    QPoint m_pressAt;
};

} // namespace

ChannelSidebar::ChannelSidebar(config::ThemeManager &theme, ChannelSidebarActions actions, HomeSidebar *home,
    kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_header(new SidebarHeader(
          theme,
          [this](QPoint at) {
              // The model is read at the moment of the gesture, so the header has no server menu
              // while the home view is showing.
              if (!m_model.home && m_actions.openServerMenu)
                  m_actions.openServerMenu(at);
          },
          this))
    , m_spinner(new kit::Spinner(theme, this))
    , m_column(new kit::ReorderableColumn(this))
    , m_home(home)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("channelSidebar"));
    m_spinner->setObjectName(QStringLiteral("channelSidebar.loading"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_spinner, 1);
    m_column->setObjectName(QStringLiteral("channelSidebar.channels"));
    m_column->setMargins(8, 8);
    // Only channels can be dragged, and only with the right to manage them. The index is checked
    // against the items because the column asks by row number.
    m_column->setCanDrag([this](int index) {
        return m_model.manageChannels && index < m_model.items.size() && !m_model.items.at(index).isHeader;
    });
    column->addWidget(m_column, 1);
    // The home sidebar is created elsewhere but becomes a child here, so it is destroyed with this
    // widget.
    m_home->setParent(this);
    column->addWidget(m_home, 1);
    // The list's empty space has a menu of its own.
    m_column->viewport()->installEventFilter(this);
    m_column->widget()->installEventFilter(this);
    connect(m_column, &kit::ReorderableColumn::tapped, this, &ChannelSidebar::onTapped);
    connect(m_column, &kit::ReorderableColumn::contextRequested, this, &ChannelSidebar::onContext);
    // The action gets the items in their order before the drop, together with both indices.
    // m_model is left as it is.
    connect(m_column, &kit::ReorderableColumn::reordered, this, [this](int from, int to) {
        if (m_actions.drop)
            m_actions.drop(m_model.items, from, to);
    });
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    m_spinner->hide();
    m_column->hide();
    // setModel returns early for a model equal to the default one, so the initial title has to be
    // set here.
    static_cast<SidebarHeader *>(m_header)->setTitle(m_model.title);
}

void ChannelSidebar::setUserPanel(QWidget *panel)
{
    panel->setParent(this);
    // Added at the end of the layout without a stretch, which places it below whichever view is
    // visible.
    layout()->addWidget(panel);
}

ChannelItem *ChannelSidebar::channelItem(const QString &channelId) const
{
    // The prefix must agree with SidebarItem::key(), under which setModel files the rows. It also
    // justifies the cast, since channels and categories have separate prefixes. An unknown id
    // gives null.
    return static_cast<ChannelItem *>(m_rows.value(QStringLiteral("ch-") + channelId));
}

CategoryHeader *ChannelSidebar::categoryHeader(const QString &categoryId) const
{
    return static_cast<CategoryHeader *>(m_rows.value(QStringLiteral("cat-") + categoryId));
}

// Rows that are still in the model keep their widgets, new ones are created, and those left over
// are deleted at the end.
void ChannelSidebar::setModel(const ChannelSidebarModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    static_cast<SidebarHeader *>(m_header)->setTitle(m_model.title);
    // Home comes before loading: a home model that is also loading shows neither spinner nor
    // column.
    m_home->setVisible(m_model.home);
    m_spinner->setVisible(!m_model.home && m_model.loading);
    m_column->setVisible(!m_model.home && !m_model.loading);

    QHash<QString, QWidget *> kept;
    QList<QWidget *> rows;
    for (const SidebarItem &item : std::as_const(m_model.items)) {
        const QString key = item.key();
        // Taking the row out of m_rows means that whatever is left there after the loop is no
        // longer in the model.
        QWidget *row = m_rows.take(key);
        if (item.isHeader) {
            auto *header = static_cast<CategoryHeader *>(row);
            if (!header) {
                header = new CategoryHeader(m_theme);
                header->setObjectName(QStringLiteral("categoryHeader:") + item.category.id);
                // Copied because the connection lasts as long as the header, while `item` refers
                // into a model that the next call replaces.
                const QString id = item.category.id;
                connect(header, &CategoryHeader::addChannelRequested, this, [this, id] {
                    if (m_actions.createChannel)
                        m_actions.createChannel(id);
                });
            }
            // Done for reused headers too, as the name, the collapsed state or the rights may have
            // changed under the same key.
            header->setCategory(item.category, item.collapsed, m_model.manageChannels);
            row = header;
        } else {
            auto *channel = static_cast<ChannelItem *>(row);
            if (!channel) {
                channel = new ChannelItem(m_theme, m_pictures);
                channel->setObjectName(QStringLiteral("channelRow:") + item.channel.channel.id);
            }
            channel->setModel(item.channel);
            row = channel;
        }
        kept.insert(key, row);
        rows.append(row);
    }
    // The column gets its new list while the dropped rows still exist; deleting them first would
    // leave it with pointers to destroyed widgets.
    m_column->setRows(rows);
    qDeleteAll(m_rows);
    m_rows = std::move(kept);
}

void ChannelSidebar::onTapped(int index)
{
    if (index < 0 || index >= m_model.items.size())
        return;
    const SidebarItem &item = m_model.items.at(index);
    if (item.isHeader) {
        if (m_actions.toggleCategory)
            m_actions.toggleCategory(item.category.id);
        return;
    }
    const ChannelRowModel &row = item.channel;
    // The first tap on a voice channel joins it; once joined, a tap opens it as it does a text
    // channel.
    if (row.channel.type == models::ChannelType::Voice && !row.joined) {
        if (m_actions.joinVoice)
            m_actions.joinVoice(row.channel);
        return;
    }
    if (m_actions.openChannel)
        m_actions.openChannel(row.channel);
}

void ChannelSidebar::onContext(int index, QPoint at)
{
    if (index < 0 || index >= m_model.items.size())
        return;
    const SidebarItem &item = m_model.items.at(index);
    if (item.isHeader) {
        if (m_actions.openCategoryMenu)
            m_actions.openCategoryMenu(item.category, at);
        return;
    }
    // participantAt() expects the row's own coordinates, while `at` is global and is passed on to
    // the menus unchanged.
    if (ChannelItem *row = channelItem(item.channel.channel.id)) {
        // A participant's line has its own menu; the own line has none.
        if (const auto participant = row->participantAt(row->mapFromGlobal(at))) {
            if (!participant->own && m_actions.openParticipantMenu)
                m_actions.openParticipantMenu(*participant, at);
            // A hit on a participant's line ends here even if no menu opened, so the channel's
            // menu doesn't appear in its place.
            return;
        }
    }
    if (m_actions.openChannelMenu)
        m_actions.openChannelMenu(item.channel.channel, at);
}

bool ChannelSidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && (watched == m_column->viewport() || watched == m_column->widget())) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            if (m_actions.openListMenu)
                m_actions.openListMenu(mouse->globalPosition().toPoint());
            // The right press is consumed whether or not a list menu is set; other buttons go on
            // to the column as usual.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChannelSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.current().extension.panelBackground);
}

} // namespace quenli::ui::panels
