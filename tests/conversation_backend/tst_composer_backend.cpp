/*
 * Drives the message composer from keystroke to database: text and picked files go in through the
 * real widget, and the stored rows are read back with a service-role client, so the screen and the
 * backend are checked against each other. Each test builds a Writer, a user with a window of its
 * own, and most add a Club, a server of Bob's that the writer joins by invite. The Writer has to
 * exist before its Club, and a channel or conversation has to be open before typing or picking,
 * since that is where the composer is made. No real-time feed runs, so held messages come from the
 * first load or from the answer to the writer's own insert.
 */
#include "tst_composer_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "flows/composer_rules.h"
#include "module/backend_session.h"
#include "stub_extension.h"
#include "supabase/storage_client.h"
#include "support/coro_test.h"
#include "support/png.h"
#include "support/text.h"
#include "ui/dashboard/dashboard_wiring.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/attachment_strip.h"
#include "ui/messages/composer.h"
#include "ui/messages/composer_text_edit.h"
#include "ui/messages/reply_preview.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using ui::messages::Composer;

namespace {

/// A client of the service role, for what an operator or an extension's
/// developer sets up.
struct Admin {
    Admin()
        : client(supabase::ClientOptions { backend().url(), backend().serviceKey() }, transport, secrets, clock)
    {
    }
    supabase::NetworkTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    // Has to stay last: members are initialised in declaration order, and the constructor hands
    // the three above to this one. Destruction runs the other way, so the client goes before them.
    supabase::SupabaseClient client;
};

// Built on first use by the local static and then shared by every test in the process. The service
// role bypasses Supabase's row-level rules, so a read through it shows what is stored, not what
// Ann may see.
Admin &admin()
{
    static Admin privileged;
    return privileged;
}

// A row without an id, or with one that is not a string, gives an empty string and no error.
QString idOf(const QJsonObject &row)
{
    return row.value(s(u"id")).toString();
}

/// A user of the whole client with a composer at the foot of a window.
struct Writer : ClientUser {
    // Makes the window ready but no composer; that waits for openChannel() or openConversation().
    // The composer dependencies get the same fake file dialog that pick() fills.
    explicit Writer(const QString &stem)
        : ClientUser(stem)
        , preferences(prefsDir.filePath(s(u"theme.json")))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
        , composers(ui::dashboard::composerDepsOf(*session, &fakes.files))
    {
        auto *snacks = new ui::kit::SnackBarHost(&window, theme);
        // snack() finds the host by this name.
        snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
        // The parent argument installs the layout on the window; show() adds each composer to it.
        new QVBoxLayout(&window);
        window.resize(700, 500);
    }
    // Runs before any member is destroyed, so the composer goes while the theme, the window and
    // the base class's session all still exist. If none was shown, or a test has deleted it, the
    // pointer is null and the delete does nothing.
    ~Writer() override { delete composer.data(); }

    ui::panels::PanelDeps deps()
    {
        return { session->auth(), session->presence(), session->servers(), session->permissions(), session->messages(),
            session->social(), session->roles(), theme, context->errorZone() };
    }
    ui::dashboard::ComposerDeps composerDeps() const { return composers; }

