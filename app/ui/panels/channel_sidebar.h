#pragma once

#include "ui/panels/channel_sidebar_model.h"

#include <QHash>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
class ReorderableColumn;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

class CategoryHeader;
class ChannelItem;
class HomeSidebar;

/// What the sidebar asks for; positions are global.
struct ChannelSidebarActions {
    std::function<void(const QString &categoryId)> toggleCategory;
    /// A text channel, or the voice channel the user is in.
    std::function<void(const models::Channel &channel)> openChannel;
    /// A voice channel the user is not in.
    std::function<void(const models::Channel &channel)> joinVoice;
    /// The entry at `from` of `items` dropped at `to`, counted before its removal.
    std::function<void(const QList<SidebarItem> &items, int from, int to)> drop;
    /// In the category, or none for no category.
    std::function<void(const std::optional<QString> &categoryId)> createChannel;
    std::function<void(QPoint at)> openServerMenu;
    std::function<void(QPoint at)> openListMenu;
    std::function<void(const models::ChannelCategory &category, QPoint at)> openCategoryMenu;
    std::function<void(const models::Channel &channel, QPoint at)> openChannelMenu;
    /// Another participant's line under a voice channel.
    std::function<void(const VoiceParticipantRow &participant, QPoint at)> openParticipantMenu;
};

/// The column beside the server rail: a header naming the selected server
/// (its menu on a secondary click or a long press) above the server's
/// channel list, with category headers that collapse and channel rows that
/// users with Manage Channels drag to a new place and category. With no
/// server selected the header reads "Home" over the home sidebar. The
/// own-user panel stands at the foot.
class ChannelSidebar final : public QWidget {
    Q_OBJECT
public:
    ChannelSidebar(config::ThemeManager &theme, ChannelSidebarActions actions, HomeSidebar *home,
        kit::AvatarPictures *pictures = nullptr, QWidget *parent = nullptr);

    static constexpr int kHeaderHeight = 48;

    void setModel(const ChannelSidebarModel &model);
    const ChannelSidebarModel &model() const { return m_model; }
    HomeSidebar *home() const { return m_home; }
    /// Places the own-user panel at the foot; the sidebar takes ownership.
    void setUserPanel(QWidget *panel);
    kit::ReorderableColumn *column() const { return m_column; }
    QWidget *header() const { return m_header; }
    ChannelItem *channelItem(const QString &channelId) const;
    CategoryHeader *categoryHeader(const QString &categoryId) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onTapped(int index);
    void onContext(int index, QPoint at);

    config::ThemeManager &m_theme;
    ChannelSidebarActions m_actions;
    ChannelSidebarModel m_model;
    QWidget *m_header;
    QWidget *m_spinner;
    kit::ReorderableColumn *m_column;
    HomeSidebar *m_home;
    kit::AvatarPictures *m_pictures;
    /// The row widgets by entry key.
    QHash<QString, QWidget *> m_rows;
};

} // namespace quenli::ui::panels
