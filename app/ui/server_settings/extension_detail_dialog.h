#pragma once

#include "ui/server_settings/extension_models.h"

#include <QWidget>

#include <memory>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Modal;
class OverlayLayer;
struct PictureSource;
}

namespace quenli::ui::server_settings {

/// The body of an installation's details: the description, "Version",
/// "Extension ID", "Install ID" and "Webhook URL" rows with selectable
/// values, "PERMISSIONS" and the bot user, 420 pixels wide, scrolling.
class ExtensionDetailBody final : public QWidget {
    Q_OBJECT
public:
    ExtensionDetailBody(config::ThemeManager &theme, const ExtensionDetailModel &model, QWidget *parent = nullptr);

    const ExtensionDetailModel &model() const { return m_model; }

private:
    ExtensionDetailModel m_model;
};

/// Opens the details of an installation as a plain modal ("Close", Escape
/// or a click beside it end it); returns at once.
kit::Modal *showExtensionDetail(kit::OverlayLayer &layer, config::ThemeManager &theme,
    std::shared_ptr<const kit::PictureSource> pictures, const ExtensionDetailModel &model);

} // namespace quenli::ui::server_settings
