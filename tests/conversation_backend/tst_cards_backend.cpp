/*
 * Tests invite cards, the panel of pinned messages and a failing download against a running
 * backend. Ann is a CardsUser, a client with a real page to click on; in the first two tests bob
 * acts on the backend through a plain BackendSession. Those tests prepare rows, show the
 * conversation with openDm(), wait for the model to hold them, act on the widgets, and check both
 * the page and what the backend stores. Results arrive through the event loop, so most steps wait
 * for a state before the next one builds on it.
 */
#include "tst_cards_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/errors.h"
#include "owner_sql.h"
#include "providers/message_providers.h"
#include "providers/social_providers.h"
#include "support/coro_test.h"
#include "ui/dashboard/dashboard_wiring.h"
#include "ui/dashboard/panel_wiring.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/conversation_adapters.h"
#include "ui/messages/conversation_view.h"
#include "ui/messages/image_viewer.h"
#include "ui/messages/markup_label.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/pinned_messages_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace quenli;
using namespace Qt::StringLiterals;
using namespace quenli::testing;
using ui::messages::HitTarget;
using ui::messages::MessageListModel;

namespace {

/// A user of the whole client with a direct-message view on a page.
struct CardsUser : ClientUser {
    explicit CardsUser(const QString &stem)
        : ClientUser(stem)
        , preferences(prefsDir.filePath(u"theme.json"_s))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
    {
    }

    ui::panels::PanelDeps deps()
    {
        return { session->auth(), session->presence(), session->servers(), session->permissions(), session->messages(),
            session->social(), session->roles(), theme, context->errorZone() };
    }

    // Selecting the friend comes last, so that the view, the overlay layer and the snack bar host
    // exist by the time the selection changes. The download test passes a null id, as it needs the
    // page but no conversation.
    void openDm(const QString &friendId)
    {
        openFlow();
        view = ui::messages::makeDmConversation(deps(), &page);
        view->resize(800, 600);
        page.resize(800, 600);
        page.show();
        layer = new ui::kit::OverlayLayer(&page);
        snacks = std::make_unique<ui::kit::SnackBarHost>(&page, theme);
        snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
        session->social().selectedFriendIdProvider.set(friendId);
    }

    /// What the row of `messageId` shows of its first invite card.
    QVariantMap invite(const QString &messageId) const
    {
        // A message without a row, or a row without a card, gives an empty map. Its values are
        // invalid and equal no expected text, so a waitUntil() on them just goes on waiting until
        // the card is there.
        const int row = view->model()->rowOf(messageId);
        return row < 0 ? QVariantMap() : view->list()->describeRow(row).value(u"invites"_s).toList().value(0).toMap();
    }

    // Members are initialized in the order of declaration: mode is built from preferences and
    // theme from mode, so these three must stay in this order.
    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    QWidget page;
    ui::messages::ConversationView *view = nullptr;
    ui::kit::OverlayLayer *layer = nullptr;
    // Declared after page so that it is destroyed first, while the page it was built on still
    // exists. The raw pointers above are not deleted by this struct.
    std::unique_ptr<ui::kit::SnackBarHost> snacks;
};

// Writes the friendship as already accepted, with the owner's rights, so no test has to go through
// a request and its answer. The ids are pasted into the statement and must be plain ids without
// quotes.
bool befriend(const QString &a, const QString &b)
{
    return runSql(
        u"insert into public.friendships (requester_id, addressee_id, status) values ('%1', '%2', 'accepted')"_s.arg(
            a, b));
}

// Sends as the user of the session and returns the new row's id, by which the tests later find the
// message in the view's model.
QString sendDm(BackendSession &from, const QString &to, const QString &text)
{
    const QJsonObject row { { u"sender_id"_s, from.userId() }, { u"recipient_id"_s, to }, { u"content"_s, text } };
    return runTask(from.client.from(u"direct_messages"_s).insert(row).select(u"id"_s).single())
        .value(u"id"_s)
        .toString();
}

QString inviteTo(supabase::SupabaseClient &client, const QString &serverId, const QString &creator,
    std::optional<QString> expiresAt = std::nullopt)
{
    // The code is made here and not by the database, so it can be returned without reading the row
    // back. Without expiresAt the column is left out of the insert, which leaves its value to the
    // database.
    QJsonObject invite { { u"server_id"_s, serverId }, { u"created_by"_s, creator }, { u"code"_s, newInviteCode() } };
    if (expiresAt)
        invite.insert(u"expires_at"_s, *expiresAt);
    runTask(client.from(u"server_invites"_s).insert(invite).execute());
    return invite.value(u"code"_s).toString();
}

} // namespace

