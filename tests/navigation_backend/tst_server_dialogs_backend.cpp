/*
 * Exercises the create, join, leave, delete and invite dialogs from widget to database. A test
 * builds a NavUser, starts a dashboard action without awaiting it, answers the modal that appears,
 * and polls until providers, messages or table rows show the outcome. Further users are plain
 * BackendSessions that own servers, accept friendships or read rows with their own sign-in.
 * Exceptions thrown in a test body end in QFAIL, so a failed backend call is reported with its
 * text.
 */
#include "tst_server_dialogs_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/errors.h"
#include "flows/dashboard_flow.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "shell/connectivity_notifier.h"
#include "supabase/auth_client.h"
#include "supabase/realtime_client.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/text.h"
#include "ui/dashboard/server_actions.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_field.h"
#include "ui/panels/invite_dialog.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;

namespace {

/// A user of the whole client with the main screen's state and a page with
/// its overlay layer and message host, where the rail's dialogs open.
struct NavUser : ClientUser {
    explicit NavUser(const QString &stem)
        : ClientUser(stem)
    {
        themeMode = std::make_unique<config::ThemeModeNotifier>(context->preferences());
        theme = std::make_unique<config::ThemeManager>(*themeMode, nullptr, std::chrono::milliseconds(0));
        settle();

        page.resize(1000, 800);
        page.show();
        layer = new ui::kit::OverlayLayer(&page);
        rail = new QWidget(&page);
        snacks = new ui::kit::SnackBarHost(&page, *theme, std::chrono::seconds(30));
        // flow is inherited, so without the reset in the destructor it would outlive page, which
        // is a member of this struct and is destroyed before the base.
        openFlow();
    }

    // The screen's state goes before the page it opens dialogs on.
    ~NavUser() override { flow.reset(); }

    // The values are matched by position, so their order has to follow the fields of the two
    // structs. A fresh set is built on each call, which lets a test pass it straight to an action.
    ui::dashboard::ServerActionDeps deps()
    {
        ui::panels::PanelDeps panels { session->auth(), session->presence(), session->servers(), session->permissions(),
            session->messages(), session->social(), session->roles(), *theme, context->errorZone() };
        return { panels, session->voice(), layer, nullptr, context->clock(), {}, {} };
    }

    /// Starts `action` and waits for its dialog.
    ui::kit::Modal *start(QCoro::Task<> action)
    {
        // Awaiting the action here would block the test: the action goes on only once its dialog
        // is answered, and that happens after this method returns. Its errors go to the context's
        // error zone instead of to the caller.
        core::detach(context->errorZone(), std::move(action));
        // A modal that is already open satisfies this at once, so an earlier dialog has to be gone
        // before the next start. If the wait times out, the result is null.
        waitUntil([this] { return layer->top() != nullptr; });
        return layer->top();
    }

    // Finds a descendant by both type and object name. A null modal, a wrong name and a wrong type
    // all give null, so callers that dereference the result rely on the dialog being open.
    template <class W = QWidget> W *in(ui::kit::Modal *modal, const QString &name)
    {
        return modal ? modal->findChild<W *>(name) : nullptr;
    }

    /// Answers a one-field dialog with `text` and its filled button.
    void answer(ui::kit::Modal *modal, const QString &prefix, const QString &text)
    {
        // The prefix is the dialog's own name: "createServer" leads to "createServer.field" and
        // "createServer.submit". setText replaces what the field held.
        in<QLineEdit>(modal, prefix + s(u".field"))->setText(text);
        // click() does nothing on a disabled button, so a dialog that refuses its text stays open.
        in<QAbstractButton>(modal, prefix + s(u".submit"))->click();
    }

    // Takes the ids from the provider's current state at the moment of the call, so a polling
    // condition has to call it again each time.
    QStringList serverIds()
    {
        QStringList ids;
        for (const models::Server &server : session->servers().serversProvider.read())
            ids.append(server.id);
        return ids;
    }

