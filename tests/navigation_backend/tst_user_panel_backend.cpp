/*
 * Runs the user panel's status choice and the sign-out flow against a real backend with two
 * signed-in users. The first user acts, while the second one's session and a direct psql query
 * read back what was stored, so the checks don't rest on the acting client's own view. The test
 * first builds up state (status, push row, selections), then signs out and compares what was
 * cleared with what was kept.
 */
#include "tst_user_panel_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "flows/sign_out.h"
#include "providers/auth_providers.h"
#include "providers/presence_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "supabase/supabase_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "ui/dashboard/user_panel_wiring.h"

#include <QJsonArray>
#include <QProcess>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;

namespace {

// Reads the status through the reader's own session, so it is the value another user gets to see.
// A user without a visible row gives a null string instead of reading the first element of an
// empty array.
QString storedStatus(ClientUser &reader, const QString &userId)
{
    auto query = reader.session->client().from(s(u"users"));
    query.select(s(u"status")).eq(s(u"id"), userId);
    const QJsonArray rows = runTask(query.execute());
    return rows.isEmpty() ? QString() : rows.first().toObject().value(s(u"status")).toString();
}

/// Rows of push_subscriptions of `userId`, counted as the superuser (the
/// signed-out user can no longer read them).
int pushRows(const QString &userId)
{
    // The tuples-only, unaligned output is a bare number and a newline, which trimmed() removes.
    // toInt() turns other output into 0, so finding 1 before sign-out is what gives the later 0
    // its meaning.
    QProcess psql;
    psql.start(s(u"psql"),
        { backend().dbUrl(), s(u"-tAc"),
            s(u"select count(*) from public.push_subscriptions where user_id = '%1'").arg(userId) });
    psql.waitForFinished();
    return QString::fromUtf8(psql.readAllStandardOutput()).trimmed().toInt();
}

} // namespace

void TestUserPanelBackend::statusIsStoredAndLogOutCleansUp()
{
    ClientUser me(s(u"panel"));
    ClientUser friendUser(s(u"panelpeer"));
    config::ThemeModeNotifier mode(me.context->preferences());
    config::ThemeManager theme(mode, nullptr, std::chrono::milliseconds(0));
    const ui::panels::PanelDeps panels { me.session->auth(), me.session->presence(), me.session->servers(),
        me.session->permissions(), me.session->messages(), me.session->social(), me.session->roles(), theme,
        me.context->errorZone() };
    // Taken while signed in, since the checks after sign-out still look up rows by it.
    const QString myId = me.id();

    // The local provider must show the choice at once, whereas the stored row is polled because
    // the write may land later.
    ui::dashboard::chooseOwnStatus(panels, models::UserStatus::Dnd);
    QCOMPARE(me.session->presence().myStatusProvider.read(), models::UserStatus::Dnd);
    QVERIFY(waitUntil([&] { return storedStatus(friendUser, myId) == s(u"dnd"); }));

    auto insert = me.session->client().from(s(u"push_subscriptions"));
    insert.insert(QJsonObject { { s(u"user_id"), myId }, { s(u"token"), s(u"device-token") } });
    runTask(insert.execute());
    QCOMPARE(pushRows(myId), 1);
    // Both selections are set so that sign-out has something to clear and something to keep.
    me.session->servers().selectedServerIdProvider.set(s(u"s1"));
    me.session->social().selectedFriendIdProvider.set(friendUser.id());

    // The next checks don't wait, so the push row must be gone and "offline" stored by the time
    // this task completes.
    runTask(flows::logOut(*me.session));
    QCOMPARE(pushRows(myId), 0);
    QCOMPARE(storedStatus(friendUser, myId), s(u"offline"));
    QCOMPARE(me.session->servers().selectedServerIdProvider.read(), std::nullopt);
    // The friend and the home page are kept.
    QCOMPARE(me.session->social().selectedFriendIdProvider.read(), std::optional(friendUser.id()));
    QCOMPARE(me.session->servers().selectedHomePageProvider.read(), s(u"friends"));
    QVERIFY(me.session->auth().userCacheProvider.get().state()->isEmpty());
    // Polled, unlike the checks above, because the current user may become null shortly after the
    // task has finished.
    QVERIFY(waitUntil([&] { return me.session->auth().currentUserProvider.read() == nullptr; }));
    QVERIFY(me.errors.isEmpty());
}
