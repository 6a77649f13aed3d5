/*
 * Drives a real incoming-call card with short timings and window clicks, and logs the answers it
 * reports through its two callbacks. One test runs three rows, two that press a button and one
 * that waits for the time-out, and checks that a single answer comes out however the card is
 * pressed afterwards. The other gives the card its caller after construction and reads back the
 * label and the model.
 */
#include "tst_incoming_call.h"

#include "support/coro_test.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "ui/kit/text_styles.h"
#include "ui/voice/incoming_call_overlay.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace quenli;
using namespace quenli::ui::voice;

void TestIncomingCall::answersAreGivenOnce_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Join cancels the decline")
        << QStringLiteral("incomingCall.join") << QStringList { QStringLiteral("join") };
    QTest::newRow("Dismiss declines once")
        << QStringLiteral("incomingCall.dismiss") << QStringList { QStringLiteral("dismiss") };
    // An empty `press` makes the test leave both buttons alone and wait for the card's own
    // decline.
    QTest::newRow("nobody answers: declined once") << QString() << QStringList { QStringLiteral("dismiss") };
}

void TestIncomingCall::answersAreGivenOnce()
{
    QFETCH(QString, press);
    QFETCH(QStringList, expected);
    testing::Themed themed;
    core::Timings timings;
    timings.incomingCallSlide = std::chrono::milliseconds(1);
    // Long enough for the card to come down and be clicked before it declines.
    timings.incomingCallTimeout = std::chrono::milliseconds(200);
    QStringList log;
    // Over the page, centred at its top, as the dashboard places it.
    QWidget page;
    page.resize(900, 700);
    testing::WindowInput input(&page);
    // The callbacks hold `log` by reference, so it is declared before the card and outlives it.
    IncomingCallOverlay card(themed.theme, nullptr, QStringLiteral("fr-1"),
        { [&log] { log.append(QStringLiteral("join")); }, [&log] { log.append(QStringLiteral("dismiss")); } }, timings,
        &page);
    const int x = (page.width() - IncomingCallOverlay::kWidth) / 2;
    // Starts one card height above the page, so the slide runs from y = -kCardHeight to y = 0.
    card.move(x, -IncomingCallOverlay::kCardHeight);
    card.show();
    QTRY_COMPARE(card.pos(), QPoint(x, 0));
    const auto click = [&](const QString &name) { input.click(card.findChild<QAbstractButton *>(name)); };
    if (!press.isEmpty())
        click(press);
    else
        QVERIFY(testing::waitUntil([&] { return !log.isEmpty(); }));
    // Past the time-out, and the other button pressed too: nothing more.
    const auto timers = card.findChildren<QTimer *>();
    // With no timer in the card active, a late decline would already be in the log, so the
    // comparison below cannot pass merely by being early.
    QVERIFY(testing::waitUntil(
        [&] { return std::none_of(timers.cbegin(), timers.cend(), [](const QTimer *t) { return t->isActive(); }); }));
    QVERIFY(testing::waitUntilQuiet());
    click(QStringLiteral("incomingCall.dismiss"));
    click(QStringLiteral("incomingCall.join"));
    QCOMPARE(log, expected);
}

void TestIncomingCall::theCallerIsUnknownUntilCached()
{
    testing::Themed themed;
    IncomingCallOverlay card(themed.theme, nullptr, QStringLiteral("fr-1"), {}, core::Timings {});
    auto *name = card.findChild<ui::kit::TextLabel *>(QStringLiteral("incomingCall.name"));
    QCOMPARE(name->text(), QStringLiteral("Unknown"));
    QCOMPARE(card.model(), incomingCallFor(std::nullopt));
    models::User bob;
    bob.id = QStringLiteral("u-bob");
    bob.username = QStringLiteral("bob");
    bob.displayName = QStringLiteral("Bob B");
    bob.avatarPath = QStringLiteral("avatars/bob.png");
    // `name` was found before this call and is read again after it, so the card has to update that
    // label in place.
    card.setModel(incomingCallFor(bob));
    QCOMPARE(name->text(), QStringLiteral("Bob B"));
    QCOMPARE(card.model().avatarPath, std::optional(QStringLiteral("avatars/bob.png")));
}
