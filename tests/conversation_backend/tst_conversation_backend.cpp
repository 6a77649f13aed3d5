/*
 * Runs the conversation view against the local backend with its real-time feed, comparing the rows
 * of the view's model, the messages and reactions the session holds, and the rows in the database.
 * Bob's writes are made with his own client and reach Ann's view by loading or by the feed; what
 * Ann does in the view goes out through hers. SharedChannel records Ann's writing requests so that
 * tests can count them. open() has to be called before the view, the overlay layer or the snack
 * bar is used. Model rows may lag behind the session's state, which is why many checks wait.
 */
#include "tst_conversation_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "flows/dashboard_flow.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "owner_sql.h"
#include "shell/connectivity_notifier.h"
#include "supabase/realtime_client.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/text.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/conversation_adapters.h"
#include "ui/messages/conversation_view.h"
#include "ui/messages/hover_actions_bar.h"
#include "ui/messages/message_editor.h"
#include "ui/messages/message_list_model.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMenu>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using ui::messages::MessageListModel;

namespace {

/// A user of the whole client with the main screen's state, on the local backend.
struct ConversationUser : ClientUser {
    // Prepares the session and the theme but no widgets: the view, layer and snack bar stay null
    // until open().
    explicit ConversationUser(const QString &stem)
        : ClientUser(stem)
        , preferences(prefsDir.filePath(s(u"theme.json")))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
    {
    }

    // Starts the main screen's flow before the view is built on the session. It selects no
    // conversation itself: the channel tests find one already selected, while the direct-message
    // test sets the friend afterwards.
    void open(bool direct = false)
    {
        openFlow();
        ui::panels::PanelDeps deps { session->auth(), session->presence(), session->servers(), session->permissions(),
            session->messages(), session->social(), session->roles(), theme, context->errorZone() };
        view = direct ? ui::messages::makeDmConversation(deps, &page)
                      : ui::messages::makeChannelConversation(deps, &page);
        // The page has no layout, so the view is given the page's size by hand. Scrolling,
        // hovering and clicking at computed points need a list with a real size.
        view->resize(800, 600);
        page.resize(800, 600);
        page.show();
        // Made after the view and therefore stacked above it, as Qt puts later children on top.
        layer = new ui::kit::OverlayLayer(&page);
        snacks = std::make_unique<ui::kit::SnackBarHost>(&page, theme);
    }

    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    QWidget page;
    // Null until open(); the page owns it, as it does the layer below.
    ui::messages::ConversationView *view = nullptr;
    ui::kit::OverlayLayer *layer = nullptr;
    // Declared after `page` and so destroyed first. It takes itself off the page's children then,
    // and the page does not delete it a second time.
    std::unique_ptr<ui::kit::SnackBarHost> snacks;
};

/// Bob's server with its first text channel, which Ann has joined.
struct SharedChannel {
    // Bob creates the server and the invite, Ann joins with its code, and her requests are
    // recorded from then on. Her view is not open yet, so a test can still post messages that the
    // first load will bring.
    SharedChannel()
        : bob(QStringLiteral("bob"))
        , ann(QStringLiteral("ann"))
    {
        serverId = runTask(bob.servers->serversProvider.get().create(unique(QStringLiteral("Club")))).id;
        bob.servers->selectedServerIdProvider.set(serverId);
        bob.servers->channelsProvider.get();
        waitUntil([&] { return bob.servers->channelsProvider.get().isLoaded(); });
        // The first text channel in sorted order; later ones are skipped because `channelId` is no
        // longer empty.
        for (const models::Channel &channel : bob.servers->sortedChannelsProvider.read()) {
            if (channel.type == models::ChannelType::Text && channelId.isEmpty())
                channelId = channel.id;
        }
        QJsonObject invite { { QStringLiteral("server_id"), serverId }, { QStringLiteral("created_by"), bob.userId() },
            { QStringLiteral("code"), newInviteCode() } };
        runTask(bob.client.from(QStringLiteral("server_invites")).insert(invite).execute());
        runTask(ann.session->client().rpc(QStringLiteral("join_server"),
            QJsonObject { { QStringLiteral("p_code"), invite.value(QStringLiteral("code")) } }));
        // Set after the join, so `writes` starts empty. Reads are left out; an insert is noted as
        // "POST /rest/v1/messages". Bob's client is not observed, so his writes do not count.
        ann.session->client().setRequestObserver([this](const supabase::RequestRecord &request) {
            if (request.method != u"GET")
                writes.append(request.method + QLatin1Char(' ') + request.path);
        });
    }

