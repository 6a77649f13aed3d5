/*
 * Computes what the friends page shows from a snapshot of friendships, cached users and presence,
 * without keeping state between calls. friendsPageFor settles the signed-out and loading cases
 * first, then sorts the friendships into accepted, incoming and outgoing. The Pending filter turns
 * the requests into labelled sections through appendRequests, while the other two filter, sort and
 * convert the accepted friends.
 */
#include "ui/panels/friends_page_model.h"

#include "ui/panels/panel_deps.h"

#include <algorithm>

namespace quenli::ui::panels {

namespace {

using models::Friendship;
using models::FriendshipStatus;

// An uncached user gives an empty name, which sorts before the others. That has no visible effect,
// because such a friend gets no row.
QString nameOf(const QHash<QString, models::User> &users, const QString &id)
{
    const auto user = users.constFind(id);
    return user == users.cend() ? QString() : shownName(*user);
}

// Appends one section, or nothing at all when there are no links, so a label never stands over
// zero requests. It dereferences inputs.myId, so the caller must have checked that it is set.
void appendRequests(QList<PendingRowModel> &rows, const FriendsPageInputs &inputs, const QList<Friendship> &links,
    PendingRowModel::Kind kind)
{
    if (links.isEmpty())
        return;
    const bool incoming = kind == PendingRowModel::Kind::Incoming;
    PendingRowModel label;
    label.id = incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing");
    label.kind = PendingRowModel::Kind::Section;
    // The number counts links, not rows. With two incoming requests of which one user is uncached,
    // the label reads 2 and one row follows.
    label.label
        = (incoming ? QStringLiteral("INCOMING \u2014 %1") : QStringLiteral("OUTGOING \u2014 %1")).arg(links.size());
    rows.append(label);
    for (const Friendship &link : links) {
        const QString other = link.friendId(*inputs.myId);
        const auto user = inputs.users.constFind(other);
        if (user == inputs.users.cend())
            continue;
        PendingRowModel row;
        row.id = link.id;
        row.kind = kind;
        row.userId = other;
        row.avatarPath = user->avatarPath;
        row.displayName = shownName(*user);
        row.username = user->username;
        rows.append(row);
    }
}

} // namespace

FriendsPageModel friendsPageFor(const FriendsPageInputs &inputs)
{
    FriendsPageModel model;
    model.filter = inputs.filter;
    // The filter is already copied, so the chosen chip stays right even when the model is returned
    // early as Empty or Loading.
    if (!inputs.myId)
        return model;
    if (!inputs.loaded) {
        model.state = FriendsPageModel::State::Loading;
        return model;
    }
    model.state = FriendsPageModel::State::Ready;
    const QString &me = *inputs.myId;
    QList<Friendship> accepted;
    QList<Friendship> incoming;
    QList<Friendship> outgoing;
    // Pending links are split by which side the signed-in user is on. Links with another status,
    // or pending ones that name the user on neither side, are dropped.
    for (const Friendship &link : inputs.friendships) {
        if (link.status == FriendshipStatus::Accepted)
            accepted.append(link);
        else if (link.status == FriendshipStatus::Pending && link.addresseeId == me)
            incoming.append(link);
        else if (link.status == FriendshipStatus::Pending && link.requesterId == me)
            outgoing.append(link);
    }
    // Counted before the filter is looked at, so the badge is the same under all three chips.
    model.pendingCount = int(incoming.size() + outgoing.size());

    if (inputs.filter == FriendsFilter::Pending) {
        appendRequests(model.pending, inputs, incoming, PendingRowModel::Kind::Incoming);
        appendRequests(model.pending, inputs, outgoing, PendingRowModel::Kind::Outgoing);
        if (incoming.isEmpty() && outgoing.isEmpty())
            model.emptyTitle = QStringLiteral("No pending requests");
        return model;
    }

    QList<Friendship> listed;
    for (const Friendship &link : std::as_const(accepted)) {
        if (inputs.filter == FriendsFilter::All || inputs.online.contains(link.friendId(me)))
            listed.append(link);
    }
    // The comparison is case-sensitive, so "Zoe" comes before "adam". Equal names keep the order
    // of the input, which stops them from swapping places between updates.
    std::stable_sort(listed.begin(), listed.end(), [&](const Friendship &a, const Friendship &b) {
        return QString::compare(
                   nameOf(inputs.users, a.friendId(me)), nameOf(inputs.users, b.friendId(me)), Qt::CaseSensitive)
            < 0;
    });
    // Tested on the links before uncached users are skipped. A user whose friends are still being
    // fetched therefore doesn't see "No friends yet".
    if (listed.isEmpty()) {
        const bool online = inputs.filter == FriendsFilter::Online;
        model.emptyTitle = online ? QStringLiteral("No friends online") : QStringLiteral("No friends yet");
        if (!online)
            model.emptyHint = QStringLiteral("Add someone to get started!");
    }
    for (const Friendship &link : std::as_const(listed)) {
        const QString other = link.friendId(me);
        const auto user = inputs.users.constFind(other);
        if (user == inputs.users.cend())
            continue;
        FriendRowModel row;
        row.id = other;
        row.friendshipId = link.id;
        row.avatarPath = user->avatarPath;
        row.displayName = shownName(*user);
        row.username = user->username;
        row.online = inputs.online.contains(other);
        // A friend missing from the presence map keeps an unset status, which is distinct from
        // having some default status.
        const auto status = inputs.presence.constFind(other);
        if (status != inputs.presence.cend())
            row.status = *status;
        row.inCall = inputs.inCall.contains(other);
        model.friends.append(row);
    }
    return model;
}

} // namespace quenli::ui::panels
