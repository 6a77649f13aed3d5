/*
 * Tests the home sidebar's conversation list: its order, unread marks, request badge, selection
 * and context menu. Friendships and messages are written with SQL and loaded by
 * HomeUser::reload(), after which the sidebar is polled until it shows them. Menu actions go
 * through menuOn(), which opens the menu, and choose(), which picks an entry and waits for the
 * menu to close. Results are checked in the row models and, for muting and removal, in the
 * database.
 */
#include "tst_home_backend.h"

#include "home_user.h"
#include "providers/auth_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "ui/dashboard/home_wiring.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/friend_item.h"
#include "ui/panels/home_sidebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;

namespace {

// Made without a parent and then handed to the user's page, which owns it from there. The page is
// already visible, so a child added later needs its own show().
ui::panels::HomeSidebar *openSidebar(HomeUser &me)
{
    auto *sidebar = ui::dashboard::makeHomeSidebar(me.deps(), {});
    sidebar->setParent(&me.page);
    sidebar->setGeometry(0, 0, 260, 700);
    sidebar->show();
    return sidebar;
}

// Reads the row widgets in list order and leaves out rows that are gone or hidden. The cast relies
// on the conversation rows all being FriendItem widgets.
QStringList shownConversations(ui::panels::HomeSidebar *sidebar)
{
    QStringList ids;
    for (const auto &row : sidebar->conversations()->rows()) {
        if (row && row->isVisible())
            ids.append(static_cast<ui::panels::FriendItem *>(row.data())->model().id);
    }
    return ids;
}

// Returns null if no menu opens in time; choose() checks for that.
QMenu *menuOn(QWidget *target)
{
    QTest::mouseClick(target, Qt::RightButton, {}, QPoint(30, 10));
    QMenu *menu = nullptr;
    waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

// Entries are found by object name, which ends in the label. Waiting for the popup to close keeps
// the next menuOn() from picking up this menu.
void choose(QMenu *menu, const QString &label)
{
    QVERIFY(menu);
    auto *entry = menu->findChild<QWidget *>(s(u"contextMenu.item:") + label);
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

} // namespace

void TestHomeBackend::conversationsInOrderWithTheRequestsBadge()
{
    HomeUser me(s(u"homeme"));
    ClientUser ann(s(u"homeann")), bob(s(u"homebob")), cy(s(u"homecy")), dee(s(u"homedee")), rex(s(u"homerex")),
        zed(s(u"homezed"));
    const QString my = me.id();

    // A fresh account: no conversations, no badge.
    ui::panels::HomeSidebar *sidebar = openSidebar(me);
    // The empty-list text is checked only once loading is over, as a list still loading has no
    // rows either.
    QVERIFY(waitUntil([&] { return sidebar->model().state == ui::panels::HomeSidebarModel::State::Ready; }));
    auto *empty = sidebar->findChild<ui::kit::TextLabel *>(s(u"homeSidebar.empty"));
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), s(u"No conversations yet"));
    QCOMPARE(sidebar->model().requestCount, 0);

    for (const ClientUser *friendUser : { &ann, &bob, &cy, &dee })
        link(friendUser->id(), my, s(u"accepted"));
    link(rex.id(), my, s(u"pending"));
    link(my, zed.id(), s(u"pending"));
    // Ann wrote first and is unread; the user wrote last to Bob, earlier to Cy; nothing with Dee.
    directMessage(ann.id(), my, s(u"2026-03-01T10:00:00Z"));
    directMessage(my, bob.id(), s(u"2026-03-01T12:00:00Z"));
    directMessage(my, cy.id(), s(u"2026-03-01T11:00:00Z"));
    // The sidebar opened above stays in place and has to follow the data loaded anew.
    me.reload();

    // Ann's message of 10:00 is the oldest but unread, so it comes first. The others follow by
    // newest message: Bob at 12:00, then Cy at 11:00. Dee has no messages and gets no row.
    const QStringList expected { ann.id(), bob.id(), cy.id() };
    QVERIFY2(waitUntil([&] { return shownConversations(sidebar) == expected; }),
        qPrintable(shownConversations(sidebar).join(u',')));
    QVERIFY(!empty->isVisible());
    // Only the incoming request from rex counts; the one sent to zed does not.
    QCOMPARE(sidebar->model().requestCount, 1);
    const auto &unread = sidebar->friendItem(ann.id())->model();
    QVERIFY(unread.showsUnread());
    QCOMPARE(unread.user.username, ann.username);
    QVERIFY(!sidebar->friendItem(bob.id())->model().isUnread);
    QVERIFY(!sidebar->friendItem(dee.id()));

