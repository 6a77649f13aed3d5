/*
 * Checks the signed-in user's strip at the foot of the sidebar and the pop-out it opens. The
 * strip's model is compared directly for several users from a table. The other cases open the
 * whole dashboard, click through openPopout() and read the providers, the widgets and the recorded
 * requests. The log-out cases depend on the order of those requests, so they look at positions and
 * counts in the transport's list.
 */
#include "tst_user_panel.h"

#include "screen_fixture.h"
#include "support/window_input.h"
#include "ui/kit/avatar.h"
#include "ui/kit/overlay_layer.h"
#include "ui/panels/user_panel.h"

#include <QAbstractButton>
#include <QLabel>

using namespace quenli;
using namespace quenli::testing;
using models::UserStatus;
using ui::panels::UserPanelModel;

// Lets QtTest keep an optional user in a table column, which stores its values by meta type. The
// macro has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(std::optional<models::User>)

namespace {

// The username stays "mina", unlike the display name "Mina", so a case can tell which of the two
// was used.
models::User user(const QString &displayName, const std::optional<QString> &headline = std::nullopt)
{
    models::User u;
    u.id = s(u"me");
    u.username = s(u"mina");
    u.displayName = displayName;
    u.avatarPath = s(u"avatars/me.png");
    u.headline = headline;
    return u;
}

// Counts PATCH requests to the users table whose body sets exactly this status. Writes of other
// fields have no such value and are passed over.
int statusWrites(ScreenFixture &f, const QString &status)
{
    int count = 0;
    for (const auto &request : f.transport->requests()) {
        if (request.method == "PATCH" && request.url.path().endsWith(s(u"/rest/v1/users"))
            && QJsonDocument::fromJson(request.body).object().value(s(u"status")).toString() == status)
            ++count;
    }
    return count;
}

// Returns null when the user area or the pop-out is not found, so callers verify the result before
// using it. Settling after the click gives the pop-out time to appear.
ui::panels::UserPopout *openPopout(ScreenFixture &f, WindowInput &input)
{
    auto *area = f.find<QAbstractButton>(s(u"userPanel.user"));
    if (!area)
        return nullptr;
    input.click(area);
    f.settle();
    return f.find<ui::panels::UserPopout>(s(u"userPopout"));
}

} // namespace

// Each expected model is a copy of an earlier one with just the differing fields changed, so a row
// shows what its user alters.
void TestUserPanel::panelModels_data()
{
    QTest::addColumn<std::optional<models::User>>("current");
    QTest::addColumn<UserPanelModel>("expected");

    UserPanelModel signedOut;
    signedOut.status = UserStatus::Idle;
    QTest::newRow("signed out: '?' and no names") << std::optional<models::User>() << signedOut;

    UserPanelModel named { true, s(u"avatars/me.png"), s(u"Mina"), s(u"Mina"), s(u"mina"), {}, UserStatus::Idle };
    QTest::newRow("display name") << std::optional(user(s(u"Mina"))) << named;

    // An empty display name falls back to the username for both the shown name and the avatar's
    // letter.
    UserPanelModel bare = named;
    bare.avatarName = bare.displayName = s(u"mina");
    QTest::newRow("no display name: the username") << std::optional(user(QString())) << bare;

    UserPanelModel headline = named;
    headline.headline = s(u"out fishing");
    QTest::newRow("headline") << std::optional(user(s(u"Mina"), s(u"out fishing"))) << headline;
    // An empty headline gives the same model as a missing one.
    QTest::newRow("empty headline") << std::optional(user(s(u"Mina"), QString())) << named;
}

void TestUserPanel::panelModels()
{
    QFETCH(std::optional<models::User>, current);
    QFETCH(UserPanelModel, expected);
    // The status is given beside the user, not read from it, and is Idle in every row.
    QCOMPARE(ui::panels::userPanelFor({ current, UserStatus::Idle }), expected);
}