    /// The channel's messages loaded, without any real-time feed; waits
    /// until the rights are known (while they load the input is off).
    void openChannel(const QString &serverId, const QString &channelId, bool maySend = true)
    {
        session->servers().selectedServerIdProvider.set(serverId);
        session->servers().selectedChannelIdProvider.set(channelId);
        runTask(session->messages().channelMessagesProvider.get().load(channelId));
        // The ids are set at once, but the channel behind them may still be resolving; the
        // composer is made after it has.
        QVERIFY(waitUntil([&] { return session->servers().selectedChannelProvider.read().has_value(); }));
        show(ui::dashboard::makeChannelComposer(deps(), composerDeps()));
        // The view right serves as the sign that the rights have arrived. It is granted even where
        // sending or attaching is denied, so this wait also ends in a channel that Ann may not
        // write to.
        QVERIFY(waitUntil([&] {
            return session->permissions()
                .hasChannelPermissionProvider(
                    providers::ChannelPermissionKey { channelId, models::Permission::ViewChannel })
                .read();
        }));
        // As the rights are known by now, an input that is off means refused, not still loading.
        // That is what makes `maySend` false a real check.
        QVERIFY(waitUntil([&] { return composer->model().enabled == maySend; }));
        // show() may have asked for focus while the input was still off, and Qt ignores that
        // request for a disabled widget.
        input()->setFocus();
    }
    // Loads the messages between the writer and `friendId`, then shows a direct-message composer.
    // Channel rights play no part, so there is no wait for them as in openChannel().
    void openConversation(const QString &friendId)
    {
        session->social().selectedFriendIdProvider.set(friendId);
        runTask(session->messages().dmMessagesProvider.get().load(id(), friendId));
        show(ui::dashboard::makeDmComposer(deps(), composerDeps()));
    }
    void show(Composer *made)
    {
        // As the dashboard does: one composer per open conversation.
        delete composer.data();
        // The QPointer turns null when its composer is deleted, so a test may delete the composer
        // itself and then open another conversation.
        composer = made;
        window.layout()->addWidget(made);
        window.show();
        window.activateWindow();
        // A widget has keyboard focus only in the active window, and the tests check hasFocus()
        // later.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        input()->setFocus();
    }

    ui::messages::ComposerTextEdit *input() const { return composer->input(); }
    /// Types `text` and presses Enter; waits until the send has ended.
    void send(const QString &text)
    {
        // An empty `text` types nothing, so Enter then sends the picked files alone, or a draft
        // that is already in the input.
        QTest::keyClicks(input(), text);
        QTest::keyClick(input(), Qt::Key_Return);
        // Sending begins inside the key event itself, as refusedInsertPutsTextAndFilesBack()
        // checks, so this wait cannot take "not yet started" for "finished".
        QVERIFY(waitUntil([&] { return !composer->isSending(); }));
    }
    /// Files the fake dialog returns, written to disk and picked.
    void pick(const QList<QPair<QString, QByteArray>> &files)
    {
        QStringList paths;
        for (const auto &[relative, bytes] : files) {
            // The name may include a folder, as in "other/cat one.png", which lets two picks share
            // one file name. The folder is created before the file is opened.
            const QString path = picks.filePath(relative);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // `file` is flushed and closed at the end of each round, so all the bytes are on disk
            // before pickFiles() runs.
            file.write(bytes);
            paths.append(path);
        }
        // Has to be set before pickFiles(), which gets these paths as the user's choice.
        fakes.files.nextOpen = paths;
        composer->pickFiles();
    }
    QString snack() const
    {
        // The constructor made the host, so the search finds it. The text is empty as long as
        // nothing has been reported, which the tests use as proof of a send without complaint.
        return window.findChild<ui::kit::SnackBarHost *>(ui::kit::SnackBarHost::kRootName)->currentText();
    }

    // The next three build on each other in this order: the mode takes the preferences and the
    // theme takes the mode. Since destruction is in reverse, the window further down is gone
    // before the theme its widgets were given.
    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    // Made once and copied for each composer, so what it refers to outlasts a single composer.
    const ui::dashboard::ComposerDeps composers;
    // The folder and the picked files in it are deleted together with the writer.
    QTemporaryDir picks;
    QWidget window;
    QPointer<Composer> composer;
};

// The colour makes one picture differ from the next. The bytes are PNG whatever the file is
// called, so dog.jpg and two.gif in the tests hold PNG data as well.
QByteArray png(QColor color)
{
    return encodedPng({ 24, 16 }, color, QImage::Format_RGB32);
}

/// Bob's server with its first text channel and Ann as a member.
struct Club {
    // Sets up everything as Bob and then lets `member` join. The steps depend on each other: the
    // server's id selects the channels and goes into the invite, and the invite's code is what the
    // member joins with.
    explicit Club(Writer &member)
        : bob(s(u"bob"))
    {
        bob.servers->serversProvider.get();
        serverId = runTask(bob.servers->serversProvider.get().create(unique(s(u"Club")))).id;
        bob.servers->selectedServerIdProvider.set(serverId);
        bob.servers->channelsProvider.get();
        // Throws, because an early return from a constructor would hand the test a half-built
        // club.
        if (!waitUntil([&] { return bob.servers->channelsProvider.get().isLoaded(); }))
            throw std::runtime_error("the channels did not load");
        // Keeps the first text channel in sorted order; once `general` is set, later ones are
        // passed over. The tests expect this channel to be called general, as in the hint "Message
        // #general".
        for (const models::Channel &channel : bob.servers->sortedChannelsProvider.read()) {
            if (channel.type == models::ChannelType::Text && general.isEmpty())
                general = channel.id;
        }
        QJsonObject invite { { s(u"server_id"), serverId }, { s(u"created_by"), bob.userId() },
            { s(u"code"), newInviteCode() } };
        runTask(bob.client.from(s(u"server_invites")).insert(invite).execute());
        // Called through the member's own client, so that the membership goes to the member and
        // not to Bob.
        runTask(member.session->client().rpc(
            s(u"join_server"), QJsonObject { { s(u"p_code"), invite.value(s(u"code")) } }));
    }

