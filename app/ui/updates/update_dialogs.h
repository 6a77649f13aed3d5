#pragma once

#include "services/update_service.h"

#include <QPointer>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Modal;
class OverlayLayer;
} // namespace quenli::ui::kit

namespace quenli::ui::updates {

/// The update check's dialogs on the page's overlay layer: "Update
/// Available" (a click beside it does not close it, Escape does) and
/// "Downloading Update" (nothing closes it but the check). When the page
/// goes, so do they.
class UpdateDialogs final : public services::UpdatePrompt {
public:
    UpdateDialogs(kit::OverlayLayer &layer, config::ThemeManager &theme);
    ~UpdateDialogs() override;

    bool pageExists() const override { return !m_layer.isNull(); }
    [[nodiscard]] QCoro::Task<services::InstallAnswer> askToInstall(QString text, bool offerLater) override;
    void openProgress() override;
    void setProgress(std::optional<double> fraction) override;
    void closeProgress() override;

    /// The text under the progress bar for a fraction.
    static QString progressText(std::optional<double> fraction);

private:
    QPointer<kit::OverlayLayer> m_layer;
    config::ThemeManager &m_theme;
    QPointer<kit::Modal> m_progress;
};

} // namespace quenli::ui::updates