    // `writes` is declared after `ann` and is therefore destroyed before her. Without this reset,
    // a request made while her session closes would be appended to a list that no longer exists.
    ~SharedChannel() { ann.session->client().setRequestObserver({}); }
    // The observer holds this object's address, so a copy would leave it recording into the
    // original.
    SharedChannel(const SharedChannel &) = delete;
    SharedChannel &operator=(const SharedChannel &) = delete;

    /// A message by `author` in the channel; its id.
    QString post(supabase::SupabaseClient &author, const QString &userId, const QString &text)
    {
        // `userId` has to be the user signed in on `author`, since the row names its own writer.
        const QJsonObject row { { QStringLiteral("channel_id"), channelId }, { QStringLiteral("user_id"), userId },
            { QStringLiteral("content"), text } };
        return runTask(author.from(QStringLiteral("messages")).insert(row).select(QStringLiteral("id")).single())
            .value(QStringLiteral("id"))
            .toString();
    }

    /// Opens Ann's view on the channel and waits until `ids` show with their reactions loaded.
    bool openAndShow(const QStringList &ids)
    {
        ann.open();
        // Waits for four things: the channel is selected, its feed is joined so that later changes
        // are not missed, each message has a row, and its reactions are loaded. contains() is also
        // true for a message whose list of reactions is empty, which sets "none" apart from "not
        // loaded yet".
        return waitUntil([&] {
            const auto &reactions = ann.session->messages().reactionsProvider.read();
            return ann.session->servers().selectedChannelIdProvider.read() == channelId
                && ann.joined(QStringLiteral("messages-") + channelId)
                && std::all_of(ids.cbegin(), ids.cend(),
                    [&](const QString &id) { return ann.view->model()->rowOf(id) >= 0 && reactions.contains(id); });
        });
    }

    /// The reactions stored for a message, as emoji by user.
    QStringList stored(const QString &messageId)
    {
        // Just the emoji are returned, one for each stored row, so two users with the same emoji
        // give it twice.
        const QJsonArray rows = runTask(bob.client.from(QStringLiteral("message_reactions"))
                                            .select(QStringLiteral("user_id,emoji"))
                                            .eq(QStringLiteral("message_id"), messageId)
                                            .execute());
        QStringList found;
        for (const QJsonValue &row : rows)
            found.append(row[QStringLiteral("emoji")].toString());
        return found;
    }

    // An empty list means either no reactions or no such row, so that a wait can call this before
    // the message shows.
    QList<ui::messages::ChipModel> chips(const QString &messageId) const
    {
        const int row = ann.view->model()->rowOf(messageId);
        return row < 0 ? QList<ui::messages::ChipModel>() : ann.view->model()->rowAt(row)->chips;
    }

    void hover(const QString &messageId)
    {
        auto *list = ann.view->list();
        const QRect rect = list->visualRect(ann.view->model()->index(ann.view->model()->rowOf(messageId)));
        // Moves twice, first to a point slightly off the centre, so that the second move changes
        // the position even if the pointer was already resting there.
        QTest::mouseMove(list->viewport(), rect.center() + QPoint(2, 1));
        QTest::mouseMove(list->viewport(), rect.center());
    }

    ui::messages::HoverActionsBar *bar() const { return ann.view->list()->rows()->bar(); }

    // Insert, update and delete all count. Comparing the end of the entry leaves out the method
    // and any leading path, and "/rest/v1/messages" does not match a write to message_reactions.
    int writesTo(const QString &path) const
    {
        return int(
            std::count_if(writes.cbegin(), writes.cend(), [&](const QString &write) { return write.endsWith(path); }));
    }

    BackendSession bob;
    ConversationUser ann;
    QString serverId;
    QString channelId;
    QStringList writes;
};

QString idAt(const MessageListModel &model, int row)
{
    return model.index(row).data(MessageListModel::IdRole).toString();
}

// Goes by rowCount() and not messageCount(), so a row that is no message would show up as a
// difference against heldIds().
QStringList shownIds(const MessageListModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(idAt(model, row));
    return ids;
}

QStringList heldIds(const QList<models::Message> &messages)
{
    QStringList ids;
    for (const models::Message &message : messages)
        ids.append(message.id);
    return ids;
}

} // namespace