    // Adds a text channel to the server Bob has selected, which the constructor set to this
    // club's.
    QString channel(const QString &name)
    {
        return runTask(bob.servers->channelsProvider.get().create(std::nullopt, name, models::ChannelType::Text)).id;
    }
    /// Bob's message in `channelId`.
    models::Message post(const QString &channelId, const QString &content)
    {
        const QJsonObject row { { s(u"channel_id"), channelId }, { s(u"user_id"), bob.userId() },
            { s(u"content"), content } };
        // select() makes the insert return the stored row, so the message carries the id from the
        // database and can serve as a reply target.
        return models::Message::fromJson(runTask(bob.client.from(s(u"messages")).insert(row).select().single()));
    }
    // Oldest first: a message that Bob posted beforehand is at index 0, and the one a test has
    // just sent is the last.
    QJsonArray messagesIn(const QString &channelId)
    {
        return runTask(admin()
                           .client.from(s(u"messages"))
                           .select()
                           .eq(s(u"channel_id"), channelId)
                           .order(s(u"created_at"), supabase::Order::Ascending)
                           .execute());
    }

    BackendSession bob;
    QString serverId;
    QString general;
};

/// The object names of stored attachment paths, removed on the way (they must exist).
int removeStored(const QStringList &paths)
{
    QStringList objects;
    // The bucket is already named by from(), so its prefix is cut off the path:
    // "messages/dm/x.png" becomes "dm/x.png".
    for (const QString &path : paths)
        objects.append(path.mid(QStringLiteral("messages/").size()));
    // The answer lists the objects that were removed, so a result below paths.size() means that
    // some were not stored.
    return int(runTask(admin().client.storage().from(s(u"messages")).remove(objects)).size());
}

} // namespace

void TestComposerBackend::sendStoresTrimmedTextWithTheReplyAndShowsItAtOnce()
{
    Writer ann(s(u"ann"));
    Club club(ann);
    const models::Message earlier = club.post(club.general, s(u"earlier"));
    ann.openChannel(club.serverId, club.general);
    // Set after openChannel(), because opening a channel brings in that channel's own reply state
    // and would replace this one.
    ann.session->messages().replyToMessageProvider.set(earlier);
    QVERIFY(waitUntil([&] { return ann.composer->replyBar()->isVisible(); }));
    QCOMPARE(ann.composer->model().hint, s(u"Message #general"));

    ann.send(s(u"  hello  "));
    // No feed is open: the row the insert returned is shown.
    const auto &held = ann.session->messages().channelMessagesProvider.read().messages;
    // Bob's message from the first load and Ann's new one.
    QCOMPARE(held.size(), 2);
    QCOMPARE(held.last().content, s(u"hello"));
    QCOMPARE(held.last().replyTo, earlier.id);
    QVERIFY(!ann.session->messages().replyToMessageProvider.read());
    QVERIFY(!ann.composer->replyBar()->isVisible());
    QCOMPARE(ann.input()->toPlainText(), QString());
    QVERIFY(ann.input()->hasFocus());

    const QJsonArray stored = club.messagesIn(club.general);
    QCOMPARE(stored.size(), 2);
    const QJsonObject row = stored.at(1).toObject();
    QCOMPARE(row.value(s(u"content")).toString(), s(u"hello"));
    QCOMPARE(row.value(s(u"reply_to")).toString(), earlier.id);
    QCOMPARE(row.value(s(u"id")).toString(), held.last().id);
    // Without files the column is null, not an empty list.
    QVERIFY(row.value(s(u"attachments")).isNull());
    QVERIFY(ann.errors.isEmpty());
}

