#pragma once

#include "ui/server_settings/override_models.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QScrollArea;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class DialogButton;
class TextLabel;
}

namespace quenli::ui::server_settings {

/// One role to choose: a 10-pixel dot in its colour (muted without one) and its name.
class RoleChip final : public QAbstractButton {
    Q_OBJECT
public:
    RoleChip(config::ThemeManager &theme, RoleChipModel model, QWidget *parent = nullptr);

    const RoleChipModel &model() const { return m_model; }
    void setModel(RoleChipModel model);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    RoleChipModel m_model;
};

/// One permission of the selected role: its label over where its value
/// comes from, and the state mark at the right; a tap moves it on.
class OverrideTile final : public QAbstractButton {
    Q_OBJECT
public:
    OverrideTile(config::ThemeManager &theme, OverrideRowModel model, QWidget *parent = nullptr);

    const OverrideRowModel &model() const { return m_model; }
    void setModel(OverrideRowModel model);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    OverrideRowModel m_model;
};

struct ChannelPermissionsActions {
    /// Write one role's pair or delete its row; throw when refused.
    std::function<QCoro::Task<>(QString roleId, providers::OverrideEntry pair)> setOverride;
    std::function<QCoro::Task<>(QString roleId)> removeOverride;
    /// After every entry of a save went through.
    std::function<void()> saved;
    std::function<void()> close;
};

/// A channel's overrides per role. Taps collect pending changes over any
/// number of roles; "Save" writes them one after another in the order they
/// were first made. Nothing can be changed until the channel's stored
/// overrides are in, so a save never writes over rows it has not seen.
class ChannelPermissionsDialog final : public QWidget {
    Q_OBJECT
public:
    ChannelPermissionsDialog(config::ThemeManager &theme, core::ErrorZone &zone, const QString &channelName,
        models::ChannelType type, ChannelPermissionsActions actions, bool card,
        std::chrono::milliseconds statusTime = std::chrono::seconds(3), QWidget *parent = nullptr);

    void setInputs(const ChannelPermissionsInputs &inputs);
    void selectRole(const QString &roleId);
    /// A tap on the row of `permission` of the selected role.
    void tap(models::Permission permission);
    /// Drops every pending change.
    void clear();
    /// Runs "Save".
    void save();

    const ChannelPermissionsModel &model() const { return m_model; }
    const PendingOverrides &pending() const { return m_pending; }
    bool isSaving() const { return m_saving; }
    /// The status line's text; empty while hidden.
    QString statusMessage() const { return m_status; }
    bool statusIsError() const { return m_statusError; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QCoro::Task<> saveAll();
    void showStatus(const QString &message, bool error = false);
    void apply();
    void rebuildChips();
    void rebuildRows();

    config::ThemeManager &m_theme;
    core::ErrorZone &m_zone;
    const models::ChannelType m_type;
    ChannelPermissionsActions m_actions;
    const bool m_card;
    const std::chrono::milliseconds m_statusTime;

    ChannelPermissionsInputs m_inputs;
    std::optional<QString> m_selected;
    PendingOverrides m_pending;
    bool m_saving = false;
    QString m_status;
    bool m_statusError = false;
    ChannelPermissionsModel m_model;
    bool m_applied = false;

    QWidget *m_chips;
    QList<RoleChip *> m_chipButtons;
    QWidget *m_rowsPane;
    QScrollArea *m_rowsScroll;
    QVBoxLayout *m_rowsColumn;
    QList<OverrideTile *> m_tiles;
    kit::TextLabel *m_bodyText;
    kit::TextLabel *m_loadError;
    QWidget *m_statusRow;
    QGraphicsOpacityEffect *m_statusFade;
    kit::TextLabel *m_statusText;
    QWidget *m_statusMark;
    QWidget *m_buttons;
    kit::DialogButton *m_clear;
    kit::DialogButton *m_save;
};

} // namespace quenli::ui::server_settings