void TestConversationBackend::listFollowsPagesFeedAndSwitches()
{
    // Set up by hand instead of with SharedChannel, because this test needs a second channel and
    // does not count requests.
    BackendSession bob(s(u"bob"));
    ConversationUser ann(s(u"ann"));
    bob.servers->serversProvider.get();
    const QString serverId = runTask(bob.servers->serversProvider.get().create(unique(s(u"Club")))).id;
    bob.servers->selectedServerIdProvider.set(serverId);
    bob.servers->channelsProvider.get();
    QVERIFY(waitUntil([&] { return bob.servers->channelsProvider.get().isLoaded(); }));
    QString general;
    for (const models::Channel &channel : bob.servers->sortedChannelsProvider.read()) {
        if (channel.type == models::ChannelType::Text && general.isEmpty())
            general = channel.id;
    }
    const QString other
        = runTask(bob.servers->channelsProvider.get().create(std::nullopt, s(u"other"), models::ChannelType::Text)).id;
    QJsonObject invite { { s(u"server_id"), serverId }, { s(u"created_by"), bob.userId() },
        { s(u"code"), newInviteCode() } };
    runTask(bob.client.from(s(u"server_invites")).insert(invite).execute());
    runTask(ann.session->client().rpc(s(u"join_server"), QJsonObject { { s(u"p_code"), invite.value(s(u"code")) } }));

    // Two pages of history.
    QJsonArray rows;
    const core::UtcTime start = core::UtcTime::parseIso(s(u"2026-01-01T10:00:00Z"));
    // One message a minute: n times 60,000,000 microseconds puts "history 1" at 10:01 and "history
    // 100" at 11:40. Distinct times give the pages a fixed order.
    for (int n = 1; n <= 100; ++n) {
        rows.append(QJsonObject { { s(u"channel_id"), general }, { s(u"user_id"), bob.userId() },
            { s(u"content"), s(u"history %1").arg(n) },
            { s(u"created_at"), start.addMicroseconds(qint64(n) * 60'000'000).toIso() } });
    }
    runTask(bob.client.from(s(u"messages")).insert(rows).execute());

    ann.open();
    // Joining the feed is part of the wait, or the live insert further down could come before Ann
    // is listening.
    QVERIFY(waitUntil([&] {
        return ann.session->servers().selectedChannelIdProvider.read() == general
            && ann.joined(s(u"messages-") + general);
    }));
    MessageListModel *model = ann.view->model();
    // Checks the model's signals and indexes at each change from here on and reports a breach as a
    // test failure.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The first page holds 50 of the 100 messages.
    QVERIFY(waitUntil([&] { return model->messageCount() == 50; }));
    // The newest message is in the bottom row.
    QCOMPARE(idAt(*model, 49), ann.session->messages().channelMessagesProvider.read().messages.last().id);
    // A persistent index moves along with its row. If the model rebuilt its rows instead of
    // inserting around them, this one would turn invalid or point to another message.
    const QPersistentModelIndex middle = model->index(25);
    const QString middleId = middle.data(MessageListModel::IdRole).toString();

    // Scrolled to the top: the older page lands above.
    auto *list = ann.view->list();
    // Until the list is laid out the bar may have no range; then setting it to 0 would change
    // nothing and no older page would be asked for.
    QVERIFY(waitUntil([&] { return list->verticalScrollBar()->maximum() > 200; }));
    list->verticalScrollBar()->setValue(0);
    // The 50 older messages go in above, which moves the watched row from 25 to 75. The loading
    // state has to be over too before the rows are compared one by one.
    QVERIFY(waitUntil([&] { return model->messageCount() == 100 && !model->isLoadingMore(); }));
    QCOMPARE(shownIds(*model), heldIds(ann.session->messages().channelMessagesProvider.read().messages));

    // Real time: one insert below, an edit and a delete.
    QJsonObject fresh { { s(u"channel_id"), general }, { s(u"user_id"), bob.userId() }, { s(u"content"), s(u"live") } };
    const QString liveId
        = runTask(bob.client.from(s(u"messages")).insert(fresh).select(s(u"id")).single()).value(s(u"id")).toString();
    // A hundred messages fill rows 0 to 99, so the live one has to land in row 100.
    QVERIFY(waitUntil([&] { return model->messageCount() == 101 && idAt(*model, 100) == liveId; }));
    runTask(bob.client.from(s(u"messages"))
                .update(QJsonObject { { s(u"content"), s(u"live, edited") } })
                .eq(s(u"id"), liveId)
                .execute());
    // Compares the end only, as the display text may have more in front of the content.
    QVERIFY(
        waitUntil([&] { return model->index(model->rowOf(liveId)).data().toString().endsWith(s(u"live, edited")); }));
    // Row 10 belongs to the older page and lies above the watched row, so removing it moves that
    // row once more.
    const QString gone = idAt(*model, 10);
    runTask(bob.client.from(s(u"messages")).remove().eq(s(u"id"), gone).execute());
    QVERIFY(waitUntil([&] { return model->rowOf(gone) == -1; }));
    // 101 with the live message, less the one deleted.
    QCOMPARE(model->messageCount(), 100);
    QCOMPARE(shownIds(*model), heldIds(ann.session->messages().channelMessagesProvider.read().messages));

    // The row kept its identity through every insert above and below.
    QVERIFY(middle.isValid());
    QCOMPARE(middle.data(MessageListModel::IdRole).toString(), middleId);

    // Another channel: an empty conversation with its welcome.
    ann.session->servers().selectedChannelIdProvider.set(other);
    QVERIFY(waitUntil([&] { return ann.view->screen().state == ui::messages::ConversationScreenModel::State::Empty; }));
    QCOMPARE(model->messageCount(), 0);
    QCOMPARE(ann.view->screen().title, s(u"Welcome to #other"));
    // The old channel's rows are gone from the model, and the persistent index with them.
    QVERIFY(!middle.isValid());
    QVERIFY(ann.errors.isEmpty());
}