void TestComposerBackend::draftAndReplyStayWithTheirChannel()
{
    Writer ann(s(u"ann"));
    Club club(ann);
    const QString offTopic = club.channel(s(u"off-topic"));
    const models::Message earlier = club.post(club.general, s(u"earlier"));
    ann.openChannel(club.serverId, club.general);
    ann.session->messages().replyToMessageProvider.set(earlier);
    // Left unsent. The next openChannel() deletes this composer, so the draft has to be kept
    // outside the widget to come back later.
    QTest::keyClicks(ann.input(), s(u"I agree"));

    // The answered message of #general is not answered from another channel.
    ann.openChannel(club.serverId, offTopic);
    QVERIFY(!ann.session->messages().replyToMessageProvider.read());
    QVERIFY(waitUntil([&] { return !ann.composer->replyBar()->isVisible(); }));
    QCOMPARE(ann.input()->toPlainText(), QString());
    ann.send(s(u"over here"));

    ann.openChannel(club.serverId, club.general);
    // A new composer for #general starts with the old draft, and the reply that was cleared for
    // the other channel is set again.
    QCOMPARE(ann.input()->toPlainText(), s(u"I agree"));
    QCOMPARE(ann.session->messages().replyToMessageProvider.read(), std::optional(earlier));
    QVERIFY(waitUntil([&] { return ann.composer->replyBar()->isVisible(); }));
    // Enter alone, with nothing typed: the restored text and reply must be what is sent, not just
    // what is displayed.
    QTest::keyClick(ann.input(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return !ann.composer->isSending(); }));

    const QJsonArray there = club.messagesIn(offTopic);
    QCOMPARE(there.size(), 1);
    // The message in the other channel carries no trace of the reply that was pending in #general.
    QVERIFY(there.at(0).toObject().value(s(u"reply_to")).isNull());
    const QJsonArray here = club.messagesIn(club.general);
    QCOMPARE(here.size(), 2);
    QCOMPARE(here.at(1).toObject().value(s(u"content")).toString(), s(u"I agree"));
    QCOMPARE(here.at(1).toObject().value(s(u"reply_to")).toString(), earlier.id);
    QVERIFY(ann.errors.isEmpty());
}