// Opens the screen with nothing more than a sign-in and checks the strip's content, its place and
// its sizes.
void TestUserPanel::stripShowsTheSignedInUser()
{
    ScreenFixture f;
    f.signIn();
    f.open();
    // Opening the screen reports nothing.
    QVERIFY(f.errors.isEmpty());
    auto *panel = f.find<ui::panels::UserPanel>(s(u"userPanel"));
    QVERIFY(panel);
    QCOMPARE(panel->model().displayName, s(u"me"));
    QVERIFY(panel->model().signedIn);
    const auto &avatar = panel->avatar()->model();
    QCOMPARE(panel->avatar()->size(), QSize(32, 32));
    QVERIFY(avatar.showStatus);
    // Compared with the provider instead of a fixed value, so the check holds for whatever status
    // the session starts with.
    QCOMPARE(avatar.status, std::optional(f.backend->presence().myStatusProvider.read()));
    // The panel stands at the sidebar's foot, below the list.
    auto *sidebar = f.find(s(u"channelSidebar"));
    QCOMPARE(panel->parentWidget(), sidebar);
    // QRect's bottom() is the last row inside the rectangle, hence the minus one: in a sidebar 600
    // high it is 599.
    QCOMPARE(panel->geometry().bottom(), sidebar->height() - 1);
    QVERIFY(panel->settingsButton()->width() >= 32 && panel->settingsButton()->height() >= 32);
}

// Chooses Do Not Disturb and follows it to the provider, the check marks, the avatar and the
// single write.
void TestUserPanel::popoutOffersFourStatusesAndWritesTheChosenOnce()
{
    ScreenFixture f;
    f.signIn();
    f.open();
    // Puts the own user into the cache, from which the new status can be shown before the backend
    // answers.
    f.cacheUser(s(u"me"), s(u"me"));
    WindowInput input(f.screen.get());
    ui::panels::UserPopout *popout = openPopout(f, input);
    QVERIFY(popout);
    QCOMPARE(popout->findChild<QLabel *>(s(u"userPopout.name"))->text(), s(u"me"));

    QStringList labels;
    for (const auto status : { UserStatus::Online, UserStatus::Idle, UserStatus::Dnd, UserStatus::Invisible }) {
        QAbstractButton *row = popout->statusRow(status);
        QVERIFY(row);
        labels.append(row->text());
    }
    QCOMPARE(labels, (QStringList { s(u"Online"), s(u"Idle"), s(u"Do Not Disturb"), s(u"Invisible") }));
    // Offline is not a status the user can choose, so it has no row.
    QVERIFY(!popout->statusRow(UserStatus::Offline));
    QVERIFY(popout->tile(s(u"Edit Profile")) && popout->tile(s(u"Log Out")));

    // The check sits on the current status.
    const UserStatus before = f.backend->presence().myStatusProvider.read();
    QVERIFY(before != UserStatus::Dnd);
    // The starting status may be one without a row; the mark is checked just when there is one.
    // Dnd must not be the start, or choosing it would change nothing.
    if (QAbstractButton *current = popout->statusRow(before))
        QVERIFY(current->isChecked());
    QVERIFY(!popout->statusRow(UserStatus::Dnd)->isChecked());

    input.click(popout->statusRow(UserStatus::Dnd));
    // Shown at once from the cache, before the write has answered.
    QCOMPARE(f.backend->presence().myStatusProvider.read(), UserStatus::Dnd);
    QVERIFY(waitUntil([&] { return popout->statusRow(UserStatus::Dnd)->isChecked(); }));
    for (const auto other : { UserStatus::Online, UserStatus::Idle, UserStatus::Invisible })
        QVERIFY(!popout->statusRow(other)->isChecked());
    auto *panel = f.find<ui::panels::UserPanel>(s(u"userPanel"));
    QVERIFY(waitUntil([&] { return panel->avatar()->model().status == UserStatus::Dnd; }));
    // Waits for the first write, then settles and counts again, so that a second write arriving
    // later would be noticed.
    QVERIFY(waitUntil([&] { return statusWrites(f, s(u"dnd")) == 1; }));
    f.settle();
    QCOMPARE(statusWrites(f, s(u"dnd")), 1);
    // The pop-out stays open.
    QCOMPARE(f.find<ui::panels::UserPopout>(s(u"userPopout")), popout);
}

