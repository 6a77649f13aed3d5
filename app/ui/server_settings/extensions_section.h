#pragma once

#include "ui/server_settings/extension_models.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class ClampedLabel;
class DialogButton;
class ExtensionIcon;
class GlyphButton;
class Spinner;
class Switch;
class TextLabel;
struct PictureSource;
}

namespace quenli::ui::server_settings {

struct ExtensionsSectionActions {
    std::function<void()> install;
    /// The user moved a switch; the switch shows the record until the list reloads.
    std::function<void(const QString &installationId, bool enabled)> setEnabled;
    std::function<void(const QString &installationId)> uninstall;
    std::function<void(const QString &installationId)> showDetail;
};

/// One installation: its icon, the name with the version and a "disabled"
/// chip, the description, an update warning, and at the right its switch,
/// "Details" and a red "Uninstall".
class ExtensionTile final : public QWidget {
    Q_OBJECT
public:
    ExtensionTile(
        config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures, QWidget *parent = nullptr);

    void setModel(const ExtensionTileModel &model);
    const ExtensionTileModel &model() const { return m_model; }

signals:
    void enabledRequested(bool enabled);
    void detailRequested();
    void uninstallRequested();

private:
    ExtensionTileModel m_model;
    kit::ExtensionIcon *m_icon;
    kit::TextLabel *m_name;
    kit::TextLabel *m_version;
    QLabel *m_chip;
    kit::TextLabel *m_description;
    QWidget *m_warning;
    kit::ClampedLabel *m_reason;
    kit::Switch *m_switch;
    kit::GlyphButton *m_detail;
    kit::GlyphButton *m_uninstall;
};

/// The "Extensions" section: "Install Extension", then a spinner, the
/// failure, the empty-list text or one tile per installation, reused by id.
class ExtensionsSection final : public QWidget {
    Q_OBJECT
public:
    ExtensionsSection(config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures,
        ExtensionsSectionActions actions, QWidget *parent = nullptr);

    void setActions(ExtensionsSectionActions actions) { m_actions = std::move(actions); }
    void setModel(const ExtensionsSectionModel &model);
    const ExtensionsSectionModel &model() const { return m_model; }
    const QList<ExtensionTile *> &tiles() const { return m_tiles; }
    ExtensionTile *tile(const QString &installationId) const;

private:
    config::ThemeManager &m_theme;
    std::shared_ptr<const kit::PictureSource> m_pictures;
    ExtensionsSectionActions m_actions;
    ExtensionsSectionModel m_model;
    bool m_applied = false;
    kit::DialogButton *m_install;
    kit::Spinner *m_spinner;
    kit::TextLabel *m_message;
    QVBoxLayout *m_list;
    QList<ExtensionTile *> m_tiles;
};

} // namespace quenli::ui::server_settings
