/*
 * Signs up three users, builds one server with a text channel, and then drives the message service
 * and two notifiers as those users against a running backend. initTestCase has to come first,
 * because the later tests read the user pointers and the server and channel ids it fills in. Rows
 * are planted and read back through a privileged client, while the calls under test go through a
 * user's own session, whose record of requests shows what was sent. Tests share one channel and
 * leave rows in it, so a test that counts messages makes a channel of its own.
 */
#include "tst_message_service.h"

#include "core/errors.h"
#include "message_backend.h"
#include "providers/channel_messages_notifier.h"
#include "providers/reactions_notifier.h"
#include "support/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <tuple>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::Message;
using services::MessageService;

namespace {

// Shared by the test functions; made once in initTestCase.
BackendUser *g_ann = nullptr;
BackendUser *g_bob = nullptr;
BackendUser *g_cy = nullptr;

// Inserting a key a second time replaces its value, so the last pair with a given key wins.
QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> pairs)
{
    QJsonObject o;
    for (const auto &pair : pairs)
        o.insert(pair.first, pair.second);
    return o;
}

// Writes with the privileged client, so a test can plant rows that the user under test could not
// write. Only the id is asked back; an id that is not a JSON string would come out as an empty
// string.
QString insertOne(const QString &table, const QJsonObject &row)
{
    return runTask(privileged().client.from(table).insert(row).select(s(u"id")).single()).value(u"id").toString();
}

// Sets the time explicitly, so the test decides the order of the messages instead of the moment of
// insertion.
QJsonObject channelMessage(const QString &channel, const QString &user, const core::UtcTime &at, const QString &text)
{
    return object({ { s(u"channel_id"), channel }, { s(u"user_id"), user }, { s(u"content"), text },
        { s(u"created_at"), at.toIso() } });
}

// Gives no time, so the order of direct messages follows from the order in which they are
// inserted.
QJsonObject directMessage(const QString &from, const QString &to, const QString &text)
{
    return object({ { s(u"sender_id"), from }, { s(u"recipient_id"), to }, { s(u"content"), text } });
}

// A body that is not a JSON object gives an empty object. QJsonObject keeps its keys sorted, which
// is why the expected key lists below are in alphabetical order.
QJsonObject bodyOf(const supabase::RequestRecord &record)
{
    return QJsonDocument::fromJson(record.body).object();
}

// Keeps the order of the list, so comparing two results checks the order as well as the members.
template <class M> QStringList idsOf(const QList<M> &messages)
{
    QStringList ids;
    for (const M &message : messages)
        ids.append(message.id);
    return ids;
}

// A well-formed random id: a request that uses it fails because no row matches, not because the id
// cannot be parsed.
QString missingId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A macro and not a function, because QFAIL returns from the function it stands in and so has to
// expand inside the test itself. The do/while makes it a single statement. A comma outside
// parentheses in the statement would split the macro argument.
#define CATCHING(statement)                                                                                            \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
        } catch (...) {                                                                                                \
            QFAIL(qPrintable(core::describeException(std::current_exception())));                                      \
        }                                                                                                              \
    } while (false)

} // namespace

