#include "ui/panels/channel_sidebar.h"

#include "config/theme_manager.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"
#include "ui/panels/home_sidebar.h"
#include "ui/panels/panel_row.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {
QLabel *sectionLabel(const QString &text, config::ThemeManager &theme, QWidget *parent)
{
    auto *label = new QLabel(text.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(16, 14, 8, 4);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.current().extension.mutedForeground);
    label->setPalette(palette);
    return label;
}
} // namespace

ChannelSidebar::ChannelSidebar(PanelDeps deps, std::function<void()> onNavigate, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_onNavigate(std::move(onNavigate))
{
    setObjectName(QStringLiteral("channelSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_channels = new QWidget(this);
    auto *channelsColumn = new QVBoxLayout(m_channels);
    channelsColumn->setContentsMargins(0, 0, 0, 0);
    channelsColumn->setSpacing(0);
    m_title = new QLabel(m_channels);
    m_title->setObjectName(QStringLiteral("channelSidebar.title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFixedHeight(48);
    m_title->setContentsMargins(16, 0, 8, 0);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setPixelSize(15);
    m_title->setFont(titleFont);
    channelsColumn->addWidget(m_title);
    auto *scroll = new QScrollArea(m_channels);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 4, 0, 8);
    m_list->setSpacing(1);
    m_list->addStretch(1);
    scroll->setWidget(listHost);
    // The scroll area paints its content's background; the panel's own shows through.
    listHost->setAutoFillBackground(false);
    channelsColumn->addWidget(scroll, 1);
    outer->addWidget(m_channels);

    m_home = new HomeSidebar(deps, m_onNavigate, this);
    outer->addWidget(m_home);

    auto queue = [this](const auto &...) {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    state::watch(this, m_deps.servers.selectedServerProvider, queue);
    state::watch(this, m_deps.permissions.visibleChannelsProvider, queue);
    state::watch(this, m_deps.servers.categoriesProvider, queue);
    state::watch(this, m_deps.social.unreadChannelsProvider, queue);
    state::watch(this, m_deps.servers.selectedChannelIdProvider, [this](const auto &) { showSelection(); });
    connect(&m_deps.theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    rebuild();
}

void ChannelSidebar::chooseChannel(const QString &channelId)
{
    m_deps.servers.selectedChannelIdProvider.set(channelId);
    if (m_onNavigate)
        m_onNavigate();
}

void ChannelSidebar::rebuild()
{
    const bool home = !m_deps.servers.selectedServerIdProvider.read();
    m_home->setVisible(home);
    m_channels->setVisible(!home);
    m_rows.clear();
    while (m_list->count() > 1) {
        QLayoutItem *item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    if (home)
        return;
    const auto &server = m_deps.servers.selectedServerProvider.read();
    m_title->setText(server ? server->name : QString());
    const QList<models::Channel> &channels = m_deps.permissions.visibleChannelsProvider.read();
    const QSet<QString> &unread = m_deps.social.unreadChannelsProvider.read();
    QWidget *host = m_list->parentWidget();
    int at = 0;
    auto addRows = [&](const std::optional<QString> &categoryId) {
        for (const models::Channel &channel : channels) {
            if (channel.categoryId != categoryId)
                continue;
            const bool voice = channel.type == models::ChannelType::Voice;
            auto *row = new PanelRow(
                m_deps.theme, voice ? QStringLiteral("\u266A") : QStringLiteral("#"), channel.name, host);
            row->setObjectName(QStringLiteral("channelSidebar.channel.") + channel.id);
            row->setProperty("channelId", channel.id);
            row->setUnread(!voice && unread.contains(channel.id));
            connect(row, &QAbstractButton::clicked, this, [this, id = channel.id] { chooseChannel(id); });
            m_list->insertWidget(at++, row);
            m_rows.append(row);
        }
    };
    addRows(std::nullopt);
    // A channel whose category is not listed (yet) still shows, uncategorised rows first.
    QSet<QString> listed;
    for (const models::ChannelCategory &category : m_deps.servers.categoriesProvider.read()) {
        listed.insert(category.id);
        bool any = false;
        for (const models::Channel &channel : channels)
            any = any || channel.categoryId == category.id;
        if (!any)
            continue;
        m_list->insertWidget(at++, sectionLabel(category.name, m_deps.theme, host));
        addRows(category.id);
    }
    for (const models::Channel &channel : channels) {
        if (channel.categoryId && !listed.contains(*channel.categoryId)) {
            listed.insert(*channel.categoryId);
            addRows(channel.categoryId);
        }
    }
    showSelection();
}

void ChannelSidebar::showSelection()
{
    const auto &selected = m_deps.servers.selectedChannelIdProvider.read();
    for (PanelRow *row : std::as_const(m_rows))
        row->setSelected(selected && *selected == row->property("channelId").toString());
}

void ChannelSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &ext = m_deps.theme.current().extension;
    p.fillRect(rect(), ext.panelBackground);
    if (m_channels->isVisible()) {
        p.setPen(config::withOpacity(ext.borderBase, 0.2));
        p.drawLine(QPointF(0, 47.5), QPointF(width(), 47.5));
    }
}

} // namespace quenli::ui::panels
