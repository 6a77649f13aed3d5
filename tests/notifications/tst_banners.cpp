/*
 * Tests the banner queue on its own and then the card that displays it. The queue tests feed
 * scripted steps to a notifier and compare what is current after each one. The card tests put a
 * BannerLayer over a real window, offer banners through the same kind of notifier and act on the
 * card with simulated mouse events. Timers and slides run in real time with shortened durations,
 * so most card checks poll for a state instead of expecting it at once.
 */
#include "tst_banners.h"

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/preferences.h"
#include "providers/notification_banner_notifier.h"
#include "support/coro_test.h"
#include "ui/banners/banner_layer.h"
#include "ui/banners/notification_banner.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using providers::NotificationBannerData;
using providers::NotificationBannerNotifier;

namespace {

// Incremented before use, so each banner built here has its own id. Banners that merge therefore
// do so by source and not by an equal id.
int g_next = 0;

/// "cA" is a message of channel A, "dB" one of friend B, "n" one without either.
NotificationBannerData banner(const QString &source)
{
    NotificationBannerData data;
    data.id = QString::number(++g_next);
    data.title = u"from "_qs + source;
    data.content = u"text of "_qs + source;
    // The first letter picks the field and the rest is the id: "cA" sets channelId to "A", "dB"
    // sets friendId to "B", and "n" leaves both unset.
    if (source.startsWith(u'c'))
        data.channelId = source.mid(1);
    else if (source.startsWith(u'd'))
        data.friendId = source.mid(1);
    return data;
}

// Joins source key and text, as in "channel-A: text of cA", so one string shows both which banner
// is current and whether it has been merged. An empty queue reads "none".
QString describe(const NotificationBannerNotifier &queue)
{
    const auto current = queue.read();
    if (!current)
        return u"none"_qs;
    return current->sourceKey() + u": "_qs + current->content;
}

} // namespace

void TestBannerQueue::sequences_data()
{
    // Steps: "+X" offers a banner of source X, "-" dismisses the current one;
    // after each step the current banner reads as given.
    QTest::addColumn<QStringList>("steps");
    // Needs one entry for each step, since the test records a line after every step and compares
    // the whole lists.
    QTest::addColumn<QStringList>("shown");
    // The three offers share one entry whose text turns into the count, so a single dismissal
    // empties the queue.
    QTest::newRow("three from A") << QStringList { u"+cA"_qs, u"+cA"_qs, u"+cA"_qs, u"-"_qs }
                                  << QStringList { u"channel-A: text of cA"_qs, u"channel-A: 2 new messages"_qs,
                                         u"channel-A: 3 new messages"_qs, u"none"_qs };
    // The second message of A joins the banner on display although B was offered in between; B
    // still comes next.
    QTest::newRow("A, B, A") << QStringList { u"+cA"_qs, u"+dB"_qs, u"+cA"_qs, u"-"_qs, u"-"_qs }
                             << QStringList { u"channel-A: text of cA"_qs, u"channel-A: text of cA"_qs,
                                    u"channel-A: 2 new messages"_qs, u"dm-B: text of dB"_qs, u"none"_qs };
    // Merging also works on a waiting entry: both C banners collapse behind B, which keeps its
    // earlier place, and C first appears with a count of 2.
    QTest::newRow("B then two C while A")
        << QStringList { u"+cA"_qs, u"+dB"_qs, u"+cC"_qs, u"+cC"_qs, u"-"_qs, u"-"_qs, u"-"_qs }
        << QStringList { u"channel-A: text of cA"_qs, u"channel-A: text of cA"_qs, u"channel-A: text of cA"_qs,
               u"channel-A: text of cA"_qs, u"dm-B: text of dB"_qs, u"channel-C: 2 new messages"_qs, u"none"_qs };
    // The second banner waits as an entry of its own, so it takes two dismissals to reach "none".
    QTest::newRow("no ids never merge") << QStringList { u"+n"_qs, u"+n"_qs, u"-"_qs,
        u"-"_qs } << QStringList { u"n: text of n"_qs, u"n: text of n"_qs, u"n: text of n"_qs, u"none"_qs };
    // The count of 2 goes with the dismissed banner; the next one from A shows its own text again.
    QTest::newRow("after the end a source starts afresh")
        << QStringList { u"+cA"_qs, u"+cA"_qs, u"-"_qs, u"+cA"_qs }
        << QStringList { u"channel-A: text of cA"_qs, u"channel-A: 2 new messages"_qs, u"none"_qs,
               u"channel-A: text of cA"_qs };
}

