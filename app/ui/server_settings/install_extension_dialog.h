#pragma once

#include "ui/server_settings/extension_models.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::panels {
class FilterChip;
}

namespace quenli::ui::kit {
class DelayTimer;
class DialogButton;
class GlyphButton;
class TextField;
class TextLabel;
struct PictureSource;
}

namespace quenli::ui::server_settings {

class ExtensionBrowseList;

struct InstallDialogActions {
    /// Shows the results of `query` through `show`, now and on each change,
    /// for as long as `watcher` lives.
    std::function<void(QObject *watcher, const QString &query, std::function<void(const BrowseListModel &)> show)>
        watchResults;
    /// The extension of that id, listed or not, or none.
    std::function<QCoro::Task<std::optional<models::ExtensionListing>>(QString extensionId)> lookUp;
    std::function<QCoro::Task<>(QString extensionId)> install;
};

/// "Install Extension": browse the marketplace (a search applied 300 ms
/// after the last edit, category chips, or an unlisted extension by its
/// id), review the chosen one, and install it into the server. It ends
/// itself after a successful install and on "Cancel" or its close button;
/// results that arrive after it closed are dropped.
class InstallExtensionDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay { 300 };

    InstallExtensionDialog(config::ThemeManager &theme, core::ErrorZone &zone,
        std::shared_ptr<const kit::PictureSource> pictures, InstallDialogActions actions,
        std::unique_ptr<kit::DelayTimer> searchDelay, QWidget *parent = nullptr);
    ~InstallExtensionDialog() override;

    InstallStep step() const { return m_step; }
    /// The query the result list shows.
    const QString &query() const { return m_query; }
    const std::optional<models::ExtensionListing> &chosen() const { return m_chosen; }
    /// Its height in the installing step, which follows the content.
    int installingHeight() const;
    /// Where it stands on a page of `page`, for its modal.
    QRect boxOn(QSize page) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeBrowse();
    QWidget *makeReview();
    void setStep(InstallStep step);
    void applySearch();
    void chooseCategory(const QString &value);
    void showQuery();
    void choose(const models::ExtensionListing &listing);
    void showReview();
    void openInstallById();
    [[nodiscard]] QCoro::Task<> installById();
    [[nodiscard]] QCoro::Task<> install();
    void close();

    config::ThemeManager &m_theme;
    core::ErrorZone &m_zone;
    std::shared_ptr<const kit::PictureSource> m_pictures;
    InstallDialogActions m_actions;
    std::unique_ptr<kit::DelayTimer> m_searchDelay;

    InstallStep m_step = InstallStep::Browse;
    std::optional<models::ExtensionListing> m_chosen;
    std::optional<QString> m_installError;
    QString m_appliedSearch;
    QString m_category;
    QString m_query;
    bool m_idBusy = false;

    QWidget *m_header;
    kit::TextLabel *m_title;
    QStackedWidget *m_pages;
    QWidget *m_footer;
    kit::DialogButton *m_back;
    kit::DialogButton *m_install;
    kit::TextField *m_search;
    QList<panels::FilterChip *> m_chips;
    ExtensionBrowseList *m_results;
    QPointer<QObject> m_resultsWatcher;
    kit::DialogButton *m_byIdButton;
    QWidget *m_byIdRow;
    kit::TextField *m_idField;
    kit::TextLabel *m_idError;
    kit::DialogButton *m_go;
    QWidget *m_reviewContent = nullptr;
    QVBoxLayout *m_reviewColumn = nullptr;
};

} // namespace quenli::ui::server_settings