void TestComposerBackend::picturesUploadInPickOrderUnderDistinctNames()
{
    Writer ann(s(u"ann"));
    Club club(ann);
    ann.openChannel(club.serverId, club.general);
    // Two of them share a name; the second picks come from another folder.
    ann.pick({ { s(u"cat one.png"), png(Qt::red) }, { s(u"dog.jpg"), png(Qt::green) },
        { s(u"other/cat one.png"), png(Qt::blue) } });
    QCOMPARE(ann.composer->attachmentStrip()->tileCount(), 3);
    // No text is typed, so the three files make up the whole message.
    ann.send(QString());
    QCOMPARE(ann.composer->attachmentStrip()->tileCount(), 0);
    // The snack bar's text is passed along so that a failed upload or insert prints its reason in
    // the test log.
    QVERIFY2(ann.errors.isEmpty() && ann.snack().isEmpty(), qPrintable(ann.snack()));

    const QJsonArray stored = club.messagesIn(club.general);
    QCOMPARE(stored.size(), 1);
    const QJsonObject row = stored.first().toObject();
    // Files alone: no content.
    QVERIFY(row.value(s(u"content")).isNull());
    const QJsonArray records = row.value(s(u"attachments")).toArray();
    QCOMPARE(records.size(), 3);
    // Group 1 is the number before the hyphen and group 2 the object name after it; the folders
    // are the channel and then the sender.
    const QRegularExpression pattern(QStringLiteral("^messages/%1/%2/(\\d+)-(.+)$").arg(club.general, ann.id()));
    const QStringList names { s(u"cat one.png"), s(u"dog.jpg"), s(u"cat one.png") };
    QStringList paths;
    qint64 lastStamp = 0;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject record = records.at(i).toObject();
        // QJsonObject returns its keys sorted, so the expected list has to be alphabetical. The
        // comparison also fails if a record gains a further field.
        QCOMPARE(record.keys(), (QStringList { s(u"filename"), s(u"path"), s(u"type") }));
        QCOMPARE(record.value(s(u"filename")).toString(), names.at(i));
        QCOMPARE(record.value(s(u"type")).toString(), s(u"image"));
        const QString path = record.value(s(u"path")).toString();
        const auto match = pattern.match(path);
        QVERIFY2(match.hasMatch(), qPrintable(path));
        // The record keeps the name as picked, while the path uses the form that objectFileName()
        // makes of it.
        QCOMPARE(match.captured(2), flows::objectFileName(names.at(i)));
        // Each number must be larger than the one before. This keeps the two files named "cat
        // one.png" apart and shows that the uploads follow the order of picking; starting from 0,
        // the first number just has to be positive.
        QVERIFY(match.captured(1).toLongLong() > lastStamp);
        lastStamp = match.captured(1).toLongLong();
        paths.append(path);
    }
    // Removing them proves that all three objects were really stored, and leaves the bucket
    // without them.
    QCOMPARE(removeStored(paths), 3);
}

void TestComposerBackend::refusedInsertPutsTextAndFilesBack()
{
    Writer ann(s(u"ann"));
    Club club(ann);
    // The backend refuses a reply target that is no message id.
    models::Message broken = club.post(club.general, s(u"earlier"));
    ann.openChannel(club.serverId, club.general);
    // Changes this local copy alone, after the channel was loaded. Bob's stored message keeps its
    // id, and the insert fails on the reply target.
    broken.id = s(u"not-an-id");
    ann.session->messages().replyToMessageProvider.set(broken);
    ann.pick({ { s(u"a.png"), png(Qt::red) }, { s(u"b.png"), png(Qt::green) } });
    QVERIFY(waitUntil([&] { return ann.composer->replyBar()->isVisible(); }));

    // Typed by hand instead of with send(), which would wait for the end and miss the state in
    // between.
    QTest::keyClicks(ann.input(), s(u"  hello  "));
    QTest::keyClick(ann.input(), Qt::Key_Return);
    // No event loop has run since Enter, so the request cannot have been answered yet.
    QVERIFY(ann.composer->isSending());
    QVERIFY(!ann.composer->attachButton()->isEnabled());
    // The input still takes text while the send is under way.
    QTest::keyClicks(ann.input(), s(u"meanwhile"));
    // Taken away on purpose, so that hasFocus() at the end shows the composer asking for it again.
    ann.input()->clearFocus();
    QVERIFY(waitUntil([&] { return !ann.composer->isSending(); }));

    // The refused text goes in front of what was typed in the meantime, with a line break between:
    // "  hello  " was trimmed to "hello", and "meanwhile" follows on its own line.
    QCOMPARE(ann.input()->toPlainText(), s(u"hello\nmeanwhile"));
    QCOMPARE(ann.composer->attachmentStrip()->tileCount(), 2);
    QCOMPARE(ann.composer->pendingFiles().at(1).name, s(u"b.png"));
    // The reply is not put back with the text and files, so the next Enter does not repeat the
    // target that was refused.
    QVERIFY(!ann.session->messages().replyToMessageProvider.read());
    QVERIFY(!ann.composer->replyBar()->isVisible());
    QVERIFY(!ann.snack().isEmpty());
    QVERIFY(ann.composer->attachButton()->isEnabled());
    QVERIFY(ann.input()->hasFocus());
    // Only Bob's message; the uploaded files stay for the next attempt's new names.
    QCOMPARE(club.messagesIn(club.general).size(), 1);
    // Just Bob's message is held: the failed send leaves no row of its own behind.
    QCOMPARE(ann.session->messages().channelMessagesProvider.read().messages.size(), 1);
}