    // theme is built on *themeMode and the message host on *theme. Members are destroyed in
    // reverse order, so page goes first with its child widgets, then theme, then themeMode; keep
    // this order.
    std::unique_ptr<config::ThemeModeNotifier> themeMode;
    std::unique_ptr<config::ThemeManager> theme;
    QWidget page;
    ui::kit::OverlayLayer *layer = nullptr;
    QWidget *rail = nullptr;
    ui::kit::SnackBarHost *snacks = nullptr;
};

/// A server of `owner`'s with an invite code; `expired` makes the code's time past.
struct OwnedServer {
    // The server is made through the owner's provider, but the invite row is written straight to
    // its table, which allows an expiry that has already passed.
    OwnedServer(BackendSession &owner, bool expired = false)
    {
        owner.servers->serversProvider.get();
        serverId = runTask(owner.servers->serversProvider.get().create(unique(s(u"Club")))).id;
        // The assignment inside the initializer keeps the new code in the member and puts it in
        // the row at once. serverId must be set by then.
        QJsonObject invite { { s(u"server_id"), serverId }, { s(u"created_by"), owner.userId() },
            { s(u"code"), code = newInviteCode() } };
        // Without this the column is left out of the insert and the database decides its value.
        if (expired)
            invite.insert(s(u"expires_at"), s(u"2020-01-01T00:00:00Z"));
        runTask(owner.client.from(s(u"server_invites")).insert(invite).execute());
    }
    // The id and the bare code, without the "invite:" prefix; both are set once the constructor
    // returns.
    QString serverId;
    QString code;
};

// Returns the rows whose column equals the value, read with the given client's sign-in. Tests
// therefore choose a user who can see the rows in question.
QJsonArray rows(supabase::SupabaseClient &client, const QString &table, const QString &column, const QString &value)
{
    auto query = client.from(table);
    query.select().eq(column, value);
    return runTask(query.execute());
}

/// `a` asks `b` to be friends and `b` accepts.
void befriend(supabase::SupabaseClient &a, const QString &aId, supabase::SupabaseClient &b, const QString &bId)
{
    runTask(a.from(s(u"friendships"))
                .insert(QJsonObject { { s(u"requester_id"), aId }, { s(u"addressee_id"), bId } })
                .execute());
    // The request has to be stored before this runs, since an update that matches no row changes
    // nothing. It goes through b's client, so the addressee is the one who accepts.
    auto accept = b.from(s(u"friendships"));
    accept.update(QJsonObject { { s(u"status"), s(u"accepted") } }).eq(s(u"requester_id"), aId);
    runTask(accept.execute());
}

} // namespace