    // Tapping a conversation opens it; the "Friends" row clears it again.
    QTest::mouseClick(sidebar->friendItem(cy.id()), Qt::LeftButton, {}, QPoint(40, 20));
    // The selection is set during the click, so it is read at once; the row's highlight follows
    // later and is waited for.
    QCOMPARE(me.session->social().selectedFriendIdProvider.read(), std::optional(cy.id()));
    QVERIFY(waitUntil([&] { return sidebar->friendItem(cy.id())->model().isSelected; }));
    QVERIFY(!sidebar->friendsRow()->isChecked());
    QTest::mouseClick(sidebar->friendsRow(), Qt::LeftButton);
    QCOMPARE(me.session->social().selectedFriendIdProvider.read(), std::nullopt);
    QVERIFY(waitUntil([&] { return sidebar->friendsRow()->isChecked(); }));
    QVERIFY(me.errors.isEmpty());
}

// Uses a single unread conversation, so a change in the list can come only from the menu action
// just chosen.
void TestHomeBackend::muteAndRemoveFromTheConversationMenu()
{
    HomeUser me(s(u"muteme"));
    ClientUser pal(s(u"mutepal"));
    const QString my = me.id();
    link(pal.id(), my, s(u"accepted"));
    directMessage(pal.id(), my, s(u"2026-03-01T10:00:00Z"));
    me.reload();
    ui::panels::HomeSidebar *sidebar = openSidebar(me);
    QVERIFY(waitUntil([&] { return sidebar->friendItem(pal.id()) && sidebar->friendItem(pal.id())->isVisible(); }));
    // The read marks arrive apart from the conversation list.
    QVERIFY(waitUntil([&] { return sidebar->friendItem(pal.id())->model().isUnread; }));
    const QString mutedRows
        = s(u"select count(*) from public.dm_muted where user_id = '%1' and friend_id = '%2'").arg(my, pal.id());

    choose(menuOn(sidebar->friendItem(pal.id())), s(u"Mute"));
    QVERIFY(waitUntil([&] { return sidebar->friendItem(pal.id())->model().isMuted; }));
    // Muting is stored as a row and unmuting removes it, so the count goes from 1 back to 0.
    QCOMPARE(sql(mutedRows), QStringList { s(u"1") });
    // Muted: the unread conversation shows neither the bold name nor the dot.
    QVERIFY(sidebar->friendItem(pal.id())->model().isUnread);
    QVERIFY(!sidebar->friendItem(pal.id())->model().showsUnread());
    choose(menuOn(sidebar->friendItem(pal.id())), s(u"Unmute"));
    QVERIFY(waitUntil([&] { return !sidebar->friendItem(pal.id())->model().isMuted; }));
    QCOMPARE(sql(mutedRows), QStringList { s(u"0") });

    // The open conversation stays selected; the friend leaves the list once removed.
    me.session->social().selectedFriendIdProvider.set(pal.id());
    // The link was written with the friend as requester, so filtering on that id finds it.
    const QString links = s(u"select count(*) from public.friendships where requester_id = '%1'").arg(pal.id());
    choose(menuOn(sidebar->friendItem(pal.id())), s(u"Remove Friend"));
    ui::kit::Modal *modal = nullptr;
    // Removal opens a dialog first; nothing is removed until its confirm button is clicked.
    QVERIFY(waitUntil([&] { return (modal = me.layer->top()) != nullptr; }));
    QTest::mouseClick(modal->findChild<QWidget *>(s(u"removeFriend.confirm")), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return shownConversations(sidebar).isEmpty(); }));
    // The friendship row is deleted, not kept with another status.
    QCOMPARE(sql(links), QStringList { s(u"0") });
    QCOMPARE(me.session->social().selectedFriendIdProvider.read(), std::optional(pal.id()));
    QVERIFY(me.errors.isEmpty());
}