void TestConversationBackend::reactionsShowAtOnceAndFollowTheBackend()
{
    SharedChannel c;
    // Both are posted before the view opens, so they come with the first load and their reactions
    // are loaded with them.
    const QString message = c.post(c.bob.client, c.bob.userId(), s(u"react to me"));
    const QString stale = c.post(c.bob.client, c.bob.userId(), s(u"reacted before"));
    QVERIFY(c.openAndShow({ message, stale }));
    const QString ann = c.ann.id();

    // A fast double click: the chip at once, one toggle sent.
    c.hover(message);
    QVERIFY(waitUntil([&] { return c.bar()->isVisible(); }));
    QAbstractButton *first = c.bar()->button(s(u"hover.react.0"));
    // Read from the button, so the test does not depend on which emoji comes first in the bar.
    const QString emoji = first->toolTip();
    // No event loop runs between the two clicks, so the second arrives while the first toggle is
    // still unanswered.
    first->click();
    first->click();
    // The stand-in is in the holder before anything is answered, and the chip shows it.
    const auto shown = c.ann.session->messages().reactionsProvider.get().state().value(message);
    // One entry: the second click neither added another nor took the first away.
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().id.startsWith(s(u"optimistic-")));
    QVERIFY(waitUntil([&] { return c.chips(message).size() == 1; }));
    QCOMPARE(c.chips(message).first().emoji, emoji);
    QVERIFY(c.chips(message).first().mine);
    // The real row takes the stand-in's place when the insert comes back.
    QVERIFY(waitUntil([&] {
        const auto held = c.ann.session->messages().reactionsProvider.read().value(message);
        return held.size() == 1 && !held.first().id.startsWith(s(u"optimistic-"));
    }));
    QCOMPARE(c.stored(message), QStringList { emoji });
    // Two toggles would have made two writes, one to add and one to remove.
    QCOMPARE(c.writesTo(s(u"/rest/v1/message_reactions")), 1);
    QCOMPARE(c.chips(message).size(), 1);
    QCOMPARE(c.chips(message).first().count, 1);

    // The own chip removes the reaction again.
    const QPoint chip = *c.ann.view->list()->targetPoint(
        c.ann.view->model()->rowOf(message), int(ui::messages::HitTarget::Kind::Chip), emoji);
    // Clicks the chip itself at its place in the list. The point can be asked for because the chip
    // is known to be showing by now.
    QTest::mouseClick(c.ann.view->list()->viewport(), Qt::LeftButton, {}, chip);
    // The holder drops the reaction at once; the chip and the stored row follow in the waits
    // below.
    QVERIFY(c.ann.session->messages().reactionsProvider.get().state().value(message).isEmpty());
    QVERIFY(waitUntil([&] { return c.chips(message).isEmpty(); }));
    // The second write is the removal, after the one that added the reaction.
    QVERIFY(
        waitUntil([&] { return c.stored(message).isEmpty() && c.writesTo(s(u"/rest/v1/message_reactions")) == 2; }));

    // Stored but not yet shown (its message's reactions were never loaded):
    // the toggle removes the stored row and the list ends without a chip.
    runTask(c.ann.session->client()
                .from(s(u"message_reactions"))
                .insert(QJsonObject { { s(u"message_id"), stale }, { s(u"message_table"), s(u"messages") },
                    { s(u"user_id"), ann }, { s(u"emoji"), emoji } })
                .execute());
    // Inserted past the view with Ann's client, so the chip can get here only by way of the feed.
    QVERIFY(waitUntil([&] { return c.chips(stale).size() == 1; }));
    // Makes the session forget its loaded reactions while the row stays stored, which is the state
    // the toggle has to cope with.
    c.ann.session->messages().reactionsProvider.get().clear();
    QVERIFY(waitUntil([&] { return c.chips(stale).isEmpty(); }));
    c.ann.view->list()->rows()->toggleReaction(stale, emoji);
    // The entry has to be present and empty: loaded again and known to hold nothing, instead of
    // merely missing.
    QVERIFY(waitUntil([&] {
        return c.stored(stale).isEmpty() && c.ann.session->messages().reactionsProvider.read().contains(stale)
            && c.ann.session->messages().reactionsProvider.read().value(stale).isEmpty();
    }));
    // The list hears the holder's last snapshot in the turn after it is published.
    QVERIFY(waitUntil([&] { return c.chips(stale).isEmpty(); }));
    QVERIFY(c.ann.errors.isEmpty());
}

