#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class AvatarPictures;
class DialogButton;
class TextField;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

struct AddFriendActions {
    /// Users matching the text: rows with "id", "username", "display_name"
    /// and "avatar_path".
    std::function<QCoro::Task<QList<QJsonObject>>(QString query)> search;
};

/// "Add Friend": a search field with suggestions in a drop-down under it.
/// Each edit waits `searchDelay` for the next before searching; a text of
/// fewer than two characters clears the suggestions instead. Picking a
/// suggestion puts its username in the field; any later edit forgets the
/// pick, so the request goes to whoever the text names. "Send Request"
/// finishes the dialog with {"username": the trimmed text} and, while a
/// pick stands, "userId"; a blank text does nothing.
class AddFriendDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay { 100 };

    AddFriendDialog(config::ThemeManager &theme, kit::AvatarPictures *pictures, core::ErrorZone &zone,
        AddFriendActions actions, std::chrono::milliseconds searchDelay = kSearchDelay, QWidget *parent = nullptr);
    ~AddFriendDialog() override;

    kit::TextField *field() const { return m_field; }
    kit::DialogButton *sendButton() const { return m_send; }
    kit::DialogButton *cancelButton() const { return m_cancel; }
    /// The drop-down, none while closed.
    QWidget *suggestionList() const { return m_floating; }
    const QList<QJsonObject> &suggestions() const { return m_suggestions; }
    const std::optional<QString> &chosenUserId() const { return m_chosenId; }
    bool isSearchPending() const { return m_timer.isActive(); }
    /// Picks the suggestion of `userId` as a click on its row does.
    void choose(const QString &userId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onSearchChanged(const QString &text);
    [[nodiscard]] QCoro::Task<> search(QString query);
    void submit();
    void updateOverlay();
    void removeOverlay();

    config::ThemeManager &m_theme;
    kit::AvatarPictures *m_pictures;
    core::ErrorZone &m_zone;
    AddFriendActions m_actions;
    kit::TextField *m_field;
    kit::DialogButton *m_cancel;
    kit::DialogButton *m_send;
    /// Room under the field that the open drop-down takes, so that it
    /// pushes the buttons down instead of covering them.
    QWidget *m_room;
    QTimer m_timer;
    QString m_query;
    QList<QJsonObject> m_suggestions;
    std::optional<QString> m_chosenId;
    QPointer<QWidget> m_floating;
};

} // namespace quenli::ui::panels
