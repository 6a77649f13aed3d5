#pragma once

#include "models/server_invite.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// An invite with what the invite card shows of its server.
struct InviteWithServer {
    models::ServerInvite invite;
    QString serverName;
    std::optional<QString> serverIconUrl;
    int memberCount = 0;

    bool operator==(const InviteWithServer &) const = default;
};

/// Server invite codes ("server_invites"): create, look up, join with, list
/// and expire. Codes are looked up through the procedure "lookup_invite",
/// since a non-member may not list a server's invites. Failures reach the caller.
class InviteService {
public:
    explicit InviteService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// A general invite; without a validity it never expires.
    [[nodiscard]] QCoro::Task<models::ServerInvite> createInvite(
        QString creatorId, std::optional<std::chrono::seconds> validity, QString serverId);
    /// An invite for one user, valid for 7 days.
    [[nodiscard]] QCoro::Task<models::ServerInvite> createDirectInvite(
        QString creatorId, QString recipientId, QString serverId);
    /// The invite of the code with surrounding white space removed (letter case counts), or none.
    [[nodiscard]] QCoro::Task<std::optional<models::ServerInvite>> lookupInvite(QString code);
    /// The name of the code's server, or none; what a message's invite reference shows.
    [[nodiscard]] QCoro::Task<std::optional<QString>> lookupServerName(QString code);
    /// As lookupInvite, with its server; expired invites are answered too.
    [[nodiscard]] QCoro::Task<std::optional<InviteWithServer>> lookupInviteWithServer(QString code);
    /// Joins the invite's server and answers its id. Refusals are PlainErrors
    /// with a sentence meant for the user.
    [[nodiscard]] QCoro::Task<QString> useInvite(QString code, QString userId);
    /// Open invites for one user, newest first.
    [[nodiscard]] QCoro::Task<QList<models::ServerInvite>> fetchDirectInvites(QString serverId);
    /// Open invites for anybody, newest first.
    [[nodiscard]] QCoro::Task<QList<models::ServerInvite>> fetchGeneralInvites(QString serverId);
    [[nodiscard]] QCoro::Task<> expireInvite(QString inviteId);

private:
    [[nodiscard]] QCoro::Task<models::ServerInvite> insertInvite(QJsonObject row);
    [[nodiscard]] QCoro::Task<QList<models::ServerInvite>> fetchOpenInvites(QString serverId, bool direct);
    [[nodiscard]] QCoro::Task<std::optional<QJsonObject>> lookupRow(QString code);

    supabase::SupabaseClient &m_client;
};

/// A new code: 8 characters drawn uniformly from kInviteCodeAlphabet by the
/// system's cryptographically secure generator.
QString generateInviteCode();

/// The letters and digits of codes, without the look-alikes I, O, i, l, o, 0 and 1.
inline constexpr QLatin1String kInviteCodeAlphabet("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");
inline constexpr int kInviteCodeLength = 8;
inline constexpr std::chrono::seconds kDirectInviteValidity { 7 * 24 * 3600 };

inline constexpr QLatin1String kInviteNotFound("Invite not found. It may have been deleted.");
inline constexpr QLatin1String kInviteExpired("This invite has expired.");
inline constexpr QLatin1String kAlreadyMember("You are already a member of this server.");

} // namespace quenli::services