void TestComposerBackend::gatingFollowsTheChannelRights()
{
    Writer ann(s(u"ann"));
    Club club(ann);
    const QString quiet = club.channel(s(u"quiet"));
    const QString noFiles = club.channel(s(u"nofiles"));
    // The default role's id; the denials below are tied to this role and reach Ann as an ordinary
    // member.
    const QString roleId = idOf(runTask(admin()
                                            .client.from(s(u"server_roles"))
                                            .select(s(u"id"))
                                            .eq(s(u"server_id"), club.serverId)
                                            .eq(s(u"is_default"), true)
                                            .single()));
    // bit() gives a position and the column wants a mask, so a permission at bit 3 would become 8.
    // Shifting a 64-bit one keeps positions above 31 valid.
    const qint64 send = qint64(1) << models::Permission(models::Permission::SendMessages).bit();
    const qint64 attach = qint64(1) << models::Permission(models::Permission::AttachFiles).bit();
    // Stored before Ann opens either channel, so the rights are already there to be found when she
    // loads them.
    runTask(admin()
                .client.from(s(u"channel_permission_overrides"))
                .insert(QJsonArray {
                    QJsonObject { { s(u"channel_id"), quiet }, { s(u"role_id"), roleId }, { s(u"deny"), send } },
                    QJsonObject { { s(u"channel_id"), noFiles }, { s(u"role_id"), roleId }, { s(u"deny"), attach } } })
                .execute());

    // `false` makes the helper wait for an input that is off; with the default it would wait in
    // vain.
    ann.openChannel(club.serverId, quiet, false);
    QVERIFY(!ann.input()->isEnabled());
    QCOMPARE(ann.input()->placeholderText(), s(u"You do not have permission to send messages in this channel"));
    QVERIFY(!ann.composer->attachButton()->isVisible());

    // The quiet channel's composer goes before the next channel is selected, so it does not live
    // through the switch.
    delete ann.composer.data();
    ann.openChannel(club.serverId, noFiles);
    // The overrides may land after the roles.
    QVERIFY(waitUntil([&] { return !ann.composer->model().canAttach; }));
    // The two rights act separately: without the right to attach, the button is hidden but text
    // still goes out.
    QVERIFY(ann.input()->isEnabled());
    QCOMPARE(ann.input()->placeholderText(), s(u"Message #nofiles"));
    QVERIFY(!ann.composer->attachButton()->isVisible());
    ann.send(s(u"words still go"));
    QCOMPARE(club.messagesIn(noFiles).size(), 1);
}