void TestCardsBackend::inviteCardsLookUpAndJoin()
{
    BackendSession bob(u"bob"_s);
    CardsUser ann(u"ann"_s);
    QVERIFY(befriend(bob.userId(), ann.id()));
    const QString lounge = unique(u"Lounge"_s);
    const QString serverId = runTask(bob.servers->serversProvider.get().create(lounge)).id;
    const QString open = inviteTo(bob.client, serverId, bob.userId());
    const QString expired = inviteTo(bob.client, serverId, bob.userId(), u"2020-01-01T00:00:00Z"_s);
    const QString home = runTask(ann.session->servers().serversProvider.get().create(unique(u"Home"_s))).id;
    const QString mine = inviteTo(ann.session->client(), home, ann.id());
    const QString unknown = newInviteCode();
    const QString toOpen = sendDm(bob, ann.id(), u"join us INVITE:  "_s + open + u" tonight"_s);
    const QString toExpired = sendDm(bob, ann.id(), u"old invite:"_s + expired);
    const QString toUnknown = sendDm(bob, ann.id(), u"invite:"_s + unknown);
    const QString toMine = sendDm(bob, ann.id(), u"yours invite:"_s + mine);

    ann.openDm(bob.userId());
    MessageListModel *model = ann.view->model();
    // Ann's own server has to be in her list before the clicks, since the checks below count from
    // it: still 1 after the refused join, 2 after the accepted one.
    QVERIFY(waitUntil(
        [&] { return model->rowOf(toMine) >= 0 && ann.session->servers().serversProvider.read().size() == 1; }));
    // Each card looks its code up when shown.
    QVERIFY(waitUntil([&] { return ann.invite(toOpen).value(u"state"_s) == u"invite"_s; }));
    QCOMPARE(ann.invite(toOpen).value(u"name"_s).toString(), lounge);
    QCOMPARE(ann.invite(toOpen).value(u"members"_s).toString(), u"1 member"_s);
    QCOMPARE(ann.invite(toOpen).value(u"button"_s).toString(), u"Join"_s);
    // The card takes the prefix and the code out of the text. The space before "INVITE:" and the
    // one after the code both stay, hence two spaces in "join us  tonight". The message also shows
    // that the prefix may be in capitals and have spaces after its colon.
    QCOMPARE(ann.view->list()->describeRow(model->rowOf(toOpen)).value(u"texts"_s).toStringList(),
        QStringList { u"join us  tonight"_s });
    // A server of her own shows "Joined" without a click; an unknown code its text.
    QVERIFY(waitUntil([&] { return ann.invite(toMine).value(u"button"_s) == u"Joined"_s; }));
    QVERIFY(waitUntil([&] { return ann.invite(toUnknown).value(u"state"_s) == u"missing"_s; }));
    QCOMPARE(ann.invite(toUnknown).value(u"text"_s).toString(), u"Invite not found or expired"_s);

    // An expired invite shows like any other; Join fails with its reason and comes back.
    QVERIFY(waitUntil([&] { return ann.invite(toExpired).value(u"button"_s) == u"Join"_s; }));
    // The button is found as a point within the list, by row, kind of target and code, and the
    // click goes to the viewport. The row is looked up at each call because its index can change
    // as the list does.
    auto join = [&](const QString &messageId, const QString &code) {
        const auto at = ann.view->list()->targetPoint(model->rowOf(messageId), int(HitTarget::Kind::InviteJoin), code);
        QVERIFY(at);
        QTest::mouseClick(ann.view->list()->viewport(), Qt::LeftButton, {}, *at);
    };
    join(toExpired, expired);
    QVERIFY(waitUntil([&] { return ann.invite(toExpired).value(u"text"_s) == u"This invite has expired."_s; }));
    QCOMPARE(ann.invite(toExpired).value(u"button"_s).toString(), u"Join"_s);
    QCOMPARE(ann.session->servers().serversProvider.read().size(), 1);

    // Join: a membership on the backend, the server in her list and selected, no channel open.
    join(toOpen, open);
    QVERIFY(waitUntil([&] { return ann.session->servers().selectedServerIdProvider.read() == serverId; }));
    // Bob's client reads the membership, so the check rests on the stored row and not on what
    // ann's client believes.
    const QJsonArray members = runTask(bob.client.from(u"server_members"_s)
                                           .select(u"user_id"_s)
                                           .eq(u"server_id"_s, serverId)
                                           .eq(u"user_id"_s, ann.id())
                                           .execute());
    QCOMPARE(members.size(), 1);
    QCOMPARE(ann.session->servers().serversProvider.read().size(), 2);
    // This covers the refused join as well: its reason went to the card and nothing was added to
    // errors.
    QVERIFY(ann.errors.isEmpty());
}

