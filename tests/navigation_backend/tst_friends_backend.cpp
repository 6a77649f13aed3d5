/*
 * Exercises the friends page and its add-friend dialog against the real database. Users and
 * friendships are written with SQL, HomeUser::reload() makes the client load them, and openPage()
 * then shows the page. From there the tests click chips, row buttons and dialog controls, and
 * check both the page's model and the stored rows. On the Pending filter the shown entries include
 * the section labels, so the expected sizes are larger than the number of requests.
 */
#include "tst_friends_backend.h"

#include "home_user.h"
#include "providers/auth_providers.h"
#include "providers/social_providers.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "ui/dashboard/home_wiring.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_field.h"
#include "ui/panels/add_friend_dialog.h"
#include "ui/panels/friend_rows.h"
#include "ui/panels/friends_page.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTest>
#include <QUuid>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using ui::panels::FriendsFilter;

namespace {

// The page becomes a child of the user's own page, so HomeUser's destructor deletes it and callers
// must not.
ui::panels::FriendsPage *openPage(HomeUser &me)
{
    auto *page = ui::dashboard::makeFriendsPage(me.deps(), &me.page);
    page->setGeometry(0, 0, 900, 700);
    page->show();
    return page;
}

// The age is subtracted from the database's now(), so the stored time does not depend on the test
// machine's clock. The client sees the change only after a reload.
void setProfile(const ClientUser &user, const QString &displayName, const QString &status, int seenSecondsAgo)
{
    sql(s(u"update public.users set display_name = '%1', status = '%2', last_seen = now() - interval '%3 seconds' "
          u"where id = '%4'")
            .arg(displayName, status, QString::number(seenSecondsAgo), user.id()));
}

void pick(ui::panels::FriendsPage *page, FriendsFilter filter)
{
    QTest::mouseClick(page->chip(filter), Qt::LeftButton);
}

} // namespace

// One friendship of each kind is set up, so that every filter has something to show and something
// to leave out.
void TestFriendsBackend::countsSortingAndTheOnlineRule()
{
    HomeUser me(s(u"pageme"));
    ClientUser lower(s(u"pagelower")), upper(s(u"pageupper")), stale(s(u"pagestale")), in(s(u"pagein")),
        out1(s(u"pageout1")), out2(s(u"pageout2")), gone(s(u"pagegone"));
    const QString my = me.id();
    setProfile(lower, s(u"alice"), s(u"online"), 5);
    setProfile(upper, s(u"Bob"), s(u"dnd"), 5);
    // Stored as online, but its last sign of life is 120 seconds old.
    setProfile(stale, s(u"Carl"), s(u"online"), 120);
    // The remaining links differ in direction: the one from `in` is incoming, those to `out1` and
    // `out2` are outgoing, and the declined one belongs to neither group.
    for (const ClientUser *friendUser : { &lower, &upper, &stale })
        link(my, friendUser->id(), s(u"accepted"));
    link(in.id(), my, s(u"pending"));
    link(my, out1.id(), s(u"pending"));
    link(my, out2.id(), s(u"pending"));
    link(gone.id(), my, s(u"declined"));
    me.reload();

    ui::panels::FriendsPage *page = openPage(me);
    // By code units: "Bob" < "Carl" < "alice".
    const QStringList all { upper.id(), stale.id(), lower.id() };
    QVERIFY2(waitUntil([&] { return page->shownIds() == all; }), qPrintable(page->shownIds().join(u',')));
    // One incoming and two outgoing requests make 3; the declined link is not counted.
    QCOMPARE(page->chip(FriendsFilter::Pending)->count(), 3);
    QCOMPARE(page->friendRow(upper.id())->model().status, std::optional(models::UserStatus::Dnd));

    pick(page, FriendsFilter::Online);
    // Bob stays because "do not disturb" counts as online, while Carl drops out: his stored status
    // is online but he was last seen 120 seconds ago.
    QVERIFY2(waitUntil([&] {
        return page->shownIds() == QStringList { upper.id(), lower.id() };
    }),
        qPrintable(page->shownIds().join(u',')));
    pick(page, FriendsFilter::Pending);
    // Three requests plus two section labels make 5 entries: label, incoming, label, outgoing,
    // outgoing.
    QVERIFY(waitUntil([&] { return page->shownIds().size() == 5; }));
    QCOMPARE(page->model().pending.at(0).label, s(u"INCOMING \u2014 1"));
    QCOMPARE(page->model().pending.at(1).userId, in.id());
    QCOMPARE(page->model().pending.at(2).label, s(u"OUTGOING \u2014 2"));
    // The declined link is in no list, yet its user was fetched.
    QVERIFY(me.session->auth().userCacheProvider.read()->contains(gone.id()));
    QVERIFY(me.errors.isEmpty());
}

