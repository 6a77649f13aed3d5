#pragma once

#include "ui/server_settings/members_models.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Avatar;
class AvatarPictures;
class GlyphButton;
class TextLabel;
}

namespace quenli::ui::server_settings {

using RowAction = std::function<void(const MemberSettingsRow &row)>;

struct MembersSectionActions {
    RowAction manageRoles;
    RowAction kick;
    RowAction ban;
    RowAction transferOwnership;
};

/// The name, "(Owner)" and the role badges of a member's row, the badges
/// wrapping onto further lines.
class MemberSummary final : public QWidget {
    Q_OBJECT
public:
    explicit MemberSummary(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setRow(const MemberSettingsRow &row);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// The badges' boxes for a width, below the name line.
    QList<QRectF> badgeBoxes(int width) const;

    config::ThemeManager &m_theme;
    MemberSettingsRow m_row;
};

/// One member: avatar, summary and the actions the viewer may take.
class MemberSettingsTile final : public QWidget {
    Q_OBJECT
public:
    MemberSettingsTile(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);

    void setRow(const MemberSettingsRow &row);
    const MemberSettingsRow &row() const { return m_row; }

signals:
    void manageRolesRequested();
    void kickRequested();
    void banRequested();
    void transferRequested();

private:
    MemberSettingsRow m_row;
    kit::Avatar *m_avatar;
    MemberSummary *m_summary;
    kit::GlyphButton *m_roles;
    kit::GlyphButton *m_kick;
    kit::GlyphButton *m_ban;
    QAbstractButton *m_transfer;
};

/// "<n> members" over one row per member.
class MembersSection final : public QWidget {
    Q_OBJECT
public:
    MembersSection(config::ThemeManager &theme, kit::AvatarPictures *pictures, MembersSectionActions actions,
        QWidget *parent = nullptr);

    void setActions(MembersSectionActions actions) { m_actions = std::move(actions); }
    void setModel(const MembersSectionModel &model);
    const MembersSectionModel &model() const { return m_model; }
    /// The rows shown, top to bottom.
    QList<MemberSettingsTile *> tiles() const { return m_tiles; }

private:
    config::ThemeManager &m_theme;
    kit::AvatarPictures *m_pictures;
    MembersSectionActions m_actions;
    MembersSectionModel m_model;
    kit::TextLabel *m_count;
    QVBoxLayout *m_column;
    QList<MemberSettingsTile *> m_tiles;
};

} // namespace quenli::ui::server_settings