void TestConversationBackend::refusedReactionComesBackWithTheReason()
{
    SharedChannel c;
    const QString message = c.post(c.bob.client, c.bob.userId(), s(u"no reactions here"));
    // Stored before the trigger exists, so it gets through and is what remains after Ann's attempt
    // fails.
    runTask(c.bob.client.from(s(u"message_reactions"))
                .insert(QJsonObject { { s(u"message_id"), message }, { s(u"message_table"), s(u"messages") },
                    { s(u"user_id"), c.bob.userId() }, { s(u"emoji"), s(u"🔥") } })
                .execute());
    // The backend refuses every further reaction on this message.
    const QString name = s(u"refuse_") + QString(message).remove(QLatin1Char('-'));
    // The name contains the message's id, so it belongs to this message alone; the hyphens are
    // taken out because an unquoted SQL name cannot hold them. Reactions on other messages pass
    // through the trigger unchanged.
    QVERIFY(runSql(s(u"create function app.%1() returns trigger language plpgsql as $$ begin "
                     "if new.message_id = '%2' then perform app.deny('closed'); end if; return new; end $$; "
                     "create trigger %1 before insert on public.message_reactions "
                     "for each row execute function app.%1();")
                       .arg(name, message)));
    QVERIFY(c.openAndShow({ message }));
    QVERIFY(waitUntil([&] { return c.chips(message).size() == 1; }));
    c.ann.view->list()->rows()->toggleReaction(message, s(u"👀"));
    QCOMPARE(c.ann.session->messages().reactionsProvider.get().state().value(message).size(), 2);
    QVERIFY(waitUntil([&] { return !c.ann.snacks->currentText().isEmpty(); }));
    QCOMPARE(c.ann.snacks->currentText(), s(u"Reaction failed. You don't have permission to do that."));
    // The reload brings back what is stored.
    QVERIFY(waitUntil([&] { return c.chips(message).size() == 1; }));
    QCOMPARE(c.chips(message).first().emoji, s(u"🔥"));
    // What is left is Bob's reaction, so the chip is not marked as Ann's own.
    QVERIFY(!c.chips(message).first().mine);
    // The trigger goes first, because PostgreSQL refuses to drop a function that a trigger still
    // uses.
    QVERIFY(runSql(s(u"drop trigger %1 on public.message_reactions; drop function app.%1();").arg(name)));
    QVERIFY(c.ann.errors.isEmpty());
}

