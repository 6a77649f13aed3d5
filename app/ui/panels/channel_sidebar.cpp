#include "ui/panels/channel_sidebar.h"

#include "config/theme_manager.h"
#include "ui/kit/row_list_view.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/home_sidebar.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::panels {

ChannelSidebarModel channelSidebarFor(const ChannelSidebarInputs &inputs)
{
    ChannelSidebarModel model;
    model.home = inputs.home;
    if (inputs.home)
        return model;
    model.title = inputs.serverName;
    auto addRows = [&](const std::optional<QString> &categoryId) {
        for (const models::Channel &channel : inputs.channels) {
            if (channel.categoryId != categoryId)
                continue;
            const bool voice = channel.type == models::ChannelType::Voice;
            kit::ListRow row;
            row.id = channel.id;
            row.glyph = voice ? QStringLiteral("\u266A") : QStringLiteral("#");
            row.text = channel.name;
            row.unread = !voice && inputs.unread.contains(channel.id);
            row.selected = inputs.selectedChannelId == channel.id;
            model.rows.append(row);
        }
    };
    addRows(std::nullopt);
    QSet<QString> listed;
    for (const models::ChannelCategory &category : inputs.categories) {
        listed.insert(category.id);
        const bool any = std::any_of(inputs.channels.cbegin(), inputs.channels.cend(),
            [&](const models::Channel &channel) { return channel.categoryId == category.id; });
        if (!any)
            continue;
        model.rows.append(
            kit::ListRow::section(QStringLiteral("category:") + category.id, category.name.toUpper(), 33));
        addRows(category.id);
    }
    // A channel whose category is not listed (yet) still shows.
    for (const models::Channel &channel : inputs.channels) {
        if (channel.categoryId && !listed.contains(*channel.categoryId)) {
            listed.insert(*channel.categoryId);
            addRows(channel.categoryId);
        }
    }
    return model;
}

ChannelSidebar::ChannelSidebar(
    config::ThemeManager &theme, ChannelSidebarActions actions, HomeSidebar *home, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_channels(new QWidget(this))
    , m_title(new kit::TextLabel(theme, kit::TextRole::PanelTitle, {}, m_channels))
    , m_list(new kit::RowListView(theme, m_channels))
    , m_home(home)
{
    setObjectName(QStringLiteral("channelSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *column = new QVBoxLayout(m_channels);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title->setObjectName(QStringLiteral("channelSidebar.title"));
    m_title->setFixedHeight(48);
    m_title->setContentsMargins(16, 0, 8, 0);
    column->addWidget(m_title);
    m_list->setObjectName(QStringLiteral("channelSidebar.channels"));
    m_list->setSpacing(0);
    m_list->setContentsMargins(0, 4, 0, 8);
    column->addWidget(m_list, 1);
    outer->addWidget(m_channels);
    m_home->setParent(this);
    outer->addWidget(m_home);
    connect(m_list, &kit::RowListView::rowClicked, this, &ChannelSidebar::chooseChannel);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void ChannelSidebar::setModel(const ChannelSidebarModel &model)
{
    m_home->setVisible(model.home);
    m_channels->setVisible(!model.home);
    m_title->setText(model.title);
    m_list->rows().setRows(model.rows);
}

void ChannelSidebar::chooseChannel(const QString &channelId)
{
    if (m_actions.chooseChannel)
        m_actions.chooseChannel(channelId);
}

void ChannelSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &ext = m_theme.current().extension;
    p.fillRect(rect(), ext.panelBackground);
    if (m_channels->isVisible()) {
        p.setPen(config::withOpacity(ext.borderBase, 0.2));
        p.drawLine(QPointF(0, 47.5), QPointF(width(), 47.5));
    }
}

} // namespace quenli::ui::panels