void TestBannerQueue::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    NotificationBannerNotifier queue;
    QStringList seen;
    for (const QString &step : steps) {
        // A lone "-" dismisses; otherwise the leading "+" is cut off, so "+cA" offers
        // banner("cA").
        if (step == u"-"_qs)
            queue.dismiss();
        else
            queue.show(banner(step.mid(1)));
        // Banners without ids are named by their own id: show the source letter instead.
        QString line = describe(queue);
        // The key of such a banner contains the running number from g_next, which depends on the
        // tests run before and can't be written into the table.
        const auto current = queue.read();
        if (current && !current->channelId && !current->friendId)
            line = u"n: "_qs + current->content;
        seen.append(line);
    }
    QCOMPARE(seen, shown);
}

void TestBannerQueue::withCount()
{
    NotificationBannerData data = banner(u"cA"_qs);
    // Filled in so that the comparison below also covers optional fields that withCount() has to
    // carry over.
    data.serverId = u"S"_qs;
    data.avatarPath = u"avatars/u/a.png"_qs;
    const NotificationBannerData three = data.withCount(3);
    QCOMPARE(three.count, 3);
    QCOMPARE(three.content, u"3 new messages"_qs);
    // Starts from the untouched original and changes count and content alone, so any other
    // difference the comparison sees fails the test.
    NotificationBannerData expected = data;
    expected.count = 3;
    expected.content = three.content;
    QCOMPARE(three, expected);
}

namespace {

// Short enough that slide in, display and slide out, 20 + 800 + 20 = 840 ms, end well within the
// 3000 ms waits, yet long enough to click a card before it expires.
core::Timings bannerTimings()
{
    core::Timings t;
    t.bannerSlide = std::chrono::milliseconds(20);
    t.bannerVisible = std::chrono::milliseconds(800);
    return t;
}

// Holds a window, a queue and the layer between them, and records taps. Member order matters:
// preferences need the directory, the mode needs the preferences, and the theme needs the mode.
struct BannerKit {
    BannerKit()
        : preferences(dir.filePath(u"p.json"_qs))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
    {
        // The width is what the centring check in burstFromOneSourceIsOneCard() calculates with.
        window.resize(1000, 700);
        window.show();
        layer = std::make_unique<ui::banners::BannerLayer>(
            &window, queue, theme, bannerTimings(), [this](const NotificationBannerData &data) {
                taps.append(data.sourceKey());
                // Notes whether the card still existed during the callback, which shows the order
                // of tap and dismissal.
                tapWhileShown.append(card() != nullptr);
            });
    }
    // The tap lists are declared after the layer and would be destroyed before it. Resetting the
    // layer here ends it while the lists its callback writes to, the queue and the window still
    // exist.
    ~BannerKit() { layer.reset(); }

    ui::banners::NotificationBanner *card() const { return layer->card(); }
    // Gives an empty string without a card, so it can be polled while cards come and go.
    QString content() const { return card() ? card()->findChild<QLabel *>(u"banner.content"_qs)->text() : QString(); }
    bool cardShown()
    {
        return waitUntil([&] { return card() != nullptr; });
    }
    // Waits until the card's top edge is at y, which marks the end of the slide in when y is the
    // resting offset. A missing card counts as not settled.
    bool settled(int y)
    {
        return waitUntil([&] { return card() && card()->y() == y; });
    }

    QTemporaryDir dir;
    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    QWidget window;
    NotificationBannerNotifier queue;
    std::unique_ptr<ui::banners::BannerLayer> layer;
    QStringList taps;
    QList<bool> tapWhileShown;
};

} // namespace

void TestBannerCard::burstFromOneSourceIsOneCard()
{
    BannerKit kit;
    kit.queue.show(banner(u"cA"_qs));
    QVERIFY(kit.cardShown());
    auto *first = kit.card();
    QVERIFY(kit.settled(ui::banners::NotificationBanner::kTopOffset));
    QCOMPARE(first->width(), 380);
    // Centred in the window: (1000 - 380) / 2 = 310.
    QCOMPARE(first->x(), (1000 - 380) / 2);
    auto *timer = first->findChild<QTimer *>(u"banner.timer"_qs);
    // Remaining time falls while the timer runs. A restart by the next two banners would push it
    // back up towards 800 ms and above this value.
    const int before = timer->remainingTime();
    kit.queue.show(banner(u"cA"_qs));
    kit.queue.show(banner(u"cA"_qs));
    QVERIFY(waitUntil([&] { return kit.content() == u"3 new messages"_qs; }));
    QCOMPARE(kit.card(), first); // the same card, its timer running on
    QVERIFY(timer->isActive());
    QVERIFY(timer->remainingTime() <= before);
    QVERIFY(waitUntil([&] { return !kit.queue.read(); }, 3000));
    // The queue may empty while the card is still sliding out, so both a missing and a leaving
    // card are right here.
    QVERIFY(!kit.card() || kit.card()->isLeaving());
    QVERIFY(kit.taps.isEmpty());
}