void TestConversationBackend::editAndDeleteFromTheRow()
{
    SharedChannel c;
    const QString own = c.post(c.ann.session->client(), c.ann.id(), s(u"my first draft"));
    QVERIFY(c.openAndShow({ own }));
    // Ann posted the message through her observed client, so that insert has been recorded and
    // would spoil the counts.
    c.writes.clear();
    auto *rows = c.ann.view->list()->rows();
    // Stays right while the message is there, as nothing else is posted to or removed from this
    // channel.
    const int row = c.ann.view->model()->rowOf(own);

    // Unchanged text: no request.
    c.hover(own);
    QVERIFY(waitUntil([&] { return c.bar()->isVisible(); }));
    c.bar()->button(s(u"hover.edit"))->click();
    QVERIFY(rows->editor(own));
    // Enter closes the editor at once here, since there is nothing to save and no answer to wait
    // for.
    QTest::keyClick(rows->editor(own)->field(), Qt::Key_Return);
    QVERIFY(!rows->isEditing(own));
    QCOMPARE(c.writesTo(s(u"/rest/v1/messages")), 0);

    // Enter saves; the row changes when the update comes back.
    rows->startEditing(own);
    rows->editor(own)->field()->setPlainText(s(u"my final text"));
    QTest::keyClick(rows->editor(own)->field(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return !rows->isEditing(own); }));
    // A second wait, because the closing of the editor and the change of the row need not come in
    // the same turn.
    QVERIFY(waitUntil([&] { return c.ann.view->model()->rowAt(row)->content == s(u"my final text"); }));
    QCOMPARE(c.writesTo(s(u"/rest/v1/messages")), 1);

    // Pin from the menu: marked at once after the backend's answer, first among the pins.
    c.ann.view->list()->rows()->openMenu(own, QPoint(20, 20));
    // The menu is a popup window of its own, so it is found through the application and not
    // through the view.
    QVERIFY(waitUntil([&] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
    QTest::mouseClick(
        QApplication::activePopupWidget()->findChild<QWidget *>(s(u"contextMenu.item:Pin Message")), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return c.ann.view->model()->rowAt(row)->pinned; }));
    // Read after the row is marked, when the pinned list has to contain the message as well.
    const auto &pins = c.ann.session->messages().pinnedMessagesProvider.read().messages;
    QVERIFY(!pins.isEmpty());
    QCOMPARE(pins.first().id, own);
    // Read with Bob's client, which shows that the pin is visible to another member.
    const QJsonArray stored
        = runTask(c.bob.client.from(s(u"messages")).select(s(u"pinned_at,pinned_by")).eq(s(u"id"), own).execute());
    QCOMPARE(stored.first()[s(u"pinned_by")].toString(), c.ann.id());
    // Reply makes it the composer's reply target.
    c.hover(own);
    QVERIFY(waitUntil([&] { return c.bar()->isVisible(); }));
    c.bar()->button(s(u"hover.reply"))->click();
    QCOMPARE(c.ann.session->messages().replyToMessageProvider.read()->id, own);
    // The edit and the pin have been recorded by now; the deletion is counted from zero.
    c.writes.clear();

    // Delete: Cancel sends nothing; Delete removes it here and on the backend.
    rows->startDelete(own);
    // The question appears in the overlay layer, whose top entry is null while no dialog is open.
    QVERIFY(waitUntil([&] { return c.ann.layer->top() != nullptr; }));
    c.ann.layer->top()->findChild<QAbstractButton *>(s(u"deleteMessage.cancel"))->click();
    QVERIFY(waitUntil([&] { return c.ann.layer->top() == nullptr; }));
    // Gives the event loop one more turn, so that a request started by Cancel would be recorded
    // before the count.
    QTest::qWait(0);
    QCOMPARE(c.writesTo(s(u"/rest/v1/messages")), 0);
    rows->startDelete(own);
    QVERIFY(waitUntil([&] { return c.ann.layer->top() != nullptr; }));
    c.ann.layer->top()->findChild<QAbstractButton *>(s(u"deleteMessage.confirm"))->click();
    QVERIFY(waitUntil([&] { return c.ann.view->model()->rowOf(own) < 0; }));
    // One request, from the confirmed deletion; the cancelled one added none.
    QCOMPARE(c.writesTo(s(u"/rest/v1/messages")), 1);
    const QJsonArray left = runTask(c.bob.client.from(s(u"messages")).select(s(u"id")).eq(s(u"id"), own).execute());
    QVERIFY(left.isEmpty());
    QVERIFY(c.ann.errors.isEmpty());
}