// Qt Test calls this before the other slots and skips them all if it fails.
void TestMessageService::initTestCase()
{
    // Say why the fixture could not be made instead of ending the run.
    try {
        // Static, so that the users outlive this function and the global pointers stay valid for
        // the whole run.
        static BackendUser ann = signUp(s(u"ann"));
        static BackendUser bob = signUp(s(u"bob"));
        static BackendUser cy = signUp(s(u"cy"));
        g_ann = &ann;
        g_bob = &bob;
        g_cy = &cy;
        m_server = insertOne(s(u"servers"), object({ { s(u"name"), s(u"Lab") }, { s(u"owner_id"), ann.id } }));
        // Cy is left out on purpose: later tests need a signed-in user who is outside the server.
        for (const BackendUser *member : { &ann, &bob })
            insertOne(s(u"server_members"), object({ { s(u"server_id"), m_server }, { s(u"user_id"), member->id } }));
        m_channel = insertOne(s(u"channels"),
            object({ { s(u"server_id"), m_server }, { s(u"name"), s(u"general") }, { s(u"type"), s(u"text") } }));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// Pages through 120 messages as 50, 50 and 20, with equal or nearly equal times placed at both
// page boundaries, where a weak cursor would skip or repeat a row.
void TestMessageService::threePagesGiveEveryMessageOnce()
{
    // A channel of its own, since other tests send into the shared one and would upset the exact
    // counts.
    const QString channel = insertOne(s(u"channels"),
        object({ { s(u"server_id"), m_server }, { s(u"name"), s(u"history") }, { s(u"type"), s(u"text") } }));
    // Newest first, message p is written at base + (119 - p) ms, except that
    // 49, 50 and 51 share one time across the first page boundary and 100 is
    // one microsecond older than 99 at the second.
    const core::UtcTime base = core::UtcTime::parseIso(s(u"2026-02-01T12:00:00.000001Z"));
    QJsonArray rows;
    for (int p = 0; p < 120; ++p) {
        core::UtcTime at = base.addMilliseconds(119 - p);
        // All three land on base + 70 ms. The first page ends within this group, so only the id
        // can tell the cursor which of them have already been delivered.
        if (p == 50 || p == 51)
            at = base.addMilliseconds(119 - 49);
        // Message 99 is at 12:00:00.020001 and message 100 at 12:00:00.020000. A cursor cut to
        // milliseconds would read .020 and find 100 only if its id happened to be the lower one.
        if (p == 100)
            at = base.addMilliseconds(119 - 99).addMicroseconds(-1);
        rows.append(channelMessage(channel, g_bob->id, at, QString::number(p)));
    }
    const QJsonArray stored = runTask(privileged().client.from(s(u"messages")).insert(rows).select(s(u"id")).execute());
    QCOMPARE(stored.size(), 120);

    providers::ChannelMessagesNotifier holder(g_ann->service());
    CATCHING(runTask(holder.load(channel)));
    QCOMPARE(holder.state().messages.size(), 50);
    QVERIFY(holder.state().hasMore);
    CATCHING(runTask(holder.loadMore()));
    QCOMPARE(holder.state().messages.size(), 100);
    CATCHING(runTask(holder.loadMore()));
    // The third page brings 20 rows, fewer than the 50 of a full page, and that ends the paging.
    QVERIFY(!holder.state().hasMore);
    // Counted after paging has ended, so the next loadMore must return without sending anything.
    const qsizetype requests = g_ann->session->requests.size();
    CATCHING(runTask(holder.loadMore()));
    QCOMPARE(g_ann->session->requests.size(), requests);

    const QList<Message> &messages = holder.state().messages;
    QCOMPARE(messages.size(), 120);
    const QStringList ids = idsOf(messages);
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 120);
    QSet<QString> seeded;
    for (const QJsonValue &row : stored)
        seeded.insert(row.toObject().value(u"id").toString());
    // The count of distinct ids rules out repeats; equality with the stored ids also rules out
    // gaps and rows from elsewhere.
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()), seeded);
    // The holder lists oldest first although pages arrive newest first. The id decides among 49,
    // 50 and 51, which share one time.
    QVERIFY(std::is_sorted(messages.cbegin(), messages.cend(),
        [](const Message &a, const Message &b) { return std::tie(a.createdAt, a.id) < std::tie(b.createdAt, b.id); }));
    QCOMPARE(messages.last().content, std::optional<QString>(s(u"0")));
    holder.dispose();
}

