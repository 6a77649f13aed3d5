/*
 * Presents the name and icon settings as tappable rows. The constructor wires each row's click to
 * one of the owner's callbacks, and setModel pushes the current data into subtitles and decides
 * whether the removal row shows. Nothing is edited here; a new state arrives only through
 * setModel.
 */
#include "ui/server_settings/overview_section.h"

#include "ui/kit/settings_rows.h"

#include <QVBoxLayout>

namespace quenli::ui::server_settings {

OverviewSection::OverviewSection(config::ThemeManager &theme, OverviewActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_name(new kit::TapRow(theme, kit::NavGlyph::Edit, QStringLiteral("Server Name"), this))
    , m_icon(new kit::TapRow(theme, kit::NavGlyph::Image, QStringLiteral("Server Icon"), this))
    , m_remove(new kit::TapRow(theme, kit::NavGlyph::HideImage, QStringLiteral("Remove Icon"), this))
{
    m_name->setObjectName(QStringLiteral("overview.name"));
    m_icon->setObjectName(QStringLiteral("overview.icon"));
    m_remove->setObjectName(QStringLiteral("overview.removeIcon"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    for (kit::TapRow *row : { m_name, m_icon, m_remove })
        column->addWidget(row);
    column->addStretch(1);
    // An empty callback makes the click do nothing. The slots read m_actions through this at click
    // time, so setActions takes effect without reconnecting.
    auto run = [](const std::function<void()> &action) {
        if (action)
            action();
    };
    connect(m_name, &QAbstractButton::clicked, this, [this, run] { run(m_actions.rename); });
    connect(m_icon, &QAbstractButton::clicked, this, [this, run] { run(m_actions.changeIcon); });
    connect(m_remove, &QAbstractButton::clicked, this, [this, run] { run(m_actions.removeIcon); });
    // Goes through the same path as later updates, so subtitles and row visibility are settled
    // before the first model arrives.
    setModel({});
}

void OverviewSection::setModel(const OverviewModel &model)
{
    m_model = model;
    m_name->setSubtitle(model.name);
    m_icon->setSubtitle(model.hasIcon ? QStringLiteral("Custom icon set") : QStringLiteral("No icon"));
    m_remove->setVisible(model.hasIcon);
}

} // namespace quenli::ui::server_settings
