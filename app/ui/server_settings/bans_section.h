#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
class Spinner;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::server_settings {

/// One banned user.
struct BanRowModel {
    QString userId;
    /// Display name, else username, else "Unknown".
    QString name;
    std::optional<QString> avatarPath;
    /// Empty when none was given.
    QString reason;
    bool operator==(const BanRowModel &) const = default;
};

struct BansModel {
    bool loaded = false;
    QList<BanRowModel> rows;
    bool operator==(const BansModel &) const = default;
};

/// The ban rows as the holder keeps them, in its order.
BansModel bansFor(bool loaded, const QList<QJsonObject> &banRows);

struct BansActions {
    std::function<void(const BanRowModel &ban)> unban;
};

/// The users banned from the selected server: a spinner until the list is
/// loaded, then "No banned users." or a row per ban with "Unban".
class BansSection final : public QWidget {
    Q_OBJECT
public:
    BansSection(
        config::ThemeManager &theme, kit::AvatarPictures *pictures, BansActions actions, QWidget *parent = nullptr);

    void setActions(BansActions actions) { m_actions = std::move(actions); }
    void setModel(const BansModel &model);
    const BansModel &model() const { return m_model; }

private:
    config::ThemeManager &m_theme;
    kit::AvatarPictures *m_pictures;
    BansActions m_actions;
    BansModel m_model;
    bool m_applied = false;
    kit::Spinner *m_spinner;
    kit::TextLabel *m_empty;
    QVBoxLayout *m_rows;
    QList<QWidget *> m_tiles;
};

} // namespace quenli::ui::server_settings
