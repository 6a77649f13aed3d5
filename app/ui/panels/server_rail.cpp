/*
 * Shows the server rail and turns clicks, context requests and drags into actions. serverRailFor
 * makes the model, and setModel matches icons to it by server id, keeping those of servers that
 * remain. The column reports positions only, so its rows and m_model.servers must stay in the same
 * order for an index to find the right server. The rail does not change its own model: a choice or
 * a new order shows once setModel is called with it.
 */
#include "ui/panels/server_rail.h"

#include "config/theme_manager.h"
#include "ui/kit/reorderable_column.h"
#include "ui/panels/server_icon.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::panels {

ServerRailModel serverRailFor(const ServerRailInputs &inputs)
{
    ServerRailModel model;
    // Home depends on the id alone: a selected id that matches no server leaves both home and all
    // tiles unselected.
    model.homeSelected = !inputs.selectedServerId.has_value();
    for (const models::Server &server : inputs.servers)
        model.servers.append({ server.id, server.name, server.iconUrl,
            inputs.selectedServerId && *inputs.selectedServerId == server.id });
    return model;
}

ServerRail::ServerRail(config::ThemeManager &theme, ServerRailActions actions,
    std::shared_ptr<const kit::PictureSource> pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_pictures(std::move(pictures))
{
    setObjectName(QStringLiteral("serverRail"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    m_home = new ServerIcon(theme, kit::NavGlyph::Home, this);
    m_home->setObjectName(QStringLiteral("railHome"));
    m_home->setToolTip(QStringLiteral("Home"));
    connect(m_home, &QAbstractButton::clicked, this, [this] {
        if (m_actions.chooseHome)
            m_actions.chooseHome();
    });
    column->addWidget(m_home);

    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("railDivider"));
    divider->setFixedHeight(13);
    column->addWidget(divider);

    m_column = new kit::ReorderableColumn(this);
    m_column->setObjectName(QStringLiteral("railServers"));
    m_column->setMargins(4, 8);
    // Made without a parent, since it goes to the column as its footer and not into the rail's own
    // layout.
    m_add = new ServerIcon(theme, kit::NavGlyph::Plus, nullptr);
    m_add->setObjectName(QStringLiteral("railAdd"));
    m_add->setToolTip(QStringLiteral("Add a Server"));
    // The tile is centred in the button, so its right edge is at half the sum of both widths. A 64
    // × 54 button with a tile of 44 gives (54, 5).
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // The menu opens at the add button's top right corner.
        const QPoint corner = m_add->mapToGlobal(
            QPoint((m_add->width() + ServerIcon::kTile) / 2, (m_add->height() - ServerIcon::kTile) / 2));
        if (m_actions.openAddMenu)
            m_actions.openAddMenu(corner);
    });
    m_column->setFooter(m_add);
    column->addWidget(m_column, 1);

    connect(m_column, &kit::ReorderableColumn::tapped, this, [this](int index) {
        // An index past the end of the current model is dropped, as is any click without an action
        // set.
        if (m_actions.chooseServer && index < m_model.servers.size())
            m_actions.chooseServer(m_model.servers.at(index).id);
    });
    connect(m_column, &kit::ReorderableColumn::contextRequested, this, [this](int index, QPoint at) {
        if (m_actions.openServerMenu && index < m_model.servers.size())
            m_actions.openServerMenu(m_model.servers.at(index).id, at);
    });
    connect(m_column, &kit::ReorderableColumn::reordered, this, &ServerRail::onReordered);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // Matches the default model, where home is selected; setModel returns early for an equal model
    // and would not set this.
    m_home->setSelected(true);
}

void ServerRail::setModel(ServerRailModel model)
{
    if (model == m_model)
        return;
    m_model = std::move(model);
    m_home->setSelected(m_model.homeSelected);
    QHash<QString, ServerIcon *> kept;
    QList<QWidget *> rows;
    for (const ServerTile &tile : std::as_const(m_model.servers)) {
        // Taking each icon out of m_icons leaves there just those whose servers are gone.
        ServerIcon *icon = m_icons.take(tile.id);
        if (!icon) {
            icon = new ServerIcon(m_theme, m_pictures);
            icon->setObjectName(QStringLiteral("serverIcon:") + tile.id);
        }
        // Kept icons are updated too, as a name, picture or selection may have changed under the
        // same id.
        icon->setServer(tile.name, tile.iconPath);
        icon->setSelected(tile.selected);
        kept.insert(tile.id, icon);
        rows.append(icon);
    }
    // The column gets its new rows before the leftover icons are deleted, so it is not handed the
    // change with dead widgets among its old rows.
    m_column->setRows(rows);
    qDeleteAll(m_icons);
    m_icons = std::move(kept);
}

void ServerRail::onReordered(int oldIndex, int newIndex)
{
    // The column counts the new slot before the removal; the holder after it.
    if (m_actions.reorder)
        m_actions.reorder(oldIndex, newIndex > oldIndex ? newIndex - 1 : newIndex);
}

void ServerRail::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.fillRect(rect(), theme.extension.titleBarBackground);
    // The middle of the 13-high divider: 8 of top margin, 54 for the home row and 6 more give 68.
    // The divider widget only keeps the space, so changes to the margin or its height must be
    // repeated here.
    const int y = 8 + ServerIcon::kRowHeight + 6;
    p.fillRect(QRect(12, y, width() - 24, 1), config::withOpacity(theme.extension.mutedForeground, 0.3));
}

} // namespace quenli::ui::panels
