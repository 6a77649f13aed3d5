/*
 * Turns raw member rows, roles and presence into the flat list of headings and members that the
 * panel shows. Each row is first resolved to an Entry and sorted into one group: bots, offline, an
 * online role group or plain online. The groups are then ordered and written out one after
 * another, each under a heading with its count. Nothing is kept between calls, so a change of
 * input means building the list anew.
 */
#include "ui/panels/member_list_model.h"

#include "core/errors.h"
#include "providers/user_map.h"
#include "ui/panels/panel_deps.h"

#include <QJsonObject>

#include <algorithm>

namespace quenli::ui::panels {

namespace {

// What sorting and row building need from one member, worked out once. Without a user the name is
// empty, which places the entry ahead of named ones in its group, apart from the owner.
struct Entry {
    struct {
        QString id;
        QString userId;
    } member;
    std::optional<models::User> user;
    QString name;
    bool online = false;
};

// The cached user wins over the copy nested in the row. A nested object that cannot be parsed
// counts as no user, so one bad row does not stop the whole list.
std::optional<models::User> userOf(const QJsonObject &row, const QString &userId, const providers::UserMap *users)
{
    if (users) {
        if (auto cached = users->value(userId))
            return cached;
    }
    const QJsonValue nested = row.value(QStringLiteral("users"));
    if (!nested.isObject())
        return std::nullopt;
    try {
        return models::User::fromJson(nested.toObject());
    } catch (const core::JsonTypeError &) {
        return std::nullopt;
    }
}

QString sectionText(const QString &title, qsizetype count)
{
    // "Mods" with three entries becomes "MODS — 3".
    return QStringLiteral("%1 — %2").arg(title.toUpper()).arg(count);
}

} // namespace

int MemberRow::height() const
{
    switch (kind) {
    case Kind::Heading:
        return 36;
    case Kind::Section:
        return gapAbove ? 36 : 28;
    case Kind::Member:
        break;
    }
    return 44;
}

QString memberNameOf(const std::optional<models::User> &user)
{
    if (!user)
        return QStringLiteral("Unknown");
    const QString name = shownName(*user);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

MemberListModel memberListFor(const MemberListInputs &inputs)
{
    MemberListModel model;
    // Without a server the model is empty and not loading, so the panel shows an empty list and no
    // spinner.
    if (!inputs.server)
        return model;
    if (!inputs.loaded) {
        model.loading = true;
        return model;
    }
    const QString ownerId = inputs.server->ownerId;
    QList<Entry> people;
    QList<Entry> bots;
    for (const QJsonObject &row : inputs.rows) {
        Entry entry;
        entry.member.id = row.value(QStringLiteral("id")).toString();
        entry.member.userId = row.value(QStringLiteral("user_id")).toString();
        entry.user = userOf(row, entry.member.userId, inputs.users.get());
        entry.name = entry.user ? shownName(*entry.user) : QString();
        // A member whose user could not be resolved counts as offline, even if the presence map
        // has the id.
        entry.online = entry.user && inputs.presence.contains(entry.member.userId);
        (entry.user && entry.user->isBot ? bots : people).append(entry);
    }

    // Keeps the order of the incoming roles, which decides both the order of the sections and
    // which role claims a member. byRole uses the same positions, so the two must stay aligned.
    QList<models::Role> ranked;
    for (const models::Role &role : inputs.roles) {
        if (!role.isDefault)
            ranked.append(role);
    }
    QList<QList<Entry>> byRole(ranked.size());
    QList<Entry> online;
    QList<Entry> offline;
    for (const Entry &entry : std::as_const(people)) {
        // Tested before the roles, so an offline person stands under Offline whatever roles they
        // hold.
        if (!entry.online) {
            offline.append(entry);
            continue;
        }
        const QStringList held = inputs.memberRoles.value(entry.member.id);
        // The first match wins: with Admin before Helper in the list, someone holding both appears
        // under Admin alone.
        const auto group = std::find_if(
            ranked.cbegin(), ranked.cend(), [&held](const models::Role &role) { return held.contains(role.id); });
        (group == ranked.cend() ? online : byRole[group - ranked.cbegin()]).append(entry);
    }
    const auto ownerThenName = [&ownerId](const Entry &a, const Entry &b) {
        const bool aOwner = a.member.userId == ownerId;
        const bool bOwner = b.member.userId == ownerId;
        if (aOwner != bOwner)
            return aOwner;
        // Compares character codes, so "Zoe" comes before "adam". Equal names keep their incoming
        // order through the stable sort.
        return a.name < b.name;
    };
    for (QList<Entry> &group : byRole)
        std::stable_sort(group.begin(), group.end(), ownerThenName);
    std::stable_sort(online.begin(), online.end(), ownerThenName);
    std::stable_sort(offline.begin(), offline.end(), ownerThenName);
    std::stable_sort(bots.begin(), bots.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });

    const QList<models::Role> &roles = inputs.roles;
    const providers::ServerOverrides noOverrides;
    const providers::PermissionInputs permissionInputs { inputs.server, roles, inputs.memberRoles, inputs.rows,
        noOverrides };
    const auto memberRow = [&](const Entry &entry) {
        MemberRow row;
        row.id = entry.member.id;
        row.text = memberNameOf(entry.user);
        row.userId = entry.member.userId;
        row.hasUser = entry.user.has_value();
        row.bot = entry.user && entry.user->isBot;
        row.dimmed = !row.bot && !entry.online;
        // The colour is looked up apart from the grouping, so offline people and bots can have one
        // too. Having a colour is also what makes the name bold.
        const auto coloured
            = providers::memberDisplayColor(providers::memberAssignedRoles(permissionInputs, entry.member.id));
        if (coloured) {
            row.color = coloured->displayColor();
            row.strong = true;
        }
        row.avatar.name = row.text;
        row.avatar.path = entry.user ? entry.user->avatarPath : std::nullopt;
        row.avatar.showStatus = !row.bot;
        row.avatar.online = entry.online;
        // The live status of the presence map: a member row's own copy may be stale.
        row.avatar.status
            = entry.online ? inputs.presence.value(entry.member.userId).status : models::UserStatus::Offline;
        return row;
    };
    const auto section = [&](const QString &key, const QString &title, const QList<Entry> &entries,
                             std::optional<QColor> color, bool gap) {
        // A group without entries leaves no heading behind.
        if (entries.isEmpty())
            return;
        MemberRow heading;
        heading.id = QStringLiteral("section:") + key;
        heading.kind = MemberRow::Kind::Section;
        heading.text = sectionText(title, entries.size());
        heading.color = color;
        heading.gapAbove = gap;
        model.rows.append(heading);
        for (const Entry &entry : entries)
            model.rows.append(memberRow(entry));
    };

    MemberRow heading;
    heading.id = QStringLiteral("heading");
    heading.kind = MemberRow::Kind::Heading;
    // Counts the incoming rows, bots and offline people included, which equals the sum of the
    // section counts because each row lands in exactly one group.
    heading.text = QStringLiteral("Members — %1").arg(inputs.rows.size());
    model.rows.append(heading);
    for (qsizetype i = 0; i < ranked.size(); ++i)
        section(QStringLiteral("role:") + ranked.at(i).id, ranked.at(i).name, byRole.at(i), ranked.at(i).displayColor(),
            false);
    section(QStringLiteral("online"), QStringLiteral("Online"), online, std::nullopt, false);
    // The last two sections ask for the gap above, which makes their headings 36 pixels high
    // instead of 28.
    section(QStringLiteral("bots"), QStringLiteral("Bots"), bots, std::nullopt, true);
    section(QStringLiteral("offline"), QStringLiteral("Offline"), offline, std::nullopt, true);
    return model;
}

} // namespace quenli::ui::panels
