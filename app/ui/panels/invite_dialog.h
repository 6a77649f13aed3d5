#pragma once

#include "models/server_invite.h"
#include "models/user.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class Clock;
class ErrorZone;
} // namespace quenli::core

namespace quenli::ui::kit {
class AvatarPictures;
class DialogButton;
class TextField;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

/// The server's open invites and members, as one load gives them.
struct InviteLists {
    QList<models::ServerInvite> general;
    QList<models::ServerInvite> direct;
    QSet<QString> memberIds;
};

/// Who may be invited personally: the accepted friends in friendship order
/// and the users known so far.
struct InvitePeople {
    QStringList friendIds;
    QHash<QString, models::User> users;
    bool operator==(const InvitePeople &) const = default;
};

struct InviteDialogActions {
    /// A general invite with that lifetime.
    std::function<QCoro::Task<models::ServerInvite>(std::chrono::seconds validity)> generate;
    std::function<QCoro::Task<InviteLists>()> load;
    std::function<QCoro::Task<>(QString inviteId)> expire;
    /// A personal invite to the user and the message that carries it.
    std::function<QCoro::Task<>(QString recipientId)> sendInvite;
    /// Users to look up that the dialog does not know yet.
    std::function<void(const QStringList &userIds)> wantUsers;
    std::function<void(const QString &text)> copy;
};

/// The body of "Invite to <server>": general codes with a chosen lifetime,
/// the open ones, personal invites to friends with suggestions, and the
/// pending personal invites.
class InviteDialog final : public QWidget {
    Q_OBJECT
public:
    InviteDialog(config::ThemeManager &theme, kit::AvatarPictures *pictures, const core::Clock &clock,
        core::ErrorZone &zone, const QString &serverName, InviteDialogActions actions, QWidget *parent = nullptr);
    ~InviteDialog() override;

    void setPeople(InvitePeople people);
    /// Loads the lists again; the first load starts with the dialog.
    [[nodiscard]] QCoro::Task<> loadAll();

    QString expiryChoice() const { return m_expiry; }
    const std::optional<QString> &generatedCode() const { return m_code; }
    const QStringList &chosen() const { return m_chosen; }
    const QStringList &suggestions() const { return m_suggestions; }
    QWidget *suggestionList() const { return m_floating; }
    bool isLoaded() const { return m_loaded; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QCoro::Task<> generateCode();
    [[nodiscard]] QCoro::Task<> expireInvite(QString inviteId);
    [[nodiscard]] QCoro::Task<> sendInvites();
    void choose(const QString &userId);
    /// Suggestions always; the invite lists and the chosen rows when they may have changed.
    void refresh(bool lists, bool chosen);
    void showCode();
    void showLists();
    void showChosen();
    void updateSuggestions();
    void removeSuggestions();
    QWidget *userRow(const QString &userId, QWidget *trailing);
    QWidget *inviteBox(const models::ServerInvite &invite);
    void askForUsers();

    config::ThemeManager &m_theme;
    kit::AvatarPictures *m_pictures;
    const core::Clock &m_clock;
    core::ErrorZone &m_zone;
    InviteDialogActions m_actions;

    QString m_expiry;
    std::optional<QString> m_code;
    bool m_generating = false;
    bool m_loaded = false;
    InviteLists m_lists;
    InvitePeople m_people;
    QSet<QString> m_asked;
    QStringList m_chosen;
    QString m_query;
    QStringList m_suggestions;
    bool m_sending = false;

    QList<QAbstractButton *> m_expiryButtons;
    QLabel *m_noCode;
    QLabel *m_codeText;
    QAbstractButton *m_copy;
    kit::DialogButton *m_generate;
    kit::DialogButton *m_newCode;
    kit::DialogButton *m_generated;
    QVBoxLayout *m_active;
    QVBoxLayout *m_pending;
    kit::TextField *m_search;
    QWidget *m_chosenBox;
    QVBoxLayout *m_chosenList;
    kit::DialogButton *m_send;
    kit::TextLabel *m_error;
    QPointer<QWidget> m_floating;
};

} // namespace quenli::ui::panels