void TestConversationBackend::directMessageRowsReactAndPin()
{
    BackendSession bob(s(u"bob"));
    ConversationUser ann(s(u"ann"));
    // The friendship is put in as accepted, so that Bob may write to Ann.
    QVERIFY(runSql(s(u"insert into public.friendships (requester_id, addressee_id, status) values ('%1', '%2', "
                     "'accepted')")
                       .arg(bob.userId(), ann.id())));
    const QJsonObject row { { s(u"sender_id"), bob.userId() }, { s(u"recipient_id"), ann.id() },
        { s(u"content"), s(u"hi there") } };
    const QString message = runTask(bob.client.from(s(u"direct_messages")).insert(row).select(s(u"id")).single())
                                .value(s(u"id"))
                                .toString();
    ann.open(true);
    // Set after the view is open, so the view has to follow the selection and load this
    // conversation.
    ann.session->social().selectedFriendIdProvider.set(bob.userId());
    MessageListModel *model = ann.view->model();
    // Waits for the reactions too, so that the toggle below starts from a list that is known to be
    // empty.
    QVERIFY(waitUntil([&] {
        return model->rowOf(message) >= 0 && ann.session->messages().reactionsProvider.read().contains(message);
    }));
    auto *rows = ann.view->list()->rows();

    // Another's direct message: reactions, reply and pin, but no edit or delete.
    QStringList labels;
    for (const ui::messages::RowMenuEntry &entry : rows->menuEntries(message))
        labels.append(entry.label);
    // Compares the order as well as the entries. The first one has an empty label, and nothing for
    // editing or deleting follows.
    QCOMPARE(labels, (QStringList { {}, s(u"Reply"), s(u"Copy Text"), s(u"Pin Message") }));

    // A reaction is stored against the direct message's table.
    rows->toggleReaction(message, s(u"👋"));
    // An id without the optimistic prefix means that the insert was answered, so the stored row
    // can be read right after.
    QVERIFY(waitUntil([&] {
        const auto held = ann.session->messages().reactionsProvider.read().value(message);
        return held.size() == 1 && !held.first().id.startsWith(s(u"optimistic-"));
    }));
    const QJsonArray stored = runTask(bob.client.from(s(u"message_reactions"))
                                          .select(s(u"message_table,emoji"))
                                          .eq(s(u"message_id"), message)
                                          .execute());
    QCOMPARE(stored.size(), 1);
    // The table's name is stored with the reaction and tells a direct message from a channel
    // message, which is stored as "messages".
    QCOMPARE(stored.first()[s(u"message_table")].toString(), s(u"direct_messages"));

    // Pinned from the menu: on the backend, the row and the pinned list.
    rows->openMenu(message, QPoint(20, 20));
    QVERIFY(waitUntil([&] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
    QTest::mouseClick(
        QApplication::activePopupWidget()->findChild<QWidget *>(s(u"contextMenu.item:Pin Message")), Qt::LeftButton);
    // The row is looked up anew on each try, so the check does not depend on its position.
    QVERIFY(waitUntil([&] { return model->rowAt(model->rowOf(message))->pinned; }));
    QCOMPARE(ann.session->messages().pinnedDmMessagesProvider.read().messages.first().id, message);
    // Bob, the sender, reads the row and finds Ann as the one who pinned it.
    const QJsonArray pinned
        = runTask(bob.client.from(s(u"direct_messages")).select(s(u"pinned_by")).eq(s(u"id"), message).execute());
    QCOMPARE(pinned.first()[s(u"pinned_by")].toString(), ann.id());
    QVERIFY(ann.errors.isEmpty());
}
