#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class DialogButton;
class OverlayLayer;
class TextField;
}

namespace quenli::ui::server_settings {

/// The owner's choice of the next owner among `candidates` (member rows with
/// their "users" row): a search field with suggestions under it and the
/// confirmation word. It writes nothing; "Transfer" finishes its dialog
/// with the chosen member's user id.
class TransferOwnershipDialog final : public QWidget {
    Q_OBJECT
public:
    TransferOwnershipDialog(config::ThemeManager &theme, QList<QJsonObject> candidates, QWidget *parent = nullptr);
    ~TransferOwnershipDialog() override;

    kit::TextField *searchField() const { return m_search; }
    kit::TextField *confirmField() const { return m_confirm; }
    kit::DialogButton *transferButton() const { return m_transfer; }
    /// The suggestions shown, or none.
    QWidget *suggestions() const { return m_suggestions; }
    const std::optional<QJsonObject> &selected() const { return m_selected; }
    /// Picks a suggestion, as a click on its row does.
    void choose(const QJsonObject &candidate);

private:
    void search(const QString &text);
    void showSuggestions(const QList<QJsonObject> &matches);
    void removeSuggestions();
    void refreshTransfer();

    config::ThemeManager &m_theme;
    const QList<QJsonObject> m_candidates;
    std::optional<QJsonObject> m_selected;
    kit::TextField *m_search;
    kit::TextField *m_confirm;
    kit::DialogButton *m_transfer;
    QAction *m_check;
    QPointer<QWidget> m_suggestions;
};

/// Opens the transfer dialog over the layer's page: the chosen user id, or
/// none when it was cancelled or dismissed.
[[nodiscard]] QCoro::Task<std::optional<QString>> showTransferOwnershipDialog(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QList<QJsonObject> candidates);

} // namespace quenli::ui::server_settings