// Answers one request with each of the three buttons and checks what remains of the row: accepted
// and declined links stay in the table, a cancelled one is deleted.
void TestFriendsBackend::requestsAnsweredChangeTheRows()
{
    HomeUser me(s(u"answerme"));
    ClientUser ivy(s(u"answerivy")), dan(s(u"answerdan")), ola(s(u"answerola"));
    const QString my = me.id();
    link(ivy.id(), my, s(u"pending"));
    link(dan.id(), my, s(u"pending"));
    link(my, ola.id(), s(u"pending"));
    me.reload();
    // Either user may be the requester, so both ids are allowed in both columns. The result is
    // empty when the two have no link.
    const auto statusWith = [&](const ClientUser &other) {
        return sql(s(u"select status from public.friendships where requester_id in ('%1', '%2') "
                     u"and addressee_id in ('%1', '%2')")
                       .arg(my, other.id()));
    };
    // Rows on the Pending filter are found by friendship id, not by user id. No link gives an
    // empty string.
    const auto idOf = [&](const ClientUser &other) {
        const auto link = me.session->social().friendshipsProvider.read().friendshipWith(other.id());
        return link ? link->id : QString();
    };

    ui::panels::FriendsPage *page = openPage(me);
    QVERIFY(waitUntil([&] { return page->model().state == ui::panels::FriendsPageModel::State::Ready; }));
    pick(page, FriendsFilter::Pending);
    // Two incoming requests, one outgoing and a label for each section make 5 entries.
    QVERIFY(waitUntil([&] { return page->shownIds().size() == 5; }));

    QTest::mouseClick(page->pendingRow(idOf(ivy))->button(s(u"Accept")), Qt::LeftButton);
    // The layer is still empty right after the click, so accepting asks for no confirmation; the
    // same holds for the other two buttons.
    QCOMPARE(me.layer->top(), nullptr);
    QVERIFY(waitUntil([&] { return !page->shownIds().contains(idOf(ivy)); }));
    QCOMPARE(statusWith(ivy), QStringList { s(u"accepted") });

    QTest::mouseClick(page->pendingRow(idOf(dan))->button(s(u"Decline")), Qt::LeftButton);
    QCOMPARE(me.layer->top(), nullptr);
    QVERIFY(waitUntil([&] { return !page->shownIds().contains(idOf(dan)); }));
    QCOMPARE(statusWith(dan), QStringList { s(u"declined") });

    const QString olaLink = idOf(ola);
    QTest::mouseClick(page->pendingRow(olaLink)->button(s(u"Cancel")), Qt::LeftButton);
    QCOMPARE(me.layer->top(), nullptr);
    // An entirely empty list also means that the section labels go once their last request has
    // gone.
    QVERIFY(waitUntil([&] { return page->shownIds().isEmpty(); }));
    QVERIFY(statusWith(ola).isEmpty());
    QCOMPARE(page->model().emptyTitle, s(u"No pending requests"));

    pick(page, FriendsFilter::All);
    // Only the accepted user is a friend; the declined link still exists but must not appear here.
    QVERIFY(waitUntil([&] { return page->shownIds() == QStringList { ivy.id() }; }));
    QVERIFY(me.errors.isEmpty());
}