void TestMessageService::directMessagesOfThePairOnly()
{
    const BackendUser &ann = *g_ann;
    const BackendUser &bob = *g_bob;
    const BackendUser &cy = *g_cy;
    QStringList pair;
    // Three separate inserts, so each row is later than the one before and the list runs from
    // oldest to newest.
    pair << insertOne(s(u"direct_messages"), directMessage(ann.id, bob.id, s(u"hi bob")))
         << insertOne(s(u"direct_messages"), directMessage(bob.id, ann.id, s(u"hi ann")))
         << insertOne(s(u"direct_messages"), directMessage(ann.id, bob.id, s(u"lunch?")));
    // This row and the next each share one person with the pair. A filter that checked only one
    // side of a message would let them in.
    insertOne(s(u"direct_messages"), directMessage(ann.id, cy.id, s(u"not for bob")));
    insertOne(s(u"direct_messages"), directMessage(cy.id, bob.id, s(u"not for ann")));

    QList<models::DirectMessage> forward, backward;
    // The order of the two ids must not matter: both calls describe the same conversation.
    CATCHING(forward = runTask(g_ann->service().fetchDirectMessages(ann.id, bob.id)));
    CATCHING(backward = runTask(g_ann->service().fetchDirectMessages(bob.id, ann.id)));
    QCOMPARE(idsOf(forward), idsOf(backward));
    // The service returns newest first; turning the rows around is left to the holder.
    QStringList newestFirst = pair;
    std::reverse(newestFirst.begin(), newestFirst.end());
    QCOMPARE(idsOf(forward), newestFirst);

    // Bob wrote this message and Ann pins it, so a recipient may pin too. Bob then reads the pin
    // with the two ids swapped.
    CATCHING(runTask(g_ann->service().pinDirectMessage(pair.at(1), ann.id)));
    QList<models::DirectMessage> pinned;
    CATCHING(pinned = runTask(g_bob->service().fetchPinnedDirectMessages(bob.id, ann.id)));
    QCOMPARE(idsOf(pinned), QStringList { pair.at(1) });

    // A crafted friend id stays one quoted value: it matches nothing.
    const QString crafted = bob.id + s(u"\",sender_id.neq.\"") + bob.id;
    // Both an empty answer and an error from the backend are accepted, as the crafted text is not
    // a well-formed id. The list starts empty, so after an error the check below still holds; an
    // exception of another type escapes and fails the test.
    QList<models::DirectMessage> none;
    try {
        none = runTask(g_ann->service().fetchDirectMessages(ann.id, crafted));
    } catch (const core::PostgrestError &) {
    }
    QVERIFY(none.isEmpty());
}

// Fields that were not given must be missing from the request body, not sent as null. The recorded
// requests show this, since the stored row would look the same either way.
void TestMessageService::sendLeavesOutWhatIsAbsent()
{
    BackendSession &session = *g_ann->session;
    Message first;
    CATCHING(first = runTask(g_ann->service().sendMessage(m_channel, s(u"hello"))));
    QCOMPARE(first.userId, g_ann->id);
    QCOMPARE(first.channelId, m_channel);
    QVERIFY(!first.id.isEmpty());

    models::Attachment file;
    file.path = s(u"messages/a/b/1-notes.txt");
    file.type = s(u"file");
    file.filename = s(u"notes.txt");
    // Cleared so that index 0 is the first request of the next send.
    session.requests.clear();
    Message reply;
    CATCHING(reply
        = runTask(g_ann->service().sendMessage(m_channel, std::nullopt, QList<models::Attachment> { file }, first.id)));
    QCOMPARE(reply.replyTo, std::optional<QString>(first.id));
    QCOMPARE(reply.attachments, std::optional<QList<models::Attachment>>(QList<models::Attachment> { file }));
    QVERIFY(!reply.content);
    // The sender is looked up on every send, then the row goes in.
    QCOMPARE(session.requests.size(), 2);
    QVERIFY(session.requests.at(0).path.endsWith(u"/users"));
    // No content key appears, because the reply was sent without text.
    QCOMPARE(bodyOf(session.requests.at(1)).keys(),
        (QStringList { s(u"attachments"), s(u"channel_id"), s(u"reply_to"), s(u"user_id") }));

    session.requests.clear();
    Message bare;
    CATCHING(bare = runTask(g_ann->service().sendMessage(m_channel, std::nullopt)));
    // Request 0 is the sender lookup, so the row is again at index 1. With nothing optional given,
    // only the channel and the user remain.
    QCOMPARE(bodyOf(session.requests.at(1)).keys(), (QStringList { s(u"channel_id"), s(u"user_id") }));
    QVERIFY(!bare.content && !bare.attachments);

    models::DirectMessage direct;
    // The call names only the recipient; the sender has to come from the signed-in session.
    CATCHING(direct = runTask(g_ann->service().sendDirectMessage(s(u"psst"), g_bob->id)));
    QCOMPARE(direct.senderId, g_ann->id);
    QCOMPARE(direct.recipientId, g_bob->id);
    QCOMPARE(direct.content, std::optional<QString>(s(u"psst")));
}

