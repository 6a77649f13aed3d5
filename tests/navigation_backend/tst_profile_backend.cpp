/*
 * Drives the profile popout from click to database: one client opens a stranger's private card,
 * sends a friend request from it, then opens its own card. Rows are prepared with direct SQL, and
 * results are read from the card's model, the message host and the friendships provider.
 */
#include "tst_profile_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "home_user.h"
#include "providers/social_providers.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "ui/dashboard/dashboard_wiring.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/profile_cards.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;

void TestProfileBackend::cardsReadTheProfileAndSendARequest()
{
    ClientUser me(u"viewer"_qs);
    ClientUser other(u"privy"_qs);
    const QString otherId = other.id();
    // The headline and date are filled in first, so their absence from the card shows that they
    // were withheld and not merely empty.
    sql(u"update public.users set profile_privacy = 'private', headline = 'secret', "
        "created_at = '2024-03-05 10:00:00+00' where id = '%1'"_qs.arg(otherId));
    config::ThemeModeNotifier mode(me.context->preferences());
    config::ThemeManager theme(mode, nullptr, std::chrono::milliseconds(0));
    QWidget page;
    page.resize(800, 600);
    ui::kit::OverlayLayer layer(&page);
    auto *snacks = new ui::kit::SnackBarHost(&page, theme);
    snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
    page.show();
    const ui::dashboard::ProfileDeps deps = ui::dashboard::profileDepsOf(*me.session, theme, me.context->errorZone());

    // The task is held and not awaited, because the test has to act on the card while the popout
    // is open.
    auto open = ui::dashboard::showUserProfilePopout(deps, layer, otherId);
    QPointer<ui::panels::UserProfileCard> card;
    QVERIFY(waitUntil([&] {
        card = page.findChild<ui::panels::UserProfileCard *>();
        return card && !card->model().loading;
    }));
    // A stranger's private profile: restricted, with no status, headline or date.
    QCOMPARE(card->model().username, other.username);
    QVERIFY(!card->model().showPresence);
    QCOMPARE(card->model().privacyNote, std::optional<QString>(u"This profile is private"_qs));
    QVERIFY(!card->model().headline && !card->model().memberSince);
    const QList<QAbstractButton *> buttons = card->findChildren<QAbstractButton *>(u"profile.action"_qs);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons[0]->text(), u"Add Friend"_qs);
    const QString shownName = card->model().displayName;
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // The popout closes by itself after the click; the message is compared right after this wait,
    // without one of its own.
    QVERIFY(waitUntil([&] { return layer.modals().isEmpty(); }));
    QCOMPARE(snacks->currentText(), u"Friend request sent to "_qs + shownName);
    QVERIFY(waitUntil([&] {
        const auto &links = me.session->social().friendshipsProvider.read();
        return links.friendshipWith(otherId).has_value();
    }));

    // The own card: everything shown, no actions.
    auto own = ui::dashboard::showUserProfilePopout(deps, layer, me.id());
    // findChild could still return the first card if its deletion were pending, so the wait also
    // asks for visibility.
    QVERIFY(waitUntil([&] {
        card = page.findChild<ui::panels::UserProfileCard *>();
        return card && !card->model().loading && card->isVisible();
    }));
    QVERIFY(card->model().showPresence && card->model().memberSince);
    QVERIFY(card->model().actions.isEmpty());
    layer.top()->close();
    QVERIFY(me.errors.isEmpty());
}
