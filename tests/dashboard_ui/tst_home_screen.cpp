/*
 * Drives the home view and the add-friend dialog with simulated mouse and keyboard input. The
 * screen tests sign in through ScreenFixture, load friendships with openHome(), click, and then
 * check the backend's providers, the recorded requests and the open overlays. The dialog tests use
 * DialogPage, which shows the dialog alone and answers its searches from a fixed list. Much of the
 * interface changes only as the event loop runs, so tests wait for a state before clicking into
 * it, and let things go quiet before claiming that nothing happened.
 */
#include "tst_home_screen.h"

#include "screen_fixture.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "ui/dashboard/drawer_controller.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/avatar.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/text_field.h"
#include "ui/panels/add_friend_dialog.h"
#include "ui/panels/friend_item.h"
#include "ui/panels/friend_rows.h"
#include "ui/panels/friends_page.h"
#include "ui/panels/home_sidebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>

#include <memory>

using namespace quenli;
using namespace quenli::testing;
using ui::panels::AddFriendDialog;

namespace {

// A pending link between "me" and "other"; "incoming" decides which of them is the requester.
models::Friendship request(const QString &id, const QString &other, bool incoming)
{
    models::Friendship link;
    link.id = id;
    link.requesterId = incoming ? other : s(u"me");
    link.addresseeId = incoming ? s(u"me") : other;
    link.status = models::FriendshipStatus::Pending;
    return link;
}

/// The screen at the home view with `links` loaded and their users cached.
ui::dashboard::DashboardScreen &openHome(
    ScreenFixture &f, const QList<models::Friendship> &links, QSize size = { 1200, 800 })
{
    f.signIn();
    QJsonArray rows;
    for (const auto &link : links) {
        rows.append(link.toJson());
        const QString other = link.friendId(s(u"me"));
        // The name is the id in upper case, so user "f-1" appears as "F-1" in the checks.
        f.cacheUser(other, other.toUpper());
    }
    // Reloads after a change find the same links: the rows stay for the next step.
    f.transport->always("GET", s(u"/rest/v1/friendships"), 200, body(rows));
    return f.open(size);
}

// Right-clicks the target and waits for a context menu. The result is null if none appears in
// time, so callers check it. A popup of another kind is not taken for a menu.
QMenu *menuOn(WindowInput &input, QWidget *target)
{
    input.click(WindowInput::at(target, QPoint(30, 10)), Qt::RightButton);
    QMenu *menu = nullptr;
    waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

// Clicks the entry with this label. QVERIFY leaves only this helper when the entry is missing, and
// the calling test continues.
void choose(WindowInput &input, QMenu *menu, const QString &label)
{
    auto *entry = menu->findChild<QWidget *>(s(u"contextMenu.item:") + label);
    QVERIFY(entry);
    input.click(WindowInput::at(entry, QPoint(10, 10)));
    // Waiting for the popup to go keeps a following menuOn() from returning this old menu.
    waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
}

int requestsTo(ScreenFixture &f, const QByteArray &method, const QString &table)
{
    return f.transport->count(method, s(u"/rest/v1/") + table);
}

/// The add-friend dialog on a page of its own, its searches recorded and
/// answered with `rows`; its result once it ends.
struct DialogPage : Themed {
    // Opens the dialog and returns once its field has the focus, so that the first keys a test
    // types arrive there.
    explicit DialogPage(QList<QJsonObject> answer = {})
        : rows(std::move(answer))
    {
        page.resize(900, 700);
        input = std::make_unique<WindowInput>(&page);
        ui::panels::AddFriendActions actions;
        // Each query is recorded before it is answered, so a test can check both how often and
        // with what text the dialog searched.
        actions.search = [this](QString query) {
            queries.append(query);
            // The same rows come back whatever the query, so the suggestions shown say nothing
            // about matching.
            return answerWith(rows);
        };
        dialog = new AddFriendDialog(theme, nullptr, zone, std::move(actions));
        core::detach(zone, run(layer, dialog, outcome));
        QVERIFY(waitUntil([this] { return dialog->field()->hasFocus(); }));
    }

    // Takes the rows by value, which gives the coroutine a copy of its own.
    static QCoro::Task<QList<QJsonObject>> answerWith(QList<QJsonObject> rows) { co_return rows; }
    struct Outcome {
        std::optional<QVariantMap> result;
        bool ended = false;
    };
    // The outcome outlives the page: a dialog still open when the page goes ends after it.
    static QCoro::Task<> run(ui::kit::OverlayLayer *layer, AddFriendDialog *dialog, std::shared_ptr<Outcome> outcome)
    {
        const QString name = s(u"addFriendDialog");
        outcome->result = co_await ui::kit::showAdaptiveQuenliDialog<QVariantMap>(*layer, dialog, name);
        // Set after the result, so whoever sees ended() as true can read result(). A dialog
        // dismissed without an answer is ended with an empty result.
        outcome->ended = true;
    }
    bool ended() const { return outcome->ended; }
    const std::optional<QVariantMap> &result() const { return outcome->result; }

    void type(const QString &text) { input->type(text); }
    // Null while the list is closed or has no row for this id, which lets tests poll it while a
    // search is under way.
    QWidget *suggestion(const QString &id) const
    {
        return dialog->suggestionList()
            ? dialog->suggestionList()->findChild<QWidget *>(s(u"addFriend.suggestion:") + id)
            : nullptr;
    }

    // Must be declared before "layer", whose initialiser takes its address.
    QWidget page;
    std::unique_ptr<WindowInput> input;
    ui::kit::OverlayLayer *layer = new ui::kit::OverlayLayer(&page);
    core::ErrorZone zone;
    QList<QJsonObject> rows;
    QStringList queries;
    // A QPointer turns null when the dialog is deleted, so a test can check that the dialog still
    // exists.
    QPointer<AddFriendDialog> dialog;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

// A search result in the server's column names. An empty display name is allowed; the suggestion
// then shows the username.
QJsonObject found(const QString &id, const QString &username, const QString &displayName)
{
    return { { s(u"id"), id }, { s(u"username"), username }, { s(u"display_name"), displayName },
        { s(u"avatar_path"), QJsonValue::Null } };
}

} // namespace

void TestHomeScreen::sidebarOpensConversationsAndTheFriendsPage()
{
    ScreenFixture f;
    // A window 700 wide gets the narrow layout, where the sidebar is a drawer that has to be
    // opened first.
    auto &screen
        = openHome(f, { friendship(s(u"fr-1"), s(u"f-1")), request(s(u"rq-1"), s(u"r-1"), true) }, { 700, 600 });
    // A friend without any activity is not listed as a conversation, so one is recorded here.
    f.backend->social().dmLastActivityProvider.get().updateActivity(s(u"f-1"), core::UtcTime::fromMicroseconds(5));
    screen.drawers().openSidebar();
    // 1.0 is fully open. Waiting for it keeps the clicks from aiming at rows that are still
    // sliding.
    QTRY_COMPARE(screen.drawers().sidebar(), 1.0);
    ui::panels::HomeSidebar *home = nullptr;
    // The sidebar is looked up again on each try, since neither it nor the row need exist yet.
    QVERIFY(waitUntil([&] {
        home = f.find<ui::panels::HomeSidebar>(s(u"homeSidebar"));
        return home && home->friendItem(s(u"f-1")) && home->friendItem(s(u"f-1"))->isVisible();
    }));
    QCOMPARE(home->model().requestCount, 1);
    QVERIFY(home->friendsRow()->isChecked());
    QCOMPARE(home->friendItem(s(u"f-1"))->model().user.displayName, s(u"F-1"));

    WindowInput input(home);
    input.click(WindowInput::at(home->friendItem(s(u"f-1")), QPoint(40, 20)));
    // The selection is read straight after the click, without waiting; the drawer and the main
    // content follow later and are waited for.
    QCOMPARE(f.backend->social().selectedFriendIdProvider.read(), std::optional(s(u"f-1")));
    // The narrow layout's sidebar gave the conversation its closing callback.
    QTRY_COMPARE(screen.drawers().sidebar(), 0.0);
    QTRY_COMPARE(screen.mainContent(), ui::dashboard::MainContent::Conversation);
    QTRY_VERIFY(!home->friendsRow()->isChecked());
    QVERIFY(home->friendItem(s(u"f-1"))->model().isSelected);

    // A left-over channel makes it visible that the "Friends" row clears the channel as well as
    // the friend.
    f.backend->servers().selectedChannelIdProvider.set(s(u"stale"));
    screen.drawers().openSidebar();
    QTRY_COMPARE(screen.drawers().sidebar(), 1.0);
    input.click(home->friendsRow());
    QCOMPARE(f.backend->social().selectedFriendIdProvider.read(), std::nullopt);
    QCOMPARE(f.backend->servers().selectedChannelIdProvider.read(), std::nullopt);
    QCOMPARE(f.backend->servers().selectedHomePageProvider.read(), s(u"friends"));
    QTRY_COMPARE(screen.mainContent(), ui::dashboard::MainContent::Friends);
    QTRY_VERIFY(home->friendsRow()->isChecked());
    QVERIFY(f.errors.isEmpty());
}

void TestHomeScreen::conversationMenuMutesAndAsksBeforeRemoving()
{
    ScreenFixture f;
    auto &screen = openHome(f, { friendship(s(u"fr-1"), s(u"f-1")) });
    f.backend->social().dmLastActivityProvider.get().updateActivity(s(u"f-1"), core::UtcTime::fromMicroseconds(5));
    ui::panels::HomeSidebar *home = nullptr;
    QVERIFY(waitUntil([&] {
        home = f.find<ui::panels::HomeSidebar>(s(u"homeSidebar"));
        return home && home->friendItem(s(u"f-1")) && home->friendItem(s(u"f-1"))->isVisible();
    }));
    WindowInput input(home);
    QMenu *menu = menuOn(input, home->friendItem(s(u"f-1")));
    QVERIFY(menu);
    QVERIFY(menu->findChild<QWidget *>(s(u"contextMenu.item:Remove Friend")));
    choose(input, menu, s(u"Mute"));
    QVERIFY(waitUntil([&] { return home->friendItem(s(u"f-1"))->model().isMuted; }));
    QCOMPARE(requestsTo(f, "POST", s(u"dm_muted")), 1);
    // Opened to read the changed label, then left open: the first pass of the loop below uses this
    // same menu.
    menu = menuOn(input, home->friendItem(s(u"f-1")));
    QVERIFY(menu && menu->findChild<QWidget *>(s(u"contextMenu.item:Unmute")));

    // Cancelling and the barrier leave the friendship; only "Remove" deletes it.
    for (const QString &how : { s(u"cancel"), s(u"barrier"), s(u"confirm") }) {
        // Null from the second pass on, as choosing an entry closed the menu before.
        if (!menu)
            menu = menuOn(input, home->friendItem(s(u"f-1")));
        choose(input, menu, s(u"Remove Friend"));
        menu = nullptr;
        ui::kit::Modal *modal = nullptr;
        QVERIFY(waitUntil([&] { return (modal = screen.overlays().top()) != nullptr; }));
        auto *text = modal->findChild<QLabel *>(s(u"removeFriend.text"));
        QVERIFY(text);
        QCOMPARE(text->text(), s(u"Remove F-1 from your friends?"));
        // The modal reaches beyond its dialog box, so a click near its corner lands on the
        // barrier.
        if (how == s(u"barrier"))
            input.click(WindowInput::at(modal, QPoint(5, 5)));
        else
            input.click(modal->findChild<QWidget *>(s(u"removeFriend.") + how));
        QVERIFY(waitUntil([&] { return screen.overlays().top() == nullptr; }));
        // Gives a wrongly sent request time to be recorded before the count.
        f.settle();
        // "confirm" comes last, so the counts over the three passes are 0, 0 and 1.
        QCOMPARE(requestsTo(f, "DELETE", s(u"friendships")), how == s(u"confirm") ? 1 : 0);
    }
    QVERIFY(f.errors.isEmpty());
}

void TestHomeScreen::friendsPageAnswersRequestsWithoutAsking()
{
    ScreenFixture f;
    auto &screen = openHome(f,
        { friendship(s(u"fr-1"), s(u"f-1")), request(s(u"in-1"), s(u"r-1"), true), request(s(u"in-2"), s(u"r-2"), true),
            request(s(u"out-1"), s(u"o-1"), false) });
    ui::panels::FriendsPage *page = nullptr;
    QVERIFY(waitUntil([&] {
        page = f.find<ui::panels::FriendsPage>(s(u"friendsPage"));
        return page && page->friendRow(s(u"f-1"));
    }));
    // Two incoming and one outgoing request make 3; the accepted friend is not counted.
    QCOMPARE(page->chip(ui::panels::FriendsFilter::Pending)->count(), 3);
    QVERIFY(page->chip(ui::panels::FriendsFilter::All)->isChecked());
    WindowInput input(page);
    input.click(page->chip(ui::panels::FriendsFilter::Pending));
    // Pending rows are named by the id of the friendship, with the two section labels between
    // them, while friendRow() takes the id of the user.
    QTRY_COMPARE(
        page->shownIds(), (QStringList { s(u"incoming"), s(u"in-1"), s(u"in-2"), s(u"outgoing"), s(u"out-1") }));
    QVERIFY(page->chip(ui::panels::FriendsFilter::Pending)->isChecked());

    // Presses one button of a pending row and lets its request finish. The row is looked up each
    // time; it is still there after an answer, because reloads return the same links.
    const auto press = [&](const QString &row, const QString &button) {
        QAbstractButton *target = page->pendingRow(row)->button(button);
        QVERIFY(target);
        input.click(target);
        f.settle();
        // No confirmation in between.
        QCOMPARE(screen.overlays().top(), nullptr);
    };
    press(s(u"in-1"), s(u"Accept"));
    press(s(u"in-2"), s(u"Decline"));
    press(s(u"out-1"), s(u"Cancel"));
    // An outgoing request cannot be accepted by its sender, so the row has no such button and
    // button() gives null.
    QVERIFY(!page->pendingRow(s(u"out-1"))->button(s(u"Accept")));
    // Each change is reduced to its filter and new status, such as "id=eq.in-1 accepted".
    // Comparing the whole list also proves that cancelling sent no PATCH; that one is a DELETE.
    QStringList patched;
    for (const auto &r : f.transport->requests()) {
        if (r.method == "PATCH" && r.url.path().endsWith(s(u"/rest/v1/friendships")))
            patched.append(
                r.url.query() + s(u" ") + QJsonDocument::fromJson(r.body).object().value(s(u"status")).toString());
    }
    QCOMPARE(patched, (QStringList { s(u"id=eq.in-1 accepted"), s(u"id=eq.in-2 declined") }));
    QCOMPARE(f.transport->count("DELETE", s(u"/rest/v1/friendships?id=eq.out-1")), 1);

    // The row's "Message" opens the conversation from the friends page.
    input.click(page->chip(ui::panels::FriendsFilter::All));
    QTRY_VERIFY(page->friendRow(s(u"f-1")) && page->friendRow(s(u"f-1"))->isVisible());
    f.backend->servers().selectedServerIdProvider.set(std::nullopt);
    // As in the sidebar, opening a conversation has to drop the channel that was selected before.
    f.backend->servers().selectedChannelIdProvider.set(s(u"stale"));
    input.click(page->friendRow(s(u"f-1"))->messageButton());
    QCOMPARE(f.backend->servers().selectedChannelIdProvider.read(), std::nullopt);
    QCOMPARE(f.backend->social().selectedFriendIdProvider.read(), std::optional(s(u"f-1")));

    // The avatar opens the friend's profile card instead.
    f.transport->on("POST", s(u"/rest/v1/rpc/get_user_profile"), 200, body(QJsonArray {}));
    // Cleared so that the last check can tell a click on the avatar from one on "Message", which
    // would select the friend again.
    f.backend->social().selectedFriendIdProvider.set(std::nullopt);
    ui::panels::FriendRow *row = page->friendRow(s(u"f-1"));
    QTRY_VERIFY(row && row->isVisible());
    QWidget *avatar = row->findChild<ui::kit::Avatar *>();
    input.click(avatar);
    QTRY_VERIFY(screen.overlays().top() && screen.overlays().top()->objectName() == s(u"profile.userDialog"));
    QCOMPARE(f.backend->social().selectedFriendIdProvider.read(), std::nullopt);
    QVERIFY(f.errors.isEmpty());
}

void TestHomeScreen::searchWaitsForTheSecondCharacterAndThePause()
{
    // The second user has no display name, to check the fallback to the username.
    DialogPage d({ found(s(u"u1"), s(u"alice"), s(u"Alice")), found(s(u"u2"), s(u"alina"), QString()) });
    d.type(s(u"a"));
    // One character does not even start the pause, so there is nothing that could fire later.
    QVERIFY(!d.dialog->isSearchPending());
    QVERIFY(waitUntilQuiet());
    QVERIFY(d.queries.isEmpty());

    QElapsedTimer clock;
    // Started before the key is sent, so the measured time covers the whole pause and cannot come
    // out shorter than it.
    clock.start();
    d.type(s(u"l"));
    // The pause first: nothing is asked as the key lands.
    QVERIFY(d.dialog->isSearchPending());
    QVERIFY(d.queries.isEmpty());
    QVERIFY(waitUntil([&] { return !d.queries.isEmpty(); }));
    QVERIFY(clock.elapsed() >= AddFriendDialog::kSearchDelay.count());
    QCOMPARE(AddFriendDialog::kSearchDelay, std::chrono::milliseconds(100));
    QVERIFY(waitUntil([&] { return d.suggestion(s(u"u2")) != nullptr; }));
    QCOMPARE(d.queries, QStringList { s(u"al") });
    // Under the field, as wide as it, at most 200 high.
    QWidget *list = d.dialog->suggestionList();
    // Mapped into the coordinates of the list's parent, the ones geometry() uses.
    const QRect field(d.dialog->field()->mapTo(list->parentWidget(), QPoint(0, 0)), d.dialog->field()->size());
    // QRect::bottom() is the last row inside the rectangle, hence the 1 before the gap of 4. A
    // field with top 100 and height 40 has its bottom at 139, so the list starts at 144.
    QCOMPARE(list->geometry().top(), field.bottom() + 1 + 4);
    QCOMPARE(list->width(), field.width());
    QVERIFY(list->height() <= 200);
    // The window grows: the list follows its field, which the dialog's
    // recentring moved.
    const QPoint before = list->pos();
    d.page.resize(1300, 1000);
    // The layout settles over several events, so the position is compared until it fits. Here the
    // field's height gives the point just below it, and no extra 1 is needed.
    QVERIFY(waitUntil([&] {
        const QPoint fieldBottom
            = d.dialog->field()->mapTo(list->parentWidget(), QPoint(0, d.dialog->field()->height()));
        return list->pos() == fieldBottom + QPoint(0, 4);
    }));
    // Proves that the field really moved; otherwise the wait above would have passed without the
    // list following anything.
    QVERIFY(list->pos() != before);
    const auto names = list->findChildren<QLabel *>(s(u"addFriend.suggestionName"));
    QCOMPARE(names.size(), 2);
    QCOMPARE(names.at(1)->text(), s(u"alina"));

    // Shorter than two again: the suggestions go, nothing is asked.
    d.input->key(Qt::Key_Backspace);
    QVERIFY(!d.dialog->suggestionList());
    QVERIFY(!d.dialog->isSearchPending());
    QVERIFY(waitUntilQuiet());
    QCOMPARE(d.queries.size(), 1);
}

void TestHomeScreen::pickedSuggestion_data()
{
    // The keys typed after the pick, where "\b" stands for Backspace. An empty userId means the
    // result must not have that key.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("userId");
    QTest::newRow("sent as picked: by id") << QString() << s(u"alice") << s(u"u1");
    // The decision: an edit forgets the pick, the text names the user.
    QTest::newRow("edited after the pick: by the typed name") << s(u"2") << s(u"alice2") << QString();
    // Four Backspaces shorten "alice" to "a". Sending works with one character, though searching
    // does not.
    QTest::newRow("shortened after the pick: by the typed name") << s(u"\b\b\b\b") << s(u"a") << QString();
}

void TestHomeScreen::pickedSuggestion()
{
    QFETCH(QString, edit);
    QFETCH(QString, username);
    QFETCH(QString, userId);
    DialogPage d({ found(s(u"u1"), s(u"alice"), s(u"Alice")) });
    d.type(s(u"Ali"));
    QVERIFY(waitUntil([&] { return d.suggestion(s(u"u1")) != nullptr; }));
    // The pick replaces the typed "Ali" with the username "alice" and remembers the id "u1".
    d.input->click(WindowInput::at(d.suggestion(s(u"u1")), QPoint(20, 20)));
    QVERIFY(waitUntil([&] { return d.dialog->field()->text() == s(u"alice"); }));
    QCOMPARE(d.dialog->chosenUserId(), std::optional(s(u"u1")));
    QVERIFY(!d.dialog->suggestionList());
    // Filling the field is no edit: no search starts.
    QVERIFY(!d.dialog->isSearchPending());
    // The dialog gives the list's room back, moving its buttons, before a hand comes to them.
    QVERIFY(waitUntilQuiet());
    // Typed key by key, so that the dialog sees an edit by the user and not a text set from code.
    for (const QChar c : edit) {
        if (c == u'\b')
            d.input->key(Qt::Key_Backspace);
        else
            d.type(QString(c));
    }
    d.input->click(d.dialog->sendButton());
    QVERIFY(waitUntil([&] { return d.ended(); }));
    QVERIFY(d.result());
    QCOMPARE(d.result()->value(s(u"username")).toString(), username);
    // The key has to be absent after an edit, not just empty, so its presence is checked apart
    // from its value.
    QCOMPARE(d.result()->contains(s(u"userId")), !userId.isEmpty());
    QCOMPARE(d.result()->value(s(u"userId")).toString(), userId);
    // The pick searched nothing; an edit may search once for its text before the
    // hand reaches Send, as a slow machine lets its pause run out.
    QCOMPARE(d.queries.first(), s(u"Ali"));
    QVERIFY(d.queries.size() <= (edit.isEmpty() ? 1 : 2));
    for (const QString &query : d.queries.mid(1))
        QCOMPARE(query, username);
}

void TestHomeScreen::blankTextAndEnterSendNothing()
{
    DialogPage d;
    // Spaces alone count as no text, so the click on Send leaves the dialog open.
    d.type(s(u"   "));
    d.input->click(d.dialog->sendButton());
    // Now there is text to send, so what follows tests the keys alone: Key_Return is the main
    // Enter key, Key_Enter the one on the keypad.
    d.type(s(u"bob"));
    d.input->key(Qt::Key_Return);
    d.input->key(Qt::Key_Enter);
    QVERIFY(waitUntilQuiet());
    QVERIFY(!d.ended());
    QVERIFY(d.dialog);
    // The barrier dismisses it with no result.
    d.input->click(WindowInput::at(d.layer->top(), QPoint(5, 5)));
    QVERIFY(waitUntil([&] { return d.ended(); }));
    QVERIFY(!d.result());
}

void TestHomeScreen::suggestionsLeaveTheButtonsInReach()
{
    // Five results make the list tall enough to matter for the buttons below the field.
    DialogPage d({ found(s(u"u1"), s(u"alice"), s(u"Alice")), found(s(u"u2"), s(u"alina"), s(u"Alina")),
        found(s(u"u3"), s(u"ali"), QString()), found(s(u"u4"), s(u"alix"), QString()),
        found(s(u"u5"), s(u"aliya"), QString()) });
    WindowInput &input = *d.input;
    input.type(s(u"Ali"));
    QVERIFY(waitUntil([&] { return d.suggestion(s(u"u5")) != nullptr; }));
    QWidget *list = d.dialog->suggestionList();
    // The list and the buttons may have different parents, so they are compared in global
    // coordinates.
    const auto onScreen = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    // Under the field and inside the window; the buttons moved below it.
    QTRY_COMPARE(onScreen(list).top(), onScreen(d.dialog->field()).bottom() + 1 + 4);
    QTRY_VERIFY(!onScreen(list).intersects(onScreen(d.dialog->sendButton())));
    QVERIFY(!onScreen(list).intersects(onScreen(d.dialog->cancelButton())));
    // Checked a second time because making room for the list can move the field as well, and the
    // list must still be attached to it.
    QCOMPARE(onScreen(list).top(), onScreen(d.dialog->field()).bottom() + 1 + 4);
    QVERIFY(onScreen(&d.page).contains(onScreen(list)));
    // A click on "Send Request" reaches it while the list is open.
    QCOMPARE(input.widgetAt(WindowInput::at(d.dialog->sendButton())), d.dialog->sendButton());
    input.click(d.dialog->sendButton());
    QVERIFY(waitUntil([&] { return d.ended(); }));
    // Nothing was picked, so the typed text is sent as it stands, capital letter included.
    QCOMPARE(d.result()->value(s(u"username")).toString(), s(u"Ali"));
}
