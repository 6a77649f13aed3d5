/*
 * Checks the rank rules where the screens cannot help: one ranked member sends role, order, server
 * and icon writes straight through their own client. First comes a table of writes that must be
 * refused, then a look at the stored rows through the owner's session, and last the same kinds of
 * writes kept within the member's rank, which must succeed. That order matters, because the
 * successful writes change the name, mask and order that the earlier checks compare with.
 */
#include "tst_rank_rules_rest.h"

#include "core/errors.h"
#include "models/permission.h"
#include "module/backend_session.h"
#include "settings_user.h"
#include "supabase/storage_client.h"
#include "supabase/supabase_client.h"
#include "support/coro_test.h"
#include "support/text.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::Permission;
using models::Permissions;

namespace {

// Keeps the order of the list, which carries the meaning here: a role order runs from lowest to
// highest, starting with the default role.
QJsonArray ids(const QStringList &list)
{
    QJsonArray array;
    for (const QString &id : list)
        array.append(id);
    return array;
}

} // namespace

// The member's own client sends each write straight to the REST interface,
// as any program holding the member's token could.
void TestRankRulesRest::lowerRankedWritesAreRefused()
{
    try {
        SettingsUser owner(s(u"ren"));
        SettingsUser member(s(u"mia"));
        // Built from both accounts, so they have to exist first and outlive it.
        const RankedServer guild(owner, member);
        auto &api = member.session->client();
        // Returns the rows that were changed. Filtering by id makes that one row when the write
        // went through, which the successful cases at the end count on.
        auto update = [&](const QString &table, const QString &id, QJsonObject values) {
            auto query = api.from(table);
            query.update(values).eq(s(u"id"), id).select(s(u"id"));
            return runTask(query.execute());
        };
        // The mask of a new role plus one bit the member does not hold, so a refusal can be traced
        // to that bit.
        const qint64 withServer = Permissions::grant(Permissions::newRole, Permission::ManageServer);
        // The cases are only stored here and capture by reference; the list must be used while the
        // locals they refer to are alive.
        const QList<RefusedWrite> refused {
            { "edit a role above",
                [&] {
                    update(s(u"server_roles"), guild.r3, { { s(u"name"), s(u"mine") } });
                } },
            { "edit the role at one's own rank",
                [&] {
                    update(s(u"server_roles"), guild.r2, { { s(u"name"), s(u"mine") } });
                } },
            { "grant a permission one lacks on a lower role",
                [&] {
                    // r1 ranks below the member, so rank alone would allow this edit. Only the
                    // added bit stands against it.
                    update(s(u"server_roles"), guild.r1, { { s(u"permissions"), withServer } });
                } },
            { "grant everyone a permission one lacks through the default role",
                [&] {
                    update(s(u"server_roles"), guild.d, { { s(u"permissions"), withServer } });
                } },
            { "take away a permission one lacks",
                [&] {
                    // r1 carries a permission that the new-role mask lacks, so writing the plain
                    // mask would strip it.
                    update(s(u"server_roles"), guild.r1, { { s(u"permissions"), Permissions::newRole } });
                } },
            { "create a role with a permission one lacks",
                [&] {
                    runTask(api.from(s(u"server_roles"))
                                .insert(QJsonObject { { s(u"server_id"), guild.serverId }, { s(u"name"), s(u"Big") },
                                    { s(u"permissions"), withServer } })
                                .execute());
                } },
            { "delete a role above",
                [&] {
                    auto query = api.from(s(u"server_roles"));
                    query.remove().eq(s(u"id"), guild.r3);
                    runTask(query.execute());
                } },
            { "move a lower role above one's own",
                [&] {
                    // r1 goes from place 1 to place 3, past r2 and r3, while the member's own rank
                    // is r2.
                    update(s(u"servers"), guild.serverId,
                        { { s(u"role_order"), ids({ guild.d, guild.r2, guild.r3, guild.r1 }) } });
                } },
            { "move the unlisted role below the top",
                [&] {
                    // The extra role is missing from the stored order, which ranks it on top.
                    // Listing it at place 2 would push it under r2.
                    update(s(u"servers"), guild.serverId,
                        { { s(u"role_order"), ids({ guild.d, guild.r1, guild.x, guild.r2, guild.r3 }) } });
                } },
            { "drop a role from the order",
                [&] {
                    // The list leaves r1 out; an order must not lose a role that was in it.
                    update(
                        s(u"servers"), guild.serverId, { { s(u"role_order"), ids({ guild.d, guild.r2, guild.r3 }) } });
                } },
            { "assign a role above",
                [&] {
                    runTask(
                        api.from(s(u"member_roles"))
                            .insert(QJsonObject { { s(u"member_id"), guild.memberId }, { s(u"role_id"), guild.r3 } })
                            .execute());
                } },
            { "assign a lower role with a permission one lacks",
                [&] {
                    runTask(
                        api.from(s(u"member_roles"))
                            .insert(QJsonObject { { s(u"member_id"), guild.memberId }, { s(u"role_id"), guild.r1 } })
                            .execute());
                } },
            { "rename the server without Manage Server",
                [&] {
                    update(s(u"servers"), guild.serverId, { { s(u"name"), s(u"Taken") } });
                } },
        };
        const QString accepted = firstAccepted(refused);
        QVERIFY2(accepted.isEmpty(), qPrintable(accepted));
        // Nothing of it stuck.
        QCOMPARE(guild.order(owner), (QStringList { guild.d, guild.r1, guild.r2, guild.r3 }));
        const QJsonArray everyone = rowsWhere(owner.session->client(), s(u"server_roles"), s(u"id"), guild.d);
        QCOMPARE(everyone.first()[s(u"permissions")].toInteger(), Permissions::newRole);
        QCOMPARE(rowsWhere(owner.session->client(), s(u"member_roles"), s(u"member_id"), guild.memberId).size(), 1);

        // Storage keeps the server icon to managers too: a real picture of an
        // allowed type, so only the bucket's policy refuses the member, and
        // the owner's same upload goes through.
        supabase::UploadOptions options;
        // Lets the upload replace a file already at that path, so an existing icon cannot be the
        // reason for a refusal.
        options.upsert = true;
        options.contentType = s(u"image/jpeg");
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray icon;
        QBuffer buffer(&icon);
        // The buffer writes into the byte array, which is empty until the picture has been saved,
        // so this must come before both uploads.
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
        const QString iconPath = guild.serverId + s(u"/icon.jpg");
        // Stays 0 when the upload goes through, so the comparison with 403 fails in that case too.
        // Only storage errors are caught here; others reach the outer handler.
        int refusedWith = 0;
        try {
            runTask(api.storage().from(s(u"server-icons")).upload(iconPath, icon, options));
        } catch (const core::StorageError &error) {
            refusedWith = error.status();
        }
        QCOMPARE(refusedWith, 403);
        // The same bytes, path and options as before, with only the account changed.
        QCOMPARE(
            runTask(owner.session->client().storage().from(s(u"server-icons")).upload(iconPath, icon, options)).path,
            iconPath);

        // Below one's rank the same kinds of writes go through: a lower role's
        // name, a bit one holds, the lower roles' order.
        QCOMPARE(update(s(u"server_roles"), guild.r1, { { s(u"name"), s(u"helpers") } }).size(), 1);
        // Unlike the bit used above, this one is held by the member, so the same edit of the
        // default role is allowed.
        const qint64 withKick = Permissions::grant(Permissions::newRole, Permission::KickMembers);
        QCOMPARE(update(s(u"server_roles"), guild.d, { { s(u"permissions"), withKick } }).size(), 1);
        // The unlisted role may be listed on top, where it ranks anyway.
        QCOMPARE(update(s(u"servers"), guild.serverId,
                     { { s(u"role_order"), ids({ guild.d, guild.r1, guild.r2, guild.r3, guild.x }) } })
                     .size(),
            1);
        // Five entries now: the extra role has become part of the stored order.
        QCOMPARE(guild.order(owner), (QStringList { guild.d, guild.r1, guild.r2, guild.r3, guild.x }));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
