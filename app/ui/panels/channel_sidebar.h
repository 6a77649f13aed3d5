#pragma once

#include "models/channel.h"
#include "ui/kit/list_row.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class RowListView;
}

namespace quenli::ui::panels {

class HomeSidebar;

struct ChannelSidebarInputs {
    /// No server selected: the home sidebar stands instead.
    bool home = true;
    QString serverName;
    /// The visible channels, in the server's order.
    QList<models::Channel> channels;
    QList<models::ChannelCategory> categories;
    QSet<QString> unread;
    std::optional<QString> selectedChannelId;
};

/// The channels under their categories: uncategorised first, then each
/// listed category with channels, then channels of unlisted categories.
struct ChannelSidebarModel {
    bool home = true;
    QString title;
    QList<kit::ListRow> rows;
    bool operator==(const ChannelSidebarModel &) const = default;
};

ChannelSidebarModel channelSidebarFor(const ChannelSidebarInputs &inputs);

struct ChannelSidebarActions {
    std::function<void(const QString &channelId)> chooseChannel;
};

/// The left sidebar: the selected server's visible channels under their
/// categories, or, with no server selected, the home sidebar.
class ChannelSidebar final : public QWidget {
    Q_OBJECT
public:
    ChannelSidebar(
        config::ThemeManager &theme, ChannelSidebarActions actions, HomeSidebar *home, QWidget *parent = nullptr);

    void setModel(const ChannelSidebarModel &model);
    void chooseChannel(const QString &channelId);
    HomeSidebar *home() const { return m_home; }
    kit::RowListView *channels() const { return m_list; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    ChannelSidebarActions m_actions;
    QWidget *m_channels;
    QLabel *m_title;
    kit::RowListView *m_list;
    HomeSidebar *m_home;
};

} // namespace quenli::ui::panels
