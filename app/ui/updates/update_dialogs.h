#pragma once

#include "services/update_service.h"

#include <QPointer>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::updates {

class ModalCard;

/// The update check's dialogs, in-window over `page`: "Update Available"
/// (a click beside it does not close it) and "Downloading Update" (nothing
/// closes it but the check). When the page goes, so do they.
class UpdateDialogs final : public services::UpdatePrompt {
public:
    UpdateDialogs(QWidget *page, config::ThemeManager &theme);
    ~UpdateDialogs() override;

    bool pageExists() const override { return !m_page.isNull(); }
    [[nodiscard]] QCoro::Task<services::InstallAnswer> askToInstall(QString text, bool offerLater) override;
    void openProgress() override;
    void setProgress(std::optional<double> fraction) override;
    void closeProgress() override;

    /// The text under the progress bar for a fraction.
    static QString progressText(std::optional<double> fraction);

private:
    QPointer<QWidget> m_page;
    config::ThemeManager &m_theme;
    QPointer<ModalCard> m_progress;
};

} // namespace quenli::ui::updates