void TestComposerBackend::slashCommands()
{
    Writer ann(s(u"ann"));
    Club club(ann);
    StubExtension hook(backend().url(), backend().serviceKey());
    // Has to listen before the rows are written, since the first of them stores the address taken
    // from the stub.
    QVERIFY(hook.listen());
    // Three rows make the command available: the approved extension, its command and its
    // installation on this server. The last two need the id returned here.
    const QString extensionId
        = idOf(runTask(admin()
                           .client.from(s(u"extensions"))
                           .insert(QJsonObject { { s(u"name"), unique(s(u"Ship")) }, { s(u"status"), s(u"approved") },
                               { s(u"webhook_url"), hook.webhookUrl().toString() } })
                           .select(s(u"id"))
                           .single()));
    runTask(admin()
                .client.from(s(u"extension_slash_commands"))
                .insert(QJsonObject { { s(u"extension_id"), extensionId }, { s(u"command"), s(u"deploy") },
                    { s(u"description"), s(u"Ships it") }, { s(u"args_hint"), s(u"<env>") } })
                .execute());
    runTask(admin()
                .client.from(s(u"server_extensions"))
                .insert(QJsonObject { { s(u"server_id"), club.serverId }, { s(u"extension_id"), extensionId } })
                .execute());
    const models::Message earlier = club.post(club.general, s(u"earlier"));
    ann.openChannel(club.serverId, club.general);
    // Which words count as a command depends on this list, so nothing is typed before it has
    // loaded.
    QVERIFY(waitUntil([&] {
        return ann.session->extensions().slashCommandsProvider.read().status
            == state::Async<QList<models::SlashCommand>>::Status::Data;
    }));
    ann.session->messages().replyToMessageProvider.set(earlier);

    // A known command: the block is stored, the webhook told; the reply waits.
    ann.send(s(u"/deploy   prod   eu"));
    QVERIFY(waitUntil([&] { return hook.calls().size() == 1; }));
    QJsonArray stored = club.messagesIn(club.general);
    QCOMPARE(stored.size(), 2);
    // Runs of spaces between the arguments shrink to one: "/deploy   prod   eu" gives the command
    // "deploy" and the args "prod eu", stored as JSON inside the block.
    QCOMPARE(stored.at(1).toObject().value(s(u"content")).toString(),
        s(u":::slash\n{\"command\":\"deploy\",\"args\":\"prod eu\"}\n:::"));
    QVERIFY(stored.at(1).toObject().value(s(u"reply_to")).isNull());
    const QJsonObject body = hook.calls().first().json;
    QCOMPARE(body.value(s(u"event")).toString(), s(u"slash_command"));
    QCOMPARE(body.value(s(u"server_id")).toString(), club.serverId);
    QCOMPARE(body.value(s(u"extension_id")).toString(), extensionId);
    const QJsonObject data = body.value(s(u"data")).toObject();
    QCOMPARE(data.value(s(u"command")).toString(), s(u"deploy"));
    QCOMPARE(data.value(s(u"args")).toString(), s(u"prod eu"));
    QCOMPARE(data.value(s(u"channel_id")).toString(), club.general);
    QCOMPARE(data.value(s(u"user_id")).toString(), ann.id());
    // A command does not use up the pending reply; the plain text sent next does.
    QCOMPARE(ann.session->messages().replyToMessageProvider.read()->id, earlier.id);
    QCOMPARE(ann.input()->toPlainText(), QString());

    // Another letter case is no command: plain text, with the reply.
    ann.send(s(u"/Deploy a  b"));
    stored = club.messagesIn(club.general);
    QCOMPARE(stored.size(), 3);
    // The double space becomes one here too, although this goes out as plain text. Direct messages
    // keep such spaces, as directMessages() shows.
    QCOMPARE(stored.at(2).toObject().value(s(u"content")).toString(), s(u"/Deploy a b"));
    QCOMPARE(stored.at(2).toObject().value(s(u"reply_to")).toString(), earlier.id);
    QVERIFY(!ann.session->messages().replyToMessageProvider.read());
    // Still the one call from the first command.
    QCOMPARE(hook.calls().size(), 1);

    // With a file waiting the command is plain text too, with the file.
    ann.pick({ { s(u"plan.png"), png(Qt::red) } });
    ann.send(s(u"/deploy x"));
    stored = club.messagesIn(club.general);
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored.at(3).toObject().value(s(u"content")).toString(), s(u"/deploy x"));
    QCOMPARE(stored.at(3).toObject().value(s(u"attachments")).toArray().size(), 1);
    QCOMPARE(hook.calls().size(), 1);

    // A failing webhook keeps the message and puts the command back.
    hook.setReplyStatus(500);
    ann.send(s(u"/deploy prod"));
    // Needs no wait: the command is put back because of the webhook's answer, so the call has been
    // made by the time the send ends.
    QCOMPARE(hook.calls().size(), 2);
    // Bob's message, the first block, the two plain texts and this command, which stays stored
    // although its webhook failed.
    QCOMPARE(club.messagesIn(club.general).size(), 5);
    QCOMPARE(ann.input()->toPlainText(), s(u"/deploy prod"));
    QVERIFY(!ann.snack().isEmpty());
    // The failure is told to the user in the snack bar and does not reach the client's error list.
    QVERIFY(ann.errors.isEmpty());
}