// Covers a blank name, a padded name, the default categories and channels, and the move of the
// selection from an old server to the new one.
void TestServerDialogsBackend::createOpensTheServerOnItsFirstChannel()
{
    try {
        NavUser ann(s(u"ann"));
        auto &servers = ann.session->servers();
        servers.serversProvider.get();
        // Ann looks at a channel of a server of hers when she makes another.
        const QString first = runTask(servers.serversProvider.get().create(unique(s(u"First")))).id;
        // oldChannel must hold a real id. Were it empty, the later comparison would accept
        // whichever channel was selected, even the old one.
        QVERIFY(waitUntil([&] { return servers.selectedChannelIdProvider.read().has_value(); }));
        const auto oldChannel = servers.selectedChannelIdProvider.read();
        QCOMPARE(servers.selectedServerIdProvider.read(), std::optional(first));

        // Blank names make nothing.
        ann.answer(ann.start(ui::dashboard::createServer(ann.deps())), s(u"createServer"), s(u"   "));
        // That nothing was created cannot be polled for, so pending work is finished first and the
        // list is then compared whole.
        QVERIFY(ann.settle());
        QCOMPARE(ann.serverIds(), QStringList { first });

        ann.answer(ann.start(ui::dashboard::createServer(ann.deps())), s(u"createServer"), s(u"  My Srv  "));
        // Selected once the new server's channels have loaded.
        QVERIFY(waitUntil([&] {
            // The server and channel selections can change at different moments. An empty channel
            // also differs from oldChannel, so has_value() is needed to rule out the gap between
            // clearing the old channel and choosing the new one.
            const auto selected = servers.selectedServerIdProvider.read();
            return selected && *selected != first && servers.selectedChannelIdProvider.read() != oldChannel
                && servers.selectedChannelIdProvider.read().has_value();
        }));
        const QList<models::Server> list = servers.serversProvider.read();
        // Looks the server up by the selected id, so the name check below applies to the server
        // that was opened. An empty selection matches no id and ends at cend().
        const auto created = std::find_if(list.cbegin(), list.cend(),
            [&](const models::Server &server) { return server.id == servers.selectedServerIdProvider.read(); });
        QVERIFY(created != list.cend());
        QCOMPARE(created->name, s(u"My Srv"));
        QStringList categories;
        for (const QJsonValue &row :
            rows(ann.session->client(), s(u"channel_categories"), s(u"server_id"), created->id))
            categories.append(row[s(u"name")].toString());
        // The query asks for no order, so the names are sorted before they are compared.
        categories.sort();
        QCOMPARE(categories, (QStringList { s(u"Text"), s(u"Voice") }));
        QString general;
        QStringList channels;
        for (const QJsonValue &row : rows(ann.session->client(), s(u"channels"), s(u"server_id"), created->id)) {
            channels.append(row[s(u"name")].toString() + s(u":") + row[s(u"type")].toString());
            // The channel list checked below has exactly one text channel, so this id is the one
            // the new server is expected to open on.
            if (row[s(u"type")].toString() == s(u"text"))
                general = row[s(u"id")].toString();
        }
        // The sort is case-sensitive and capitals come first, which puts "General:voice" before
        // "general:text".
        channels.sort();
        QCOMPARE(channels, (QStringList { s(u"General:voice"), s(u"general:text") }));
        // The old server's channel was cleared, so the new server opens on its own.
        QCOMPARE(servers.selectedChannelIdProvider.read(), std::optional(general));
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// QtTest runs this before join() and then calls join() once for each row. In form, %1 stands for
// the invite code; an empty message means that joining should succeed.
void TestServerDialogsBackend::join_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("message");
    // With the code ABC this types "INVITE:   ABC", so both letter case and inner spaces have to
    // be tolerated.
    QTest::newRow("prefix in capitals, spaces") << s(u"INVITE:   %1") << QString();
    QTest::newRow("prefix directly") << s(u"invite:%1") << QString();
    QTest::newRow("the bare code") << s(u"%1") << QString();
    // There is no %1 here, so no code is filled in and the empty remainder is expected to be
    // reported as not found.
    QTest::newRow("prefix alone") << s(u"invite:") << s(u"Invite not found. It may have been deleted.");
    QTest::newRow("already a member") << s(u"member:%1") << s(u"You are already a member of this server.");
    QTest::newRow("expired") << s(u"expired:%1") << s(u"This invite has expired.");
}

void TestServerDialogsBackend::join()
{
    QFETCH(QString, form);
    QFETCH(QString, message);
    try {
        BackendSession bob(s(u"bob"));
        NavUser ann(s(u"ann"));
        const bool expired = form.startsWith(s(u"expired:"));
        const bool member = form.startsWith(s(u"member:"));
        OwnedServer server(bob, expired);
        auto &servers = ann.session->servers();
        servers.serversProvider.get();
        if (member) {
            // Ann joins through the service and not the dialog, so her server list is refreshed
            // explicitly on the next line.
            runTask(ann.session->social().inviteServiceProvider.get().useInvite(server.code, ann.id()));
            runTask(servers.serversProvider.get().refresh());
            // The screen opens on the server; Ann goes home.
            QVERIFY(waitUntil([&] { return servers.selectedServerIdProvider.read() == server.serverId; }));
            // With the selection empty beforehand, the final check can tell that the refused join
            // did not open the server.
            servers.selectedServerIdProvider.set(std::nullopt);
        }
        // "member:" and "expired:" only name the case; the rest is typed.
        QString text = expired || member ? form.mid(form.indexOf(QLatin1Char(':')) + 1) : form;
        // arg() warns when a string has no place marker, which is the case for the prefix alone.
        // For "expired:%1" the text is "%1" by now and becomes the bare code.
        if (text.contains(s(u"%1")))
            text = text.arg(server.code);
        ann.answer(ann.start(ui::dashboard::joinServer(ann.deps(), ann.rail)), s(u"joinServer"), text);
        if (message.isEmpty()) {
            // Success is seen by the selection moving to the joined server; the message host has
            // to stay empty.
            QVERIFY(waitUntil([&] { return servers.selectedServerIdProvider.read() == server.serverId; }));
            QVERIFY(ann.serverIds().contains(server.serverId));
            QCOMPARE(ann.snacks->currentText(), QString());
        } else {
            QVERIFY(waitUntil([&] { return !ann.snacks->currentText().isEmpty(); }));
            QCOMPARE(ann.snacks->currentText(), message);
            // A refusal leaves Ann at home, even when she is already a member of the server in
            // question.
            QCOMPARE(servers.selectedServerIdProvider.read(), std::optional<QString>());
        }
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Ann belongs to two servers, has her own one open and leaves the other. Despite the open server
// being unaffected, both selections are expected to end up empty.
void TestServerDialogsBackend::leavingAServerNotSelectedGoesHome()
{
    try {
        BackendSession bob(s(u"bob"));
        NavUser ann(s(u"ann"));
        OwnedServer club(bob);
        auto &servers = ann.session->servers();
        servers.serversProvider.get();
        runTask(ann.session->social().inviteServiceProvider.get().useInvite(club.code, ann.id()));
        const QString own = runTask(servers.serversProvider.get().create(unique(s(u"Own")))).id;
        servers.selectedServerIdProvider.set(own);
        // Both selections hold a value before the leave, so finding them empty afterwards shows
        // that they were cleared.
        QVERIFY(waitUntil([&] { return servers.selectedChannelIdProvider.read().has_value(); }));

        // Cancel leaves everything as it was.
        ui::kit::Modal *ask = ann.start(ui::dashboard::leaveServer(ann.deps(), club.serverId));
        ann.in<QAbstractButton>(ask, s(u"leaveServer.cancel"))->click();
        // Lets any work started by the cancel finish, so that a leave sent by mistake would show
        // in the checks below.
        QVERIFY(ann.settle());
        QVERIFY(ann.serverIds().contains(club.serverId));
        QCOMPARE(servers.selectedServerIdProvider.read(), std::optional(own));

        ask = ann.start(ui::dashboard::leaveServer(ann.deps(), club.serverId));
        ann.in<QAbstractButton>(ask, s(u"leaveServer.confirm"))->click();
        QVERIFY(waitUntil([&] { return !ann.serverIds().contains(club.serverId); }));
        // The selection is cleared after the list drops the server, on a later turn.
        QVERIFY(waitUntil(
            [&] { return !servers.selectedServerIdProvider.read() && !servers.selectedChannelIdProvider.read(); }));
        // Checks the table and not just Ann's local list: of the two members, Bob and Ann, one row
        // is left. Bob reads it because he still belongs to the server.
        QVERIFY(rows(bob.client, s(u"server_members"), s(u"server_id"), club.serverId).size() == 1);
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestServerDialogsBackend::deleteRemovesTheServerWithItsChannels()
{
    try {
        NavUser ann(s(u"ann"));
        auto &servers = ann.session->servers();
        servers.serversProvider.get();
        const QString doomed = runTask(servers.serversProvider.get().create(unique(s(u"Doomed")))).id;
        // Counting two channels first gives the later count of zero its meaning: they existed and
        // were removed.
        QCOMPARE(rows(ann.session->client(), s(u"channels"), s(u"server_id"), doomed).size(), 2);

        ui::kit::Modal *ask = ann.start(ui::dashboard::deleteServer(ann.deps(), doomed, s(u"Doomed")));
        auto *confirm = ann.in<QAbstractButton>(ask, s(u"deleteServer.confirm"));
        // The button starts disabled and the typed word enables it, so a click at this point would
        // have no effect.
        QVERIFY(!confirm->isEnabled());
        // The word to type is DELETE, not the server's name, and the blanks on both sides are
        // tolerated. Keys are sent one by one, as a user would type them.
        QTest::keyClicks(ann.in<QLineEdit>(ask, s(u"deleteServer.field")), s(u" DELETE "));
        QVERIFY(confirm->isEnabled());
        confirm->click();
        QVERIFY(waitUntil([&] { return !ann.serverIds().contains(doomed); }));
        // There is no further wait: once the list lacks the server, the selection has to be empty
        // already.
        QCOMPARE(servers.selectedServerIdProvider.read(), std::optional<QString>());
        QCOMPARE(rows(ann.session->client(), s(u"channels"), s(u"server_id"), doomed).size(), 0);
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Follows one invite dialog through generating a code, choosing friends, a send that partly fails
// and a second one that succeeds. The steps build on each other, so their order matters.
void TestServerDialogsBackend::inviteDialogStoresAndSends()
{
    try {
        NavUser bob(s(u"bob"));
        BackendSession member(s(u"mia"));
        BackendSession carl(s(u"carl"));
        BackendSession dan(s(u"dan"));
        auto &servers = bob.session->servers();
        servers.serversProvider.get();
        const QString club = runTask(servers.serversProvider.get().create(unique(s(u"Club")))).id;
        // All three are friends of Bob, so membership is what sets Mia apart when she is not
        // suggested.
        for (BackendSession *other : { &member, &carl, &dan })
            befriend(bob.session->client(), bob.id(), other->client, other->userId());
        // Mia is a member already: she is never offered.
        const QString code
            = runTask(bob.session->social().inviteServiceProvider.get().createInvite(bob.id(), {}, club)).code;
        // The call carries only the code; the user who joins is the one signed in on Mia's client.
        runTask(member.client.rpc(s(u"join_server"), QJsonObject { { s(u"p_code"), code } }));
        // The friendships were written straight to the table, so Bob's provider is brought up to
        // date before the dialog uses it.
        runTask(bob.session->social().friendshipsProvider.get().refresh());

        ui::kit::Modal *modal = bob.start(ui::dashboard::showInviteDialog(bob.deps(), club));
        auto *dialog = bob.in<ui::panels::InviteDialog>(modal, s(u"invite"));
        QVERIFY(dialog);
        QVERIFY(waitUntil([&] { return dialog->isLoaded(); }));

        // A week's code: stored with its expiry, the lifetime locked.
        bob.in<QAbstractButton>(modal, s(u"invite.expiry:7d"))->click();
        // The lifetime is picked before generating, because the choice is locked once a code
        // exists.
        bob.in<QAbstractButton>(modal, s(u"invite.generate"))->click();
        QVERIFY(waitUntil([&] { return dialog->generatedCode().has_value(); }));
        // Dereferencing is sound here because a failed QVERIFY above would have left the function.
        const QJsonArray stored
            = rows(bob.session->client(), s(u"server_invites"), s(u"code"), *dialog->generatedCode());
        QCOMPARE(stored.size(), 1);
        const qint64 left = core::UtcTime::parseIso(stored.at(0)[s(u"expires_at")].toString()).microseconds()
            - core::SystemClock().now().microseconds();
        // Seven days are 7 * 86400 = 604800 seconds, compared here in microseconds. The 30 seconds
        // either way allow for the time spent since generating and for clocks that differ.
        QVERIFY(std::abs(left - 604800LL * 1'000'000) < 30LL * 1'000'000);
        QVERIFY(!bob.in<QAbstractButton>(modal, s(u"invite.expiry:1h"))->isEnabled());

        auto *search = bob.in<ui::kit::TextField>(modal, s(u"invite.search"));
        // The condition types into the field on each poll. Mia's absence alone could mean that no
        // suggestions are ready yet, so Carl has to be offered in the same pass. The field is left
        // holding Carl's name, which the Return key below relies on.
        QVERIFY(waitUntil([&] {
            search->setText(member.username().left(3));
            const bool offered = dialog->suggestions().contains(member.userId());
            search->setText(carl.username());
            return !offered && dialog->suggestions() == QStringList { carl.userId() };
        }));
        QTest::keyClick(search, Qt::Key_Return);
        search->setText(dan.username());
        // Dan must be the sole suggestion before Return is pressed, or the key could pick someone
        // else.
        QVERIFY(waitUntil([&] { return dialog->suggestions() == QStringList { dan.userId() }; }));
        // The floating list: raised with a shadow, under the field, and
        // following it when the window changes size.
        QWidget *floating = nullptr;
        // The list is searched for from the page and not the modal. The assignment inside the
        // condition keeps the pointer for the checks that follow.
        QVERIFY(waitUntil([&] { return (floating = bob.page.findChild<QWidget *>(s(u"invite.suggestions"))); }));
        QVERIFY(floating->graphicsEffect());
        // The point is taken in the field's coordinates and mapped to the list's parent: for a
        // field 40 high it is (0, 44), a gap of 4 pixels. Positions are read anew on each call, so
        // the same check serves after the resize.
        const auto underField = [&] {
            return floating->pos() == search->mapTo(floating->parentWidget(), QPoint(0, search->height() + 4));
        };
        QVERIFY(waitUntil(underField));
        bob.page.resize(1300, 1000);
        QVERIFY(waitUntil(underField));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(dialog->chosen(), (QStringList { carl.userId(), dan.userId() }));

        // Dan leaves Bob's friends before the send: his message is refused.
        auto unfriend = dan.client.from(s(u"friendships"));
        // Both ends of the friendship are named, so Bob's friendships with Mia and Carl stay.
        unfriend.remove().eq(s(u"requester_id"), bob.id()).eq(s(u"addressee_id"), dan.userId());
        runTask(unfriend.execute());
        bob.in<QAbstractButton>(modal, s(u"invite.send"))->click();
        QVERIFY(waitUntil([&] { return !bob.snacks->currentText().isEmpty(); }));
        // One failure keeps the whole choice, including Carl, who did get his message. The next
        // send therefore reaches him again.
        QCOMPARE(dialog->chosen(), (QStringList { carl.userId(), dan.userId() }));
        const QJsonArray toCarl = rows(carl.client, s(u"direct_messages"), s(u"recipient_id"), carl.userId());
        QCOMPARE(toCarl.size(), 1);
        const QString sent = toCarl.at(0)[s(u"content")].toString();
        QVERIFY(sent.startsWith(s(u"invite:")));
        // "invite:" has 7 characters and the code 8, which makes 15; mid(7) below cuts out the
        // code.
        QCOMPARE(sent.size(), 15);
        // The sent code also has to be stored as an invite with Carl as its recipient, not merely
        // appear in the text.
        const QJsonArray carlInvites = rows(carl.client, s(u"server_invites"), s(u"recipient_id"), carl.userId());
        QCOMPARE(carlInvites.size(), 1);
        QCOMPARE(carlInvites.at(0)[s(u"code")].toString(), sent.mid(7));

        // With Dan a friend again both get theirs.
        befriend(bob.session->client(), bob.id(), dan.client, dan.userId());
        bob.in<QAbstractButton>(modal, s(u"invite.send"))->click();
        // The choice empties once the send has succeeded for everyone, so this marks its end.
        QVERIFY(waitUntil([&] { return dialog->chosen().isEmpty(); }));
        // Carl has one message from the partly failed send and one from this; Dan has just this
        // one.
        QCOMPARE(rows(carl.client, s(u"direct_messages"), s(u"recipient_id"), carl.userId()).size(), 2);
        QCOMPARE(rows(dan.client, s(u"direct_messages"), s(u"recipient_id"), dan.userId()).size(), 1);
        modal->close();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