// Covers the dialog in three uses: a search with a pick that is then edited, a blank name, and a
// name nobody has.
void TestFriendsBackend::addFriendSearchesAndSendsToTheNamedUser()
{
    HomeUser me(s(u"addme"));
    ClientUser picked(s(u"addpicked")), named(s(u"addnamed")), linked(s(u"addlinked"));
    // Two users whose names differ by the last character, and one already asked.
    const QString base = s(u"q") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The base is "q" and 12 hex digits, 13 characters in all. The three users are named base,
    // base2 and base3, so a search for the base matches each of them and the random part keeps
    // other users out.
    sql(s(u"update public.users set username = '%1' where id = '%2'").arg(base, picked.id()));
    sql(s(u"update public.users set username = '%1' where id = '%2'").arg(base + s(u"2"), named.id()));
    sql(s(u"update public.users set username = '%1' where id = '%2'").arg(base + s(u"3"), linked.id()));
    link(me.id(), linked.id(), s(u"pending"));
    me.reload();
    QList<QString> userSearches;
    // Records only reads of the users table with an "or=" filter, which is how the dialog's search
    // shows up; other requests pass uncounted.
    me.transport->observe = [&](const supabase::HttpRequest &request) {
        if (request.method == "GET" && request.url.path().endsWith(s(u"/rest/v1/users"))
            && request.url.query().contains(s(u"or=")))
            userSearches.append(request.url.query());
    };

    ui::panels::FriendsPage *page = openPage(me);
    QVERIFY(waitUntil([&] { return page->model().state == ui::panels::FriendsPageModel::State::Ready; }));
    // Returns null if no dialog appears in time, so callers check the result before they use it.
    const auto openDialog = [&] {
        QTest::mouseClick(page->addFriendButton(), Qt::LeftButton);
        ui::panels::AddFriendDialog *dialog = nullptr;
        waitUntil(
            [&] { return me.layer->top() && (dialog = me.layer->top()->findChild<ui::panels::AddFriendDialog *>()); });
        return dialog;
    };

    ui::panels::AddFriendDialog *dialog = openDialog();
    QVERIFY(dialog);
    // A single character must not start a search: none is pending, and none has been sent once
    // everything has settled.
    QTest::keyClicks(dialog->field(), base.left(1));
    QVERIFY(!dialog->isSearchPending());
    QVERIFY(me.settle());
    QCOMPARE(userSearches.size(), 0);
    // Started before the remaining 12 characters are typed, so the time measured covers the typing
    // and the pause before the search.
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(dialog->field(), base.mid(1));
    QCOMPARE(userSearches.size(), 0);
    QVERIFY(waitUntil([&] { return dialog->suggestionList() != nullptr; }));
    QVERIFY(clock.elapsed() >= 100);
    // Twelve keystrokes led to one request, sent only after the typing had stopped.
    QCOMPARE(userSearches.size(), 1);
    // The user with a link already is not offered.
    QStringList offered;
    for (const QJsonObject &row : dialog->suggestions())
        offered.append(row.value(s(u"id")).toString());
    // Both lists are sorted because only the set of users offered matters, not its order.
    offered.sort();
    QStringList expected { picked.id(), named.id() };
    expected.sort();
    QCOMPARE(offered, expected);

    // Picked, then edited to name the other user: the request goes to the one named.
    dialog->choose(picked.id());
    // Choosing a suggestion writes the username into the field. The "2" typed next turns it into
    // the other user's name, so a remembered pick would send to the wrong person.
    QCOMPARE(dialog->field()->text(), base);
    QTest::keyClicks(dialog->field(), s(u"2"));
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return me.snack() == s(u"Friend request sent to ") + base + s(u"2"); }));
    // The request to `linked` is pending as well and is excluded, which leaves just the new row.
    QCOMPARE(sql(s(u"select addressee_id from public.friendships where requester_id = '%1' and status = 'pending' "
                   u"and addressee_id <> '%2'")
                     .arg(me.id(), linked.id())),
        QStringList { named.id() });
    QVERIFY(waitUntil([&] { return me.session->social().friendshipsProvider.read().friendshipWith(named.id()); }));

    // Blank: nothing happens and the dialog stays; an unknown name fails in the snack bar.
    dialog = openDialog();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->field(), s(u"  "));
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(me.settle());
    // The same dialog object is still on top, so the blank name neither closed nor replaced it.
    QCOMPARE(me.layer->top()->findChild<ui::panels::AddFriendDialog *>(), dialog);
    dialog->field()->clear();
    QTest::keyClicks(dialog->field(), base + s(u"-nobody"));
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return me.snack() == s(u"Something went wrong. Please try again."); }));
    // Sending closes the dialog even when it fails; the failure shows in the snack bar and does
    // not reach the user's error list.
    QCOMPARE(me.layer->top(), nullptr);
    QVERIFY(me.errors.isEmpty());
}