void TestMessageService::sendNeedsASignedInUser()
{
    BackendSession anonymous(backend().anonKey());
    try {
        runTask(anonymous.service.sendMessage(m_channel, s(u"hello")));
        // QFAIL returns instead of throwing, so the handler below cannot swallow this failure.
        QFAIL("a send without a user must fail");
    } catch (const core::PlainError &e) {
        QCOMPARE(e.message(), s(u"Not authenticated"));
    }
    // The refusal comes before any network traffic, so even the sender lookup must not have been
    // sent.
    QVERIFY(anonymous.requests.isEmpty());
}

void TestMessageService::editPinUnpinAndDelete()
{
    MessageService &service = g_ann->service();
    BackendSession &session = *g_ann->session;
    Message sent;
    CATCHING(sent = runTask(service.sendMessage(m_channel, s(u"draft"))));
    // Reads the row afresh with the privileged client on each call, so the checks see what is
    // stored and not what the service reports.
    const auto current = [&] {
        return Message::fromJson(
            runTask(privileged().client.from(s(u"messages")).select().eq(s(u"id"), sent.id).single()));
    };

    CATCHING(runTask(service.editMessage(sent.id, s(u"final"))));
    QCOMPARE(current().content, std::optional<QString>(s(u"final")));

    session.requests.clear();
    CATCHING(runTask(service.pinMessage(sent.id, g_ann->id)));
    // A pin touches these two columns and no others, so it cannot overwrite an edit made at the
    // same time.
    QCOMPARE(bodyOf(session.requests.at(0)).keys(), (QStringList { s(u"pinned_at"), s(u"pinned_by") }));
    QVERIFY(current().pinnedAt);
    QCOMPARE(current().pinnedBy, std::optional<QString>(g_ann->id));
    QList<Message> pinned;
    CATCHING(pinned = runTask(service.fetchPinnedMessages(m_channel)));
    // Checks membership only, as other tests may have left pinned messages in the shared channel.
    QVERIFY(idsOf(pinned).contains(sent.id));

    session.requests.clear();
    CATCHING(runTask(service.unpinMessage(sent.id)));
    QCOMPARE(session.requests.size(), 1);
    const QJsonObject unpin = bodyOf(session.requests.at(0));
    // A missing key would read as undefined, which isNull does not accept, so both keys are really
    // sent as null. The size shows that nothing else is sent with them.
    QVERIFY(unpin.value(u"pinned_at").isNull() && unpin.value(u"pinned_by").isNull() && unpin.size() == 2);
    QVERIFY(!current().pinnedAt && !current().pinnedBy);

    CATCHING(runTask(service.deleteMessage(sent.id)));
    // The lambda above uses single, which expects a row; maybeSingle can report that there is
    // none.
    QVERIFY(!runTask(privileged().client.from(s(u"messages")).select().eq(s(u"id"), sent.id).maybeSingle()));
}

void TestMessageService::refusedChangesFail_data()
{
    // The names are also the switch in refusedChangesFail. A name without a branch there would
    // fall into its last else and run as the delete of another's direct message.
    QTest::addColumn<QString>("change");
    for (const char *change : { "edit missing", "delete missing", "pin missing", "unpin missing",
             "edit another's message", "edit a hidden direct message", "delete another's direct message" })
        QTest::newRow(change) << QString::fromLatin1(change);
}