void TestCardsBackend::pinnedPanelFollowsRowsAndUnpins()
{
    BackendSession bob(u"bob"_s);
    CardsUser ann(u"ann"_s);
    QVERIFY(befriend(bob.userId(), ann.id()));
    const QString first = sendDm(bob, ann.id(), u"first **pin**"_s);
    const QString second = sendDm(bob, ann.id(), u"second"_s);
    // Pinned in the database before the view opens, so its pinned_at is earlier than that of the
    // second message, which is pinned later through the menu and is expected above it.
    QVERIFY(runSql(u"update public.direct_messages set pinned_at = now(), pinned_by = '%1' where id = '%2'"_s.arg(
        bob.userId(), first)));
    ann.openDm(bob.userId());
    MessageListModel *model = ann.view->model();
    QVERIFY(waitUntil([&] { return model->rowOf(second) >= 0; }));

    auto *panel = ui::dashboard::makePinnedPanel(ann.deps(), bob.userId(), &ann.page);
    panel->setGeometry(0, 0, 600, 500);
    panel->show();
    // Looks the item up by object name at each call, so a removed item gives null instead of a
    // stale pointer. The waits below count on that.
    const auto item = [&](const QString &id) { return panel->findChild<QWidget *>(u"pinnedPanel.item."_s + id); };
    QVERIFY(waitUntil([&] { return item(first) && item(first)->isVisible(); }));
    // The label gives the text without its markup: "first **pin**" reads "first pin".
    QCOMPARE(item(first)->findChild<ui::messages::MarkupLabel *>()->plainText(), u"first pin"_s);

    // Pinned from its row while the panel is open: at the top at once.
    auto *rows = ann.view->list()->rows();
    rows->openMenu(second, QPoint(20, 20));
    // The menu is a popup of its own and no child of the page, so it is reached through the
    // application once it is active.
    QVERIFY(waitUntil([&] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
    QTest::mouseClick(
        QApplication::activePopupWidget()->findChild<QWidget *>(u"contextMenu.item:Pin Message"_s), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return item(second) && item(second)->isVisible(); }));
    QVERIFY(waitUntil([&] { return item(second)->y() < item(first)->y(); }));

    // Unpinned from the panel: off the backend, off the panel, the row's mark gone.
    QVERIFY(waitUntil([&] { return model->rowAt(model->rowOf(second))->pinned; }));
    item(second)->findChild<QAbstractButton *>(u"pinnedPanel.unpin"_s)->click();
    QVERIFY(waitUntil([&] { return !item(second); }));
    QVERIFY(waitUntil([&] { return !model->rowAt(model->rowOf(second))->pinned; }));
    const QJsonArray stored
        = runTask(bob.client.from(u"direct_messages"_s).select(u"pinned_at"_s).eq(u"id"_s, second).execute());
    QVERIFY(stored.first()[u"pinned_at"_s].isNull());

    // An unpin the backend refuses keeps the item and says why.
    QVERIFY(runSql(u"revoke update on public.direct_messages from authenticated"_s));
    item(first)->findChild<QAbstractButton *>(u"pinnedPanel.unpin"_s)->click();
    // The outcome is kept in a variable and checked only after the right is granted back. A
    // QVERIFY here would leave the function on failure, and the test classes that run on the same
    // backend would go on without the right to update direct messages.
    const bool told = waitUntil([&] { return ann.snacks->currentText().startsWith(u"Failed to unpin. "_s); });
    QVERIFY(runSql(u"grant update on public.direct_messages to authenticated"_s));
    QVERIFY(told);
    QVERIFY(item(first));
    const QJsonArray kept
        = runTask(bob.client.from(u"direct_messages"_s).select(u"pinned_at"_s).eq(u"id"_s, first).execute());
    // The pin is still stored, so the item left in the panel matches the backend.
    QVERIFY(!kept.first()[u"pinned_at"_s].isNull());
}

void TestCardsBackend::downloadOfAMissingFileFails()
{
    CardsUser ann(u"ann"_s);
    ann.openDm(QString());
    QUrl missing = backend().url();
    missing.setPath(u"/storage/v1/object/public/avatars/nobody/missing.png"_s);
    auto fetch = ui::dashboard::downloadFetch();
    // The fetch is tried alone first, to pin down the error it throws; the viewer below then gets
    // the same function and has to turn that error into a message on the page.
    try {
        runTask(fetch(missing));
        QFAIL("a missing file was downloaded");
    } catch (const core::PlainError &error) {
        QCOMPARE(error.message(), u"Download failed"_s);
    }

    ui::messages::ImageViewerServices services;
    services.download = fetch;
    services.chooseSavePath = [](ui::messages::DownloadTarget) -> QCoro::Task<QString> { co_return QString(); };
    services.zone = &ann.context->errorZone();
    services.fade = std::chrono::milliseconds(0);
    // The future already has its result and is finished when the viewer receives it, so nothing is
    // left to wait for. A promise destroyed without finish() would cancel its future instead.
    QPromise<QString> none;
    none.start();
    none.addResult(QString());
    none.finish();
    auto *viewer
        = ui::messages::ImageViewer::show(&ann.page, missing.toString(), u"photo.JPG"_s, none.future(), services);
    viewer->download();
    QVERIFY(waitUntil([&] { return ann.snacks->currentText() == u"Download failed"_s; }));
    // The busy state has to end after a failure too, not only after a finished download.
    QVERIFY(waitUntil([&] { return !viewer->isDownloading(); }));
}