void TestBannerCard::nextSourceAfterDismissal()
{
    BannerKit kit;
    kit.queue.show(banner(u"cA"_qs));
    // Waits behind A, so the first card has to be that of channel A.
    kit.queue.show(banner(u"dB"_qs));
    QVERIFY(kit.cardShown());
    QCOMPARE(kit.card()->data().sourceKey(), u"channel-A"_qs);
    QTest::mouseClick(kit.card()->findChild<QWidget *>(u"banner.close"_qs), Qt::LeftButton);
    // There may be no card for a moment between the two, hence the null check before its data is
    // read.
    QVERIFY(waitUntil([&] { return kit.card() && kit.card()->data().sourceKey() == u"dm-B"_qs; }));
    QVERIFY(!kit.card()->isLeaving());
    QCOMPARE(kit.content(), u"text of dB"_qs);
    QVERIFY(waitUntil([&] { return !kit.queue.read(); }, 3000));
}

void TestBannerCard::clickTapsThenDismisses()
{
    BannerKit kit;
    kit.queue.show(banner(u"cA"_qs));
    QVERIFY(kit.cardShown());
    // The click is aimed at the resting card, so the slide in has to be over.
    QVERIFY(kit.settled(ui::banners::NotificationBanner::kTopOffset));
    QTest::mouseClick(kit.card(), Qt::LeftButton, {}, QPoint(100, kit.card()->height() / 2));
    QCOMPARE(kit.taps, QStringList { u"channel-A"_qs });
    QCOMPARE(kit.tapWhileShown, QList<bool> { true }); // before it slides out
    // Leaving starts within the click itself, while the queue is given time to move on.
    QVERIFY(kit.card()->isLeaving());
    QVERIFY(waitUntil([&] { return !kit.queue.read(); }));
}

void TestBannerCard::closeIconDoesNotTap()
{
    BannerKit kit;
    kit.queue.show(banner(u"dB"_qs));
    QVERIFY(kit.cardShown());
    // Same click as in nextSourceAfterDismissal(), but with nothing waiting: the queue must empty
    // without the tap callback having run.
    QTest::mouseClick(kit.card()->findChild<QWidget *>(u"banner.close"_qs), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !kit.queue.read(); }));
    QVERIFY(kit.taps.isEmpty());
}

// dy is the drag distance in pixels; negative values go up.
void TestBannerCard::onlyAnUpwardFlingDismisses_data()
{
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("dismissed");
    QTest::newRow("fling up") << -60 << true;
    QTest::newRow("drag down") << 60 << false;
}

void TestBannerCard::onlyAnUpwardFlingDismisses()
{
    QFETCH(int, dy);
    QFETCH(bool, dismissed);
    BannerKit kit;
    kit.queue.show(banner(u"cA"_qs));
    QVERIFY(kit.cardShown());
    auto *card = kit.card();
    const QPoint start(150, card->height() / 2);
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    // Moves in thirds, for -60 to -20, -40 and -60. With 5 ms before each move and before the
    // release, the drag covers 60 pixels in about 20 ms, which makes it a fling.
    for (int step = 1; step <= 3; ++step)
        QTest::mouseMove(card, start + QPoint(0, dy * step / 3), 5);
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(0, dy), 5);
    QCOMPARE(card->isLeaving(), dismissed);
    QVERIFY(kit.taps.isEmpty()); // a drag is no click
}

void TestBannerCard::suspendedLayerRestartsTheCard()
{
    BannerKit kit;
    kit.queue.show(banner(u"cA"_qs));
    QVERIFY(kit.cardShown());
    // A QPointer turns null when its object is deleted, so the check after suspending proves that
    // the card is destroyed and not just hidden.
    QPointer<ui::banners::NotificationBanner> first = kit.card();
    kit.layer->setSuspended(true);
    QVERIFY(!first);
    QVERIFY(!kit.card());
    QVERIFY(kit.queue.read()); // still the current banner, waiting
    // The card must be back when this call returns, built anew from the banner that stayed current
    // in the queue.
    kit.layer->setSuspended(false);
    QVERIFY(kit.card());
    QVERIFY(kit.card()->y() < ui::banners::NotificationBanner::kTopOffset); // a fresh slide in
    // The new card has a running timer of its own and still ends the banner by itself.
    QVERIFY(waitUntil([&] { return !kit.queue.read(); }, 3000));
}
