/*
 * Sends queries through the client's builder to the local backend and checks which rows and fields
 * come back: filters, embedded tables, upserts, single-row rules, literal values and procedure
 * calls. All tests share one client with the service key, so they show how queries behave, not who
 * may read what. initTestCase() creates two users and a text channel, whose ids the other tests
 * use. Rows stay in the database between tests, so checks filter by ids made in the same test, use
 * unique names, or rely on no other test adding matching rows.
 */
#include "tst_backend_queries.h"

#include "backend_fixture.h"
#include "core/errors.h"
#include "support/text.h"

#include <QRandomGenerator>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::supabase;
using namespace quenli::testing;

namespace {

// Built on first use, when main() has already entered the backend runner; an object at namespace
// scope would ask for the backend's address before main(). It is then kept until the process ends.
BackendClient &service()
{
    static BackendClient client(true);
    return client;
}

SupabaseClient &db()
{
    return service().client;
}

// Asking for the id with single() makes the insert return its one new row; a refused insert throws
// instead of giving an empty id.
QString insertUser(const QString &name)
{
    return idOf(runTask(db().from(s(u"users")).insert(row({ { s(u"username"), name } })).select(s(u"id")).single()));
}

// Serves for no rows as well as for several, because PostgREST answers both with the same code
// when one object is demanded.
void expectNotSingle(const PostgrestQuery &query)
{
    try {
        runTask(query.single());
        QFAIL("single() must refuse anything but one row");
    } catch (const core::PostgrestError &e) {
        // The code is checked beside the status, since 406 alone could also mean another
        // unacceptable response format.
        QCOMPARE(e.code(), s(u"PGRST116"));
        QCOMPARE(e.status(), 406);
    }
}

} // namespace