void TestComposerBackend::directMessages()
{
    Writer ann(s(u"ann"));
    Writer bob(s(u"bob"));
    Writer stranger(s(u"stranger"));
    // Written directly as accepted, which skips the steps of asking and agreeing.
    runTask(admin()
                .client.from(s(u"friendships"))
                .insert(QJsonObject { { s(u"requester_id"), ann.id() }, { s(u"addressee_id"), bob.id() },
                    { s(u"status"), s(u"accepted") } })
                .execute());
    ann.openConversation(bob.id());
    // Bob's profile is not in the cache yet, so the hint falls back to "friend". Once fetchMany()
    // has brought it in, the open composer changes its hint to his name without being made again.
    QCOMPARE(ann.composer->model().hint, s(u"Message friend"));
    QVERIFY(ann.composer->attachButton()->isVisible());
    runTask(ann.session->auth().userCacheProvider.get().fetchMany({ bob.id() }));
    QVERIFY(waitUntil([&] { return ann.composer->model().hint == s(u"Message ") + bob.username; }));

    // Inserted through Bob's client, as he is the sender; the returned row gives Ann a real
    // message to answer.
    const QJsonObject earlierRow = runTask(bob.session->client()
                                               .from(s(u"direct_messages"))
                                               .insert(QJsonObject { { s(u"sender_id"), bob.id() },
                                                   { s(u"recipient_id"), ann.id() }, { s(u"content"), s(u"earlier") } })
                                               .select()
                                               .single());
    ann.session->messages().replyToDmProvider.set(models::DirectMessage::fromJson(earlierRow));
    ann.pick({ { s(u"one.png"), png(Qt::red) }, { s(u"two.gif"), png(Qt::green) } });
    // Sent as it was typed, white space and all.
    ann.send(s(u"/x  y"));
    QVERIFY2(ann.snack().isEmpty(), qPrintable(ann.snack()));

    // Filtering by sender is enough, as Ann has sent just this one direct message.
    const QJsonArray sent
        = runTask(admin().client.from(s(u"direct_messages")).select().eq(s(u"sender_id"), ann.id()).execute());
    QCOMPARE(sent.size(), 1);
    const QJsonObject row = sent.first().toObject();
    QCOMPARE(row.value(s(u"content")).toString(), s(u"/x  y"));
    QCOMPARE(row.value(s(u"reply_to")).toString(), idOf(earlierRow));
    QCOMPARE(row.value(s(u"recipient_id")).toString(), bob.id());
    const QJsonArray records = row.value(s(u"attachments")).toArray();
    QCOMPARE(records.size(), 2);
    QStringList paths;
    for (const QJsonValue &record : records) {
        const QString path = record.toObject().value(s(u"path")).toString();
        // The folder names the sender alone; the recipient does not appear in it.
        QVERIFY2(path.startsWith(s(u"messages/dm/") + ann.id() + u'/'), qPrintable(path));
        paths.append(path);
    }
    // Picking order is kept. Only the ends are compared, because the number before the hyphen
    // differs with each upload.
    QVERIFY(paths.at(0).endsWith(s(u"-one.png")) && paths.at(1).endsWith(s(u"-two.gif")));
    // Shown at once in the open conversation.
    QCOMPARE(ann.session->messages().dmMessagesProvider.read().messages.last().id, idOf(row));
    QCOMPARE(removeStored(paths), 2);

    // Nobody may be written to who is no friend and shares no server: the
    // files are stored, the message refused, and both come back.
    delete ann.composer.data();
    // The same steps as with Bob, but with no friendship row for this pair.
    ann.openConversation(stranger.id());
    ann.pick({ { s(u"three.png"), png(Qt::blue) } });
    ann.send(s(u"hi there"));
    QCOMPARE(ann.input()->toPlainText(), s(u"hi there"));
    QCOMPARE(ann.composer->attachmentStrip()->tileCount(), 1);
    QVERIFY(!ann.snack().isEmpty());
    // This is the list for the stranger, and the refused message has left nothing in it.
    QVERIFY(ann.session->messages().dmMessagesProvider.read().messages.isEmpty());
}