// Logs out from the pop-out and checks the order of the requests and that the user's local state
// is gone.
void TestUserPanel::logOutCleansUpThenSignsOut()
{
    ScreenFixture f;
    f.signIn();
    f.open();
    f.cacheUser(s(u"me"), s(u"me"));
    // Filled in first, so that the empty selections at the end are the work of the log-out.
    f.backend->servers().selectedServerIdProvider.set(s(u"s1"));
    f.backend->servers().selectedChannelIdProvider.set(s(u"c1"));
    f.settle();
    WindowInput input(f.screen.get());
    ui::panels::UserPopout *popout = openPopout(f, input);
    QVERIFY(popout);

    input.click(popout->tile(s(u"Log Out")));
    QVERIFY(waitUntil([&] { return f.backend->auth().currentUserProvider.read() == nullptr; }));
    f.settle();

    // In order: the push subscriptions go, then "offline" is written, then the sign-out.
    int pushDelete = -1, offline = -1, logout = -1;
    const auto &requests = f.transport->requests();
    // Remembers the position of the last match of each kind; -1 means that none was found.
    for (int i = 0; i < requests.size(); ++i) {
        const auto &r = requests.at(i);
        if (r.method == "DELETE" && r.url.path().endsWith(s(u"/rest/v1/push_subscriptions"))
            && r.url.query().contains(s(u"user_id=eq.me")))
            pushDelete = i;
        if (r.method == "PATCH" && r.url.path().endsWith(s(u"/rest/v1/users"))
            && QJsonDocument::fromJson(r.body).object().value(s(u"status")).toString() == s(u"offline"))
            offline = i;
        if (r.method == "POST" && r.url.path().endsWith(s(u"/auth/v1/logout")))
            logout = i;
    }
    // The first check rules out -1, and each later position must be greater than the one before,
    // so all three requests are proved to exist as well as to be in order.
    QVERIFY(pushDelete >= 0);
    QVERIFY(offline > pushDelete);
    QVERIFY(logout > offline);
    QCOMPARE(f.backend->servers().selectedServerIdProvider.read(), std::nullopt);
    QCOMPARE(f.backend->servers().selectedChannelIdProvider.read(), std::nullopt);
    // The own user must be gone from the cache too, not just from the session.
    QVERIFY(!f.backend->auth().userCacheProvider.get().state()->value(s(u"me")));
}

// Both clicks must reach the tile before the log-out can finish; held answers guarantee that.
void TestUserPanel::logOutRunsOnceForADoubleClick()
{
    ScreenFixture f;
    f.signIn();
    f.open();
    WindowInput input(f.screen.get());
    ui::panels::UserPopout *popout = openPopout(f, input);
    QVERIFY(popout);
    // The second click lands while the first log-out waits on the push clean-up.
    f.transport->hold();
    input.doubleClick(WindowInput::at(popout->tile(s(u"Log Out"))));
    f.transport->release();
    QVERIFY(waitUntil([&] { return f.backend->auth().currentUserProvider.read() == nullptr; }));
    f.settle();
    // A second run would repeat these requests or report an error, and each of the three checks
    // rules one of these out.
    QCOMPARE(f.transport->count("DELETE", s(u"/rest/v1/push_subscriptions")), 1);
    QCOMPARE(f.transport->count("POST", s(u"/auth/v1/logout")), 1);
    QVERIFY(f.errors.isEmpty());
}

// Opens the settings from the strip and the profile editor from the pop-out, on the same screen.
void TestUserPanel::settingsButtonAndEditProfileOpenTheirScreens()
{
    ScreenFixture f;
    f.signIn();
    ui::dashboard::DashboardScreen &screen = f.open();
    auto *panel = f.find<ui::panels::UserPanel>(s(u"userPanel"));
    WindowInput input(&screen);
    input.click(panel->settingsButton());
    QVERIFY(waitUntil(
        [&] { return screen.overlays().top() && screen.overlays().top()->objectName() == s(u"settings.modal"); }));
    // Closed and waited for, so that the settings no longer cover the strip when the pop-out is
    // opened next.
    screen.overlays().top()->close();
    QVERIFY(waitUntil([&] { return screen.overlays().modals().isEmpty(); }));

    // "Edit Profile" closes the pop-out and opens the editor.
    ui::panels::UserPopout *popout = openPopout(f, input);
    QVERIFY(popout);
    input.click(popout->tile(s(u"Edit Profile")));
    // Exactly one modal is required, so no other may be left open beneath the editor.
    QVERIFY(waitUntil([&] {
        const QList<ui::kit::Modal *> open = screen.overlays().modals();
        return open.size() == 1 && open.first()->objectName() == s(u"profile.modal");
    }));
}