// Creates a fresh channel message and direct message for each row of data, so a change that
// slipped through would show in the contents read at the end.
void TestMessageService::refusedChangesFail()
{
    QFETCH(QString, change);
    Message ofAnn;
    CATCHING(ofAnn = runTask(g_ann->service().sendMessage(m_channel, s(u"mine"))));
    const QString direct = insertOne(s(u"direct_messages"), directMessage(g_ann->id, g_bob->id, s(u"ours")));
    const QString missing = missingId();

    // Each branch starts a different call. A QCoro task begins running as soon as it is made, and
    // its error is kept until the task is awaited below.
    std::optional<QCoro::Task<>> task;
    if (change == u"edit missing")
        task = g_ann->service().editMessage(missing, s(u"x"));
    else if (change == u"delete missing")
        task = g_ann->service().deleteDirectMessage(missing);
    else if (change == u"pin missing")
        task = g_ann->service().pinMessage(missing, g_ann->id);
    else if (change == u"unpin missing")
        task = g_ann->service().unpinDirectMessage(missing);
    else if (change == u"edit another's message")
        task = g_bob->service().editMessage(ofAnn.id, s(u"not yours"));
    else if (change == u"edit a hidden direct message")
        task = g_cy->service().editDirectMessage(direct, s(u"not yours"));
    else
        task = g_bob->service().deleteDirectMessage(direct);
    // An id that does not exist and a row the user may not change must both end in an error, not
    // in a silent success that changed no rows.
    QVERIFY_THROWS_EXCEPTION(core::PostgrestError, runTask(std::move(*task)));

    const auto content = [](const QString &table, const QString &id) {
        return runTask(privileged().client.from(table).select(s(u"content")).eq(s(u"id"), id).single())
            .value(u"content")
            .toString();
    };
    QCOMPARE(content(s(u"messages"), ofAnn.id), s(u"mine"));
    QCOMPARE(content(s(u"direct_messages"), direct), s(u"ours"));
}

// Follows the steps of a message row: show the reaction at once, send the toggle, then let the
// stored row take the place of the provisional one.
void TestMessageService::reactionsToggleAsTheRowDoes()
{
    MessageService &service = g_ann->service();
    BackendSession &session = *g_ann->session;
    Message message;
    CATCHING(message = runTask(service.sendMessage(m_channel, s(u"react to me"))));
    // This character lies outside the basic plane and takes two UTF-16 units, so it also tests
    // that a surrogate pair survives the round trip.
    const QString emoji = QString::fromUtf16(u"\U0001F525");
    const QString table = s(u"messages");

    session.requests.clear();
    QList<models::MessageReaction> none;
    // With no ids there is nothing to ask, so the service answers by itself.
    CATCHING(none = runTask(service.fetchReactionsBatch({})));
    QVERIFY(none.isEmpty() && session.requests.isEmpty());

    providers::ReactionsNotifier holder(service);
    holder.addOptimistic(providers::makeOptimisticReaction(message.id, table, g_ann->id, emoji, session.clock.now()));
    CATCHING(runTask(service.toggleReaction(emoji, message.id, table, g_ann->id)));
    QList<models::MessageReaction> rows;
    CATCHING(rows = runTask(service.fetchReactionsBatch({ message.id })));
    QCOMPARE(rows.size(), 1);
    // What the feed delivers for the insert.
    holder.addReaction(rows.first());
    // Equality with the single stored row proves that the optimistic reaction was replaced and not
    // kept beside it.
    QCOMPARE(holder.state().value(message.id), rows);

    // The same call with the same arguments now removes the reaction, because the row already
    // exists.
    CATCHING(runTask(service.toggleReaction(emoji, message.id, table, g_ann->id)));
    CATCHING(rows = runTask(service.fetchReactionsBatch({ message.id })));
    QVERIFY(rows.isEmpty());

    // A toggle the backend refuses: the row reloads the message's reactions.
    const QString hidden = missingId();
    holder.addOptimistic(providers::makeOptimisticReaction(hidden, table, g_ann->id, emoji, session.clock.now()));
    QVERIFY_THROWS_EXCEPTION(core::PostgrestError, runTask(service.toggleReaction(emoji, hidden, table, g_ann->id)));
    CATCHING(runTask(holder.loadForMessages({ hidden })));
    // The reload leaves the key with an empty list: the optimistic reaction is gone, and the
    // message still counts as loaded.
    QVERIFY(holder.state().contains(hidden) && holder.state().value(hidden).isEmpty());
    holder.dispose();
}
