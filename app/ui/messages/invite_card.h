#pragma once

#include <QCoroTask>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace quenli::config {
struct Theme;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::messages {

/// What a look-up tells of an invite's server.
struct InviteCardData {
    QString serverId;
    QString serverName;
    int memberCount = 0;

    bool operator==(const InviteCardData &) const = default;
};

/// Where one card has come: its look-up, its join and their outcomes.
struct InviteCardState {
    bool loading = true;
    bool joining = false;
    bool joined = false;
    std::optional<InviteCardData> data;
    /// The look-up's own failure text, or the friendly sentence of a failed join.
    std::optional<QString> error;

    bool operator==(const InviteCardState &) const = default;
};

/// What one invite card shows.
struct InviteCardModel {
    enum class State {
        Loading,
        /// No invite: the error text or "Invite not found or expired".
        Missing,
        Invite,
    };
    enum class Button { Join, Joining, Joined };
    State state = State::Loading;
    QString code;
    /// The tile's letter.
    QString initial;
    QString serverName;
    /// "1 member", "2 members".
    QString members;
    /// Missing: the line shown; Invite: the red line under the count, if any.
    QString text;
    Button button = Button::Join;

    bool operator==(const InviteCardModel &) const = default;
};

/// `member`: the invite's server is among the signed-in user's servers.
InviteCardModel inviteCardFor(const QString &code, const InviteCardState &state, bool member);

/// What the cards ask of their conversation.
struct InviteCardActions {
    /// The invite of a code with its server, or none; failures reach the card.
    std::function<QCoro::Task<std::optional<InviteCardData>>(QString code)> lookUp;
    /// Joins the invite's server and refreshes the server list; its id.
    std::function<QCoro::Task<QString>(QString code)> join;
    /// Turns the main screen to a joined server, no channel open.
    std::function<void(const QString &serverId)> open;
};

/// The state of the invite cards of one list, by message and code: a card
/// looks its code up once when first asked for, and again only for another
/// code. Results for a card that has gone since are dropped.
class InviteCardStore final : public QObject {
    Q_OBJECT
public:
    InviteCardStore(InviteCardActions actions, core::ErrorZone &zone, QObject *parent = nullptr);

    /// The card for `code` in message `messageId`; the look-up starts on the first ask.
    InviteCardModel card(const QString &messageId, const QString &code);
    const InviteCardState *state(const QString &messageId, const QString &code) const;
    /// Starts a join unless one runs or the card shows no "Join".
    void join(const QString &messageId, const QString &code);
    /// The ids of the signed-in user's servers.
    void setMemberServers(QSet<QString> serverIds);
    /// The cards of a message that left the list.
    void forgetMessage(const QString &messageId);
    void forgetAll();

signals:
    void changed(const QString &messageId);

private:
    struct Entry {
        InviteCardState state;
        /// Tells a card from one made again under the same key.
        quint64 serial = 0;
    };
    using Key = QPair<QString, QString>;

    [[nodiscard]] QCoro::Task<> lookUp(Key key, quint64 serial);
    [[nodiscard]] QCoro::Task<> runJoin(Key key, quint64 serial);
    Entry *current(const Key &key, quint64 serial);

    InviteCardActions m_actions;
    core::ErrorZone &m_zone;
    QHash<Key, Entry> m_entries;
    QSet<QString> m_memberServers;
    quint64 m_serials = 0;
};

/// One card placed in a row, relative to the row.
struct InviteCardLayout {
    InviteCardModel card;
    QRectF rect;
    QRectF tile;
    QRectF name;
    QRectF members;
    QRectF text;
    QRectF button;
};

inline constexpr double kInviteCardMaxWidth = 340;

InviteCardLayout layoutInviteCard(const InviteCardModel &card, QPointF at, double width, const QFont &base);
void paintInviteCard(QPainter &p, const InviteCardLayout &card, const QFont &base, const config::Theme &theme);

} // namespace quenli::ui::messages