void TestBackendQueries::initTestCase()
{
    // Say why the fixture could not be made instead of ending the run.
    try {
        // Unique names let the fixture be made again in a database that still holds rows of an
        // earlier run.
        m_ann = insertUser(unique(s(u"ann")));
        m_bob = insertUser(unique(s(u"bob")));
        // The order follows the references: the server needs its owner's id, and the channel needs
        // the server's.
        const QString server = idOf(runTask(db().from(s(u"servers"))
                                                .insert(row({ { s(u"name"), s(u"Lab") }, { s(u"owner_id"), m_ann } }))
                                                .select()
                                                .single()));
        m_cid = idOf(runTask(
            db().from(s(u"channels"))
                .insert(row({ { s(u"server_id"), server }, { s(u"name"), s(u"lit") }, { s(u"type"), s(u"text") } }))
                .select()
                .single()));
    } catch (...) {
        // A failure in initTestCase() makes QTest skip the remaining tests, so none of them runs
        // with empty ids.
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestBackendQueries::singleRowRules()
{
    // Used as display name, which two rows may share, while each row gets its own username. The
    // test takes the count of matches from zero to two: single() refuses both, maybeSingle()
    // accepts zero and refuses two.
    const QString name = unique(s(u"twin"));
    expectNotSingle(db().from(s(u"users")).select(s(u"id")).eq(s(u"display_name"), name));
    QVERIFY(!runTask(db().from(s(u"users")).select(s(u"id")).eq(s(u"display_name"), name).maybeSingle()));

    for (int i = 0; i < 2; ++i)
        runTask(db().from(s(u"users"))
                    .insert(row({ { s(u"username"), unique(s(u"t")) }, { s(u"display_name"), name } }))
                    .execute());
    expectNotSingle(db().from(s(u"users")).select(s(u"id")).eq(s(u"display_name"), name));
    // maybeSingle() only tolerates absence; with two matches it must throw and not pick one.
    QVERIFY_THROWS_EXCEPTION(core::PostgrestError,
        runTask(db().from(s(u"users")).select(s(u"id")).eq(s(u"display_name"), name).maybeSingle()));
    // A write that asks for exactly one row is rolled back when there are two.
    expectNotSingle(db().from(s(u"users"))
                        .update(row({ { s(u"headline"), s(u"x") } }))
                        .eq(s(u"display_name"), name)
                        .select(s(u"id")));
    // Both rows still have a null headline. Had the refused update been kept, they would hold x
    // and this count would be 0.
    QCOMPARE(
        runTask(db().from(s(u"users")).select().eq(s(u"display_name"), name).is(s(u"headline"), Is::Null).execute())
            .size(),
        2);
}

void TestBackendQueries::profileShapes()
{
    const QJsonObject ann = runTask(db().from(s(u"users")).select().eq(s(u"id"), m_ann).single());
    // The insert gave only a username, so this value comes from the column's default.
    QCOMPARE(ann.value(QLatin1String("status")).toString(), s(u"offline"));
    // Comparing the complete key list proves that select() narrows the row to the named column.
    QCOMPARE(runTask(db().from(s(u"users")).select(s(u"server_order")).eq(s(u"id"), m_ann).single()).keys(),
        QStringList { s(u"server_order") });

    // One id is listed twice, but in() tests membership and does not repeat rows: three values,
    // two results.
    const QJsonArray both = runTask(db().from(s(u"users"))
                                        .select(s(u"id,status,last_seen"))
                                        .in(s(u"id"), QStringList { m_ann, m_bob, m_ann })
                                        .execute());
    QCOMPARE(both.size(), 2);

    const QString bobName = runTask(db().from(s(u"users")).select(s(u"username")).eq(s(u"id"), m_bob).single())
                                .value(QLatin1String("username"))
                                .toString();
    // A name bobabcdef would give the pattern %bobabc%, which ilike matches anywhere in the text,
    // ignoring case.
    const QString pattern = QLatin1Char('%') + bobName.mid(0, 6) + QLatin1Char('%');
    const QJsonArray found
        = runTask(db().from(s(u"users"))
                      .select(s(u"id,username,display_name,avatar_path"))
                      .or_({ Condition::ilike(s(u"username"), pattern), Condition::ilike(s(u"display_name"), pattern) })
                      .neq(s(u"id"), m_ann)
                      .limit(10)
                      .execute());
    // Other users may match the pattern as well, so the test looks for this id among the results
    // and does not demand an exact list.
    QVERIFY(column(found, s(u"id")).contains(m_bob));
    QVERIFY(found.size() <= 10);

    // The empty array is sent as a JSON value in the body. With select() and execute() the update
    // answers with an array of the changed rows, here one.
    const QJsonArray updated
        = runTask(db().from(s(u"users"))
                      .update(row({ { s(u"headline"), s(u"hi") }, { s(u"server_order"), QJsonArray {} } }))
                      .eq(s(u"id"), m_ann)
                      .select()
                      .execute());
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.first().toObject().value(QLatin1String("headline")).toString(), s(u"hi"));
    // A returning update of no visible row answers with none (callers refuse it).
    QVERIFY(runTask(db().from(s(u"users"))
                        .update(row({ { s(u"headline"), s(u"x") } }))
                        .eq(s(u"id"), s(u"00000000-0000-0000-0000-000000000000"))
                        .select()
                        .execute())
                .isEmpty());
}

void TestBackendQueries::friendshipShapes()
{
    const QJsonObject link = runTask(db().from(s(u"friendships"))
                                         .insert(row({ { s(u"requester_id"), m_ann }, { s(u"addressee_id"), m_bob } }))
                                         .select()
                                         .single());
    // The insert leaves the status out, so pending is the column's default.
    QCOMPARE(link.value(QLatin1String("status")).toString(), s(u"pending"));
    runTask(db().from(s(u"friendships"))
                .update(row({ { s(u"status"), s(u"accepted") } }))
                .eq(s(u"id"), idOf(link))
                .execute());

    // One direction of a friendship: both columns must match. Joining pair(a, b) and pair(b, a)
    // with or_ finds the link whoever asked first.
    const auto pair = [&](const QString &a, const QString &b) {
        return Condition::allOf({ Condition::eq(s(u"requester_id"), a), Condition::eq(s(u"addressee_id"), b) });
    };
    // The status filter applies on top of the or_ group. The stored row runs from m_ann to m_bob,
    // so the first pair fails and the second matches, giving the one row that maybeSingle()
    // allows.
    const std::optional<QJsonObject> found = runTask(db().from(s(u"friendships"))
                                                         .select()
                                                         .eq(s(u"status"), s(u"accepted"))
                                                         .or_({ pair(m_bob, m_ann), pair(m_ann, m_bob) })
                                                         .maybeSingle());
    QVERIFY(found);
    QCOMPARE(idOf(*found), idOf(link));

    runTask(db().from(s(u"friendships"))
                .update(row({ { s(u"call_status"), s(u"ringing") }, { s(u"call_caller_id"), m_ann } }))
                .eq(s(u"id"), idOf(link))
                .execute());
    // Looks for m_bob on either side; here he is the addressee, so the second condition matches.
    // The exact comparison below also requires that he has no other link with a call under way.
    const QJsonArray calls
        = runTask(db().from(s(u"friendships"))
                      .select()
                      .neq(s(u"call_status"), s(u"idle"))
                      .or_({ Condition::eq(s(u"requester_id"), m_bob), Condition::eq(s(u"addressee_id"), m_bob) })
                      .execute());
    QCOMPARE(column(calls, s(u"id")), QStringList { idOf(link) });

    // After the removal the same id must give an empty optional, not an error.
    runTask(db().from(s(u"friendships")).remove().eq(s(u"id"), idOf(link)).execute());
    QVERIFY(!runTask(db().from(s(u"friendships")).select(s(u"call_status")).eq(s(u"id"), idOf(link)).maybeSingle()));
}

void TestBackendQueries::serverAndChannelShapes()
{
    const QJsonObject server = runTask(db().from(s(u"servers"))
                                           .insert(row({ { s(u"name"), s(u"Den") }, { s(u"owner_id"), m_ann } }))
                                           .select()
                                           .single());
    const QString sid = idOf(server);
    runTask(
        db().from(s(u"server_members")).insert(row({ { s(u"server_id"), sid }, { s(u"user_id"), m_bob } })).execute());

    // Embeds the related user in each membership row, as an object under the key users; the loop
    // below relies on that shape.
    const QJsonArray members
        = runTask(db().from(s(u"server_members")).select(s(u"*, users(*)")).eq(s(u"server_id"), sid).execute());
    QVERIFY(column(members, s(u"user_id")).contains(m_bob));
    for (const QJsonValue &member : members)
        QVERIFY(member.toObject().value(QLatin1String("users")).toObject().contains(QLatin1String("username")));

    const QString category = idOf(runTask(db().from(s(u"channel_categories"))
                                              .insert(row({ { s(u"server_id"), sid }, { s(u"name"), s(u"Text") } }))
                                              .select()
                                              .single()));
    // One request inserts both rows. PostgREST expects the objects of a bulk insert to have the
    // same keys, so the second names category_id with null where a single insert could leave it
    // out.
    const QJsonArray channels
        = runTask(db().from(s(u"channels"))
                      .insert(QJsonArray { row({ { s(u"server_id"), sid }, { s(u"name"), s(u"general") },
                                               { s(u"type"), s(u"text") }, { s(u"category_id"), category } }),
                          row({ { s(u"server_id"), sid }, { s(u"name"), s(u"General") }, { s(u"type"), s(u"voice") },
                              { s(u"category_id"), QJsonValue::Null } }) })
                      .select()
                      .execute());
    // Checks two things: returned rows keep the order of the request, and names differing only in
    // case can exist side by side in one server.
    QCOMPARE(column(channels, s(u"name")), (QStringList { s(u"general"), s(u"General") }));
    // Leaves category_id out altogether, to show that the column is then null, just as with an
    // explicit null.
    const QJsonObject lone
        = runTask(db().from(s(u"channels"))
                      .insert(row({ { s(u"server_id"), sid }, { s(u"name"), s(u"solo") }, { s(u"type"), s(u"text") } }))
                      .select()
                      .single());
    QVERIFY(lone.value(QLatin1String("category_id")).isNull());

    // The order is stored as a JSON array of channel ids. It lists two of the three channels,
    // which is why the size read back later is 2.
    runTask(db().from(s(u"servers"))
                .update(row({ { s(u"channel_order"),
                    QJsonArray { idOf(lone), channels[0].toObject().value(QLatin1String("id")) } } }))
                .eq(s(u"id"), sid)
                .execute());
    // A JSON null in an update clears the column; it is not treated as a field that was left out.
    runTask(db().from(s(u"channels"))
                .update(row({ { s(u"category_id"), QJsonValue::Null } }))
                .eq(s(u"id"), channels[0].toObject().value(QLatin1String("id")).toString())
                .execute());
    // All three channels now match: general was just cleared, General was inserted with null, and
    // solo never had a category.
    QCOMPARE(
        runTask(db().from(s(u"channels")).select().eq(s(u"server_id"), sid).is(s(u"category_id"), Is::Null).execute())
            .size(),
        3);
    // in() with a single id is still a list query, so execute() gives an array and the row has to
    // be taken from it.
    const QJsonObject read
        = runTask(db().from(s(u"servers")).select().in(s(u"id"), QStringList { sid }).execute()).first().toObject();
    QCOMPARE(read.value(QLatin1String("channel_order")).toArray().size(), 2);

    // The two filters narrow each other, so only this user's membership in this server is deleted.
    runTask(db().from(s(u"server_members")).remove().eq(s(u"server_id"), sid).eq(s(u"user_id"), m_bob).execute());
    QVERIFY(!runTask(db().from(s(u"server_members"))
                         .select(s(u"id"))
                         .eq(s(u"server_id"), sid)
                         .eq(s(u"user_id"), m_bob)
                         .maybeSingle()));
}

void TestBackendQueries::roleBanAndOverrideShapes()
{
    const QString sid = idOf(runTask(db().from(s(u"servers"))
                                         .insert(row({ { s(u"name"), s(u"Keep") }, { s(u"owner_id"), m_ann } }))
                                         .select()
                                         .single()));
    // Keeps the id of the membership row, not the user's id, because member_roles refers to
    // memberships.
    const QString member = idOf(runTask(db().from(s(u"server_members"))
                                            .insert(row({ { s(u"server_id"), sid }, { s(u"user_id"), m_bob } }))
                                            .select(s(u"id"))
                                            .single()));
    const QJsonObject role = runTask(db().from(s(u"server_roles"))
                                         .insert(row({ { s(u"server_id"), sid }, { s(u"name"), s(u"Mod") },
                                             { s(u"color"), QJsonValue::Null }, { s(u"permissions"), 933505 } }))
                                         .select()
                                         .single());
    // The number must come back as the same integer, without being turned into text or rounded.
    QCOMPARE(role.value(QLatin1String("permissions")).toInteger(), 933505);
    runTask(db().from(s(u"member_roles"))
                .insert(row({ { s(u"member_id"), member }, { s(u"role_id"), idOf(role) } }))
                .execute());
    // The filter names a column of the embedded table. With !inner it also removes role links that
    // have no matching membership; a plain embed would keep those links and only leave the
    // embedded part empty.
    const QJsonArray links = runTask(db().from(s(u"member_roles"))
                                         .select(s(u"member_id, role_id, server_members!inner(server_id)"))
                                         .eq(s(u"server_members.server_id"), sid)
                                         .execute());
    QCOMPARE(column(links, s(u"role_id")), QStringList { idOf(role) });
    QCOMPARE(links.first()
                 .toObject()
                 .value(QLatin1String("server_members"))
                 .toObject()
                 .value(QLatin1String("server_id"))
                 .toString(),
        sid);

    const QString channel = idOf(
        runTask(db().from(s(u"channels"))
                    .insert(row({ { s(u"server_id"), sid }, { s(u"name"), s(u"c") }, { s(u"type"), s(u"text") } }))
                    .select()
                    .single()));
    // The first pass inserts allow 1. The second meets the same channel and role, named as the
    // conflict columns, and so updates that row to 6 instead of adding one. Without those columns
    // the conflict would be judged by the primary key, which the row does not give.
    for (const int allow : { 1, 6 }) {
        runTask(db().from(s(u"channel_permission_overrides"))
                    .upsert(row({ { s(u"channel_id"), channel }, { s(u"role_id"), idOf(role) }, { s(u"allow"), allow },
                                { s(u"deny"), 0 } }),
                        UpsertOptions { { s(u"channel_id"), s(u"role_id") }, false })
                    .execute());
    }
    const QJsonArray overrides
        = runTask(db().from(s(u"channel_permission_overrides")).select().eq(s(u"channel_id"), channel).execute());
    QCOMPARE(overrides.size(), 1);
    // 6 shows that the second pass overwrote the row and was not ignored as a duplicate.
    QCOMPARE(overrides.first().toObject().value(QLatin1String("allow")).toInteger(), 6);

    runTask(db().from(s(u"server_bans"))
                .insert(row({ { s(u"server_id"), sid }, { s(u"user_id"), m_bob }, { s(u"banned_by"), m_ann },
                    { s(u"reason"), QJsonValue::Null } }))
                .execute());
    // Bans refer to users twice, by user_id and by banned_by, so each embed must name its foreign
    // key or PostgREST cannot choose between them. The alias banner keeps the second user from
    // sharing the key users with the first.
    const QJsonArray bans = runTask(db().from(s(u"server_bans"))
                                        .select(s(u"*, users!server_bans_user_id_fkey(*), "
                                                  u"banner:users!server_bans_banned_by_fkey(username, display_name)"))
                                        .eq(s(u"server_id"), sid)
                                        .execute());
    QCOMPARE(bans.size(), 1);
    // The embedded user must be the banned one. The ban was made by m_ann, so a mix-up of the two
    // keys would show here.
    QCOMPARE(
        bans.first().toObject().value(QLatin1String("users")).toObject().value(QLatin1String("id")).toString(), m_bob);
    QVERIFY(bans.first().toObject().value(QLatin1String("banner")).toObject().contains(QLatin1String("username")));
    runTask(db().from(s(u"server_bans")).remove().eq(s(u"server_id"), sid).eq(s(u"user_id"), m_bob).execute());
}

void TestBackendQueries::messageShapes()
{
    QStringList ids;
    // Separate requests, not one bulk insert, so each row gets its own creation time and ids[0] is
    // the oldest.
    for (int i = 0; i < 3; ++i) {
        ids.append(idOf(runTask(db().from(s(u"messages"))
                                    .insert(row({ { s(u"channel_id"), m_cid }, { s(u"user_id"), m_ann },
                                        { s(u"content"), QString::number(i) }, { s(u"attachments"), QJsonArray {} } }))
                                    .select()
                                    .single())));
    }
    // order() without a direction puts the newest first here, so with a limit of 2 the result is
    // ids[2], then ids[1], whatever older messages the channel holds.
    const QJsonArray latest = runTask(
        db().from(s(u"messages")).select().eq(s(u"channel_id"), m_cid).order(s(u"created_at")).limit(2).execute());
    QCOMPARE(column(latest, s(u"id")), (QStringList { ids[2], ids[1] }));
    // The cursor keeps microseconds, "+" included.
    const QString cursor = latest.last().toObject().value(QLatin1String("created_at")).toString();
    // Rewrites a time ending in .000001Z as .000001+00:00. A plus left unescaped in a query string
    // is read as a space, which would spoil the time.
    const QString offsetForm = core::UtcTime::parseIso(cursor).toIso().replace(QLatin1Char('Z'), s(u"+00:00"));
    const QJsonArray older = runTask(db().from(s(u"messages"))
                                         .select()
                                         .eq(s(u"channel_id"), m_cid)
                                         .lt(s(u"created_at"), offsetForm)
                                         .order(s(u"created_at"))
                                         .limit(50)
                                         .execute());
    // lt() is strict: the row at the cursor, ids[1], must not appear again on the next page, while
    // ids[0] must. Looking for ids lets other messages in the shared channel pass.
    QVERIFY(column(older, s(u"id")).contains(ids[0]));
    QVERIFY(!column(older, s(u"id")).contains(ids[1]));

    const QJsonArray pinned = runTask(
        db().from(s(u"messages"))
            .update(row({ { s(u"pinned_at"), core::UtcTime::fromDateTime(QDateTime::currentDateTimeUtc()).toIso() },
                { s(u"pinned_by"), m_ann } }))
            .eq(s(u"id"), ids[1])
            .select()
            .execute());
    QCOMPARE(pinned.size(), 1);
    // Of the messages in this channel only the one just pinned may have a time in pinned_at, so
    // the exact list also requires that no other test leaves a pin here.
    QCOMPARE(column(runTask(db().from(s(u"messages"))
                                .select()
                                .eq(s(u"channel_id"), m_cid)
                                .notIs(s(u"pinned_at"), Is::Null)
                                .order(s(u"created_at"))
                                .execute()),
                 s(u"id")),
        QStringList { ids[1] });

    // With select() a delete answers with the rows it removed, so a caller can tell whether
    // anything was there.
    const QJsonArray removed
        = runTask(db().from(s(u"messages")).remove().eq(s(u"id"), ids[0]).select(s(u"id")).execute());
    QCOMPARE(column(removed, s(u"id")), QStringList { ids[0] });
    // Repeating the delete is not an error; it answers with an empty array.
    QVERIFY(runTask(db().from(s(u"messages")).remove().eq(s(u"id"), ids[0]).select(s(u"id")).execute()).isEmpty());

    // Direct messages with the pair filter.
    const auto pair = [&](const QString &a, const QString &b) {
        return Condition::allOf({ Condition::eq(s(u"sender_id"), a), Condition::eq(s(u"recipient_id"), b) });
    };
    const QString dm = idOf(runTask(
        db().from(s(u"direct_messages"))
            .insert(row({ { s(u"sender_id"), m_bob }, { s(u"recipient_id"), m_ann }, { s(u"content"), s(u"hey") } }))
            .select()
            .single()));
    // The message went from m_bob to m_ann, so the second pair matches. These users are created
    // for this run, so it is the only message between them.
    const QJsonArray talk = runTask(db().from(s(u"direct_messages"))
                                        .select()
                                        .or_({ pair(m_ann, m_bob), pair(m_bob, m_ann) })
                                        .order(s(u"created_at"))
                                        .limit(50)
                                        .execute());
    QCOMPARE(column(talk, s(u"id")), QStringList { dm });
}

void TestBackendQueries::reactionInviteAndReadShapes()
{
    const QString message = idOf(
        runTask(db().from(s(u"messages"))
                    .insert(row({ { s(u"channel_id"), m_cid }, { s(u"user_id"), m_bob }, { s(u"content"), s(u"r") } }))
                    .select()
                    .single()));
    runTask(db().from(s(u"message_reactions"))
                .insert(row({ { s(u"message_id"), message }, { s(u"message_table"), s(u"messages") },
                    { s(u"user_id"), m_ann }, { s(u"emoji"), s(u"👍🏽") } }))
                .execute());
    QCOMPARE(
        runTask(db().from(s(u"message_reactions")).select().in(s(u"message_id"), QStringList { message }).execute())
            .size(),
        1);
    // Message, table, user and emoji together pick out one reaction, which is what maybeSingle()
    // needs; several matches would make it throw.
    const std::optional<QJsonObject> mine = runTask(db().from(s(u"message_reactions"))
                                                        .select(s(u"id"))
                                                        .eq(s(u"message_id"), message)
                                                        .eq(s(u"message_table"), s(u"messages"))
                                                        .eq(s(u"user_id"), m_ann)
                                                        .eq(s(u"emoji"), s(u"👍🏽"))
                                                        .maybeSingle());
    QVERIFY(mine);
    // The stored emoji is a thumb followed by a skin-tone modifier. The bare thumb is only its
    // beginning and must not match, so the comparison takes the whole text.
    QVERIFY(!runTask(db().from(s(u"message_reactions"))
                         .select(s(u"id"))
                         .eq(s(u"message_id"), message)
                         .eq(s(u"emoji"), s(u"👍"))
                         .maybeSingle()));

    // initTestCase() keeps only the channel's id, so the server is looked up from it.
    const QString sid = runTask(db().from(s(u"channels")).select(s(u"server_id")).eq(s(u"id"), m_cid).single())
                            .value(QLatin1String("server_id"))
                            .toString();
    // Holds 55 characters and leaves out I, O, i, l, o, 0 and 1. bounded() gives 0 to 54 for it,
    // so at() stays in range.
    static const QString alphabet = s(u"ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");
    QString code;
    for (int i = 0; i < 8; ++i)
        code += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    runTask(db().from(s(u"server_invites"))
                .insert(row({ { s(u"server_id"), sid }, { s(u"created_by"), m_ann }, { s(u"code"), code } }))
                .select()
                .single());
    // Finds an invite by code and brings a few fields of its server along. With !inner, an invite
    // without a matching server would not be returned at all.
    const std::optional<QJsonObject> card = runTask(db().from(s(u"server_invites"))
                                                        .select(s(u"*, servers!inner(id, name, icon_url)"))
                                                        .eq(s(u"code"), code)
                                                        .maybeSingle());
    QVERIFY(card);
    QCOMPARE(card->value(QLatin1String("servers")).toObject().value(QLatin1String("id")).toString(), sid);
    // The new invite named no recipient, so it has null there. Exactly one result relies on no
    // other test adding invites to this server.
    QCOMPARE(runTask(db().from(s(u"server_invites"))
                         .select()
                         .eq(s(u"server_id"), sid)
                         .is(s(u"recipient_id"), Is::Null)
                         .order(s(u"created_at"))
                         .execute())
                 .size(),
        1);
    // The opposite filter on the same server must find nothing, so the two null tests divide the
    // invites between them.
    QVERIFY(runTask(db().from(s(u"server_invites"))
                        .select()
                        .eq(s(u"server_id"), sid)
                        .notIs(s(u"recipient_id"), Is::Null)
                        .order(s(u"created_at"))
                        .execute())
                .isEmpty());

    // A merging insert on the table's own key: twice, one row.
    for (int i = 0; i < 2; ++i) {
        // The passes write 2026-01-01 and then 2026-01-02 for the same user and channel. No
        // conflict columns are named, so the primary key decides that the second pass is an
        // update.
        runTask(db().from(s(u"channel_last_read"))
                    .upsert(row({ { s(u"user_id"), m_ann }, { s(u"channel_id"), m_cid },
                        { s(u"last_read_at"), QStringLiteral("2026-01-0%1T00:00:00.000001Z").arg(i + 1) } }))
                    .execute());
    }
    // single() would throw if the second pass had added a row, so it also checks that there is
    // just one.
    const QJsonObject read = runTask(db().from(s(u"channel_last_read"))
                                         .select(s(u"last_read_at"))
                                         .eq(s(u"user_id"), m_ann)
                                         .eq(s(u"channel_id"), m_cid)
                                         .single());
    // Parsing and formatting again removes differences in how the offset is written. The final
    // digit must survive, so a loss of microseconds would be caught.
    QCOMPARE(core::UtcTime::parseIso(read.value(QLatin1String("last_read_at")).toString()).toIso(),
        s(u"2026-01-02T00:00:00.000001Z"));
}

void TestBackendQueries::literalValues_data()
{
    // Each row holds characters that mean something in a filter, a quoted value or a web address,
    // and must be taken as plain text.
    QTest::addColumn<QString>("text");
    // Commas, dots, colons and brackets separate the parts of a PostgREST filter.
    QTest::newRow("separators") << s(u"a,b(c).d:e");
    // Inside a quoted filter value a quote ends the text and a backslash escapes the next
    // character, so both need escaping.
    QTest::newRow("quotes and backslash") << s(u"say \"hi\" \\ bye");
    QTest::newRow("plus, not space") << s(u"x+y");
    // Unescaped, the ampersand would start a new parameter, the hash would end the query, and %20
    // would be decoded to a space.
    QTest::newRow("query marks") << s(u"a&b=c#d%20e?f");
    QTest::newRow("non-ASCII") << s(u"Grüße 👋🏽 日本");
}

void TestBackendQueries::literalValues()
{
    QFETCH(QString, text);
    // This text is never stored as content. It is the second choice in the in() and or_ queries,
    // which must then find only the real row.
    const QString tag = unique(s(u"lit"));
    // A near miss beside the real row: what a mangled value would match.
    QString nearMiss = text;
    // Makes what faulty escaping could turn the text into: x+y becomes x y, and a,b(c).d:e loses
    // its comma.
    nearMiss.replace(QLatin1Char('+'), QLatin1Char(' '))
        .replace(QLatin1Char('"'), QString())
        .replace(QLatin1Char(','), QString());
    // Makes the two texts differ even where nothing was replaced, as in the non-ASCII row.
    nearMiss += QLatin1Char('~');
    QStringList ids;
    // The real text goes first, so ids[0] is the row to be found and ids[1] the near miss.
    for (const QString &content : { text, nearMiss }) {
        ids.append(idOf(runTask(db().from(s(u"messages"))
                                    .insert(row({ { s(u"channel_id"), m_cid }, { s(u"user_id"), m_ann },
                                        { s(u"content"), content }, { s(u"reply_to"), QJsonValue::Null } }))
                                    .select()
                                    .single())));
    }
    // Reads the row by id, which checks the stored text apart from the filters: a failure here
    // points to the request body, one further down to the filter.
    QCOMPARE(runTask(db().from(s(u"messages")).select(s(u"content")).eq(s(u"id"), ids[0]).single())
                 .value(QLatin1String("content"))
                 .toString(),
        text);
    QCOMPARE(column(runTask(db().from(s(u"messages"))
                                .select(s(u"id"))
                                .eq(s(u"channel_id"), m_cid)
                                .eq(s(u"content"), text)
                                .execute()),
                 s(u"id")),
        QStringList { ids[0] });
    // Inside in() a comma separates values and a bracket closes the list, so the text must be
    // quoted as one item. This query is not limited to the channel, so no other message may hold
    // the same text.
    QCOMPARE(
        column(
            runTask(db().from(s(u"messages")).select(s(u"id")).in(s(u"content"), QStringList { text, tag }).execute()),
            s(u"id")),
        QStringList { ids[0] });
    // The same text within an or_ group, where commas and brackets mark off the conditions
    // themselves.
    QCOMPARE(column(runTask(db().from(s(u"messages"))
                                .select(s(u"id"))
                                .eq(s(u"channel_id"), m_cid)
                                .or_({ Condition::eq(s(u"content"), text), Condition::eq(s(u"content"), tag) })
                                .execute()),
                 s(u"id")),
        QStringList { ids[0] });
    // Removes both rows, so the shared channel holds nothing from this data row when the next one
    // runs.
    runTask(db().from(s(u"messages")).remove().in(s(u"id"), ids).execute());
}

void TestBackendQueries::procedures()
{
    const QString sid = runTask(db().from(s(u"channels")).select(s(u"server_id")).eq(s(u"id"), m_cid).single())
                            .value(QLatin1String("server_id"))
                            .toString();
    // The backend adds no member by itself: the creator's client does.
    runTask(
        db().from(s(u"server_members")).insert(row({ { s(u"server_id"), sid }, { s(u"user_id"), m_ann } })).execute());
    // The procedure returns a single value, which arrives as bare JSON and not wrapped in an array
    // or object.
    const QJsonValue count = runTask(db().rpc(s(u"get_server_member_count"), row({ { s(u"p_server_id"), sid } })));
    // Rules out a number sent as text, for which toInt() would quietly give 0.
    QVERIFY(count.isDouble());
    // Only the member added above counts. The other tests add members to servers of their own, not
    // to the one from initTestCase().
    QCOMPARE(count.toInt(), 1);
    try {
        runTask(db().rpc(s(u"no_such_procedure"), row({ { s(u"p"), 1 } })));
        QFAIL("an unknown procedure must fail");
    } catch (const core::PostgrestError &e) {
        // An unknown procedure is reported as not found, and the client must pass that status on
        // in its exception.
        QCOMPARE(e.status(), 404);
    }
}
