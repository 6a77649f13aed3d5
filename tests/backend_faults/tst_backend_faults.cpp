/*
 * Drives the client's main window through cuts of its backend connection and checks both ends:
 * what the user sees and which rows are stored. Ann's client goes through a relay that a case
 * cuts, while Bob and the service-role reader go around it and keep working during the outage. A
 * case builds Relay, Member and Club in that order, because Member takes the relay's address and
 * Club joins Ann to the server through it. Then it opens the screen, cuts, and polls until the
 * shown ids match the stored ones.
 */
#include "tst_backend_faults.h"

#include "backend_session.h"
#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/errors.h"
#include "supabase/backend_reachability.h"
#include "support/coro_test.h"
#include "support/png.h"
#include "support/tcp_proxy.h"
#include "support/text.h"
#include "support/window_input.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/composer.h"
#include "ui/messages/composer_text_edit.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/message_list_view.h"
#include "ui/panels/channel_item.h"
#include "ui/panels/channel_sidebar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using namespace quenli;
using namespace quenli::testing;
using namespace std::chrono_literals;

namespace {

// Marks an outage that does not end. It is negative, so code that compares or adds durations has
// to treat it apart, as noticeable() and waitFor() do.
constexpr std::chrono::milliseconds kForGood { -1 };
// Compared with the snack bar's text as a whole, so a change of wording in the client has to be
// made here too.
const QString kUnreachable = s(u"No internet connection. Please check your network.");

/// The service role, to read what the backend stored.
struct Admin {
    Admin()
        : client(supabase::ClientOptions { backend().url(), backend().serviceKey() }, transport, secrets, clock)
    {
    }
    QJsonArray messagesIn(const QString &channelId)
    {
        // Rows with the same created_at are ordered by id, so the result has one fixed order. The
        // cases compare it entry by entry with the rows on screen, where a swapped pair would
        // count as a failure.
        return runTask(client.from(s(u"messages"))
                           .select()
                           .eq(s(u"channel_id"), channelId)
                           .order(s(u"created_at"), supabase::Order::Ascending)
                           .order(s(u"id"), supabase::Order::Ascending)
                           .execute());
    }
    QStringList idsIn(const QString &channelId)
    {
        QStringList ids;
        for (const QJsonValue &row : messagesIn(channelId))
            ids.append(row.toObject().value(s(u"id")).toString());
        return ids;
    }
    // Counts exact matches of the content: 0 means the send stored nothing, 2 would mean that
    // sending again stored a second copy.
    int countOf(const QString &channelId, const QString &content)
    {
        int count = 0;
        for (const QJsonValue &row : messagesIn(channelId))
            count += row.toObject().value(s(u"content")).toString() == content ? 1 : 0;
        return count;
    }
    QString lastSeenOf(const QString &userId)
    {
        const QJsonObject row = runTask(client.from(s(u"users")).select(s(u"last_seen")).eq(s(u"id"), userId).single());
        return row.value(s(u"last_seen")).toString();
    }
    // These three come before the client because its constructor is given them: members are built
    // in this order and destroyed in reverse.
    supabase::NetworkTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    supabase::SupabaseClient client;
};

// Built on the first call and then shared by the cases. That call reads the backend's address and
// key, so it has to come while the backend is running.
Admin &admin()
{
    static Admin privileged;
    return privileged;
}

/// The gateway behind a relay that a case cuts, and restores after the outage.
struct Relay {
    Relay()
        : proxy(quint16(backend().url().port()))
    {
        // A constructor cannot return the result, so it is kept here and each case checks it
        // before going on.
        listening = proxy.listen();
    }
    // The backend's own address with only the port changed, so the client's requests go to the
    // relay and otherwise look the same.
    QUrl url() const
    {
        QUrl address = backend().url();
        address.setPort(proxy.port());
        return address;
    }
    // Cuts at once and returns without waiting; the restore comes later from the event loop, so a
    // case has to keep processing events, as waitUntil lets it. With kForGood no timer is started
    // and `restored` stays false.
    void cutFor(std::chrono::milliseconds outage)
    {
        proxy.cut();
        restored = false;
        if (outage == kForGood)
            return;
        QTimer::singleShot(outage, &timers, [this] {
            // Holds whether the relay came back, not just that the timer fired; cases wait for it
            // to turn true before they expect the client to recover.
            restored = proxy.restore();
            restoredAt = QDateTime::currentDateTimeUtc();
        });
    }
    TcpProxy proxy;
    bool listening = false;
    bool restored = true;
    QDateTime restoredAt;
    // The context object of the restore timer. Being declared last it is destroyed first, which
    // cancels a pending restore before the proxy it would call is gone, for example when a case
    // fails early in a 20 s outage.
    QObject timers;
};

/// Ann: the whole client, its main screen in a window, reaching the backend
/// through the relay.
struct Member : ClientUser {
    explicit Member(Relay &relay)
        : ClientUser(s(u"ann"), {}, relay.url())
        , preferences(prefsDir.filePath(s(u"theme.json")))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
    {
        // The client's own requests decide whether it counts as online. The machine's network
        // stays up while the relay is cut, so it could not tell.
        connectivity->followBackend(session->client().reachability());
        auto *snacks = new ui::kit::SnackBarHost(&window, theme);
        snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1200, 800);
    }
    // The screen uses the session, the theme and the fakes, so it goes first, before any member or
    // the base is destroyed. The pointer is null if open() never got that far, and deleting null
    // does nothing.
    ~Member() override { delete screen.data(); }

    /// The main screen, shown, on `channelId` of `serverId`, its feed joined.
    bool open(const QString &serverId, const QString &channelId)
    {
        // Set before the screen is built, so that it starts out in a window that counts as visible
        // and focused.
        fakes.window.visible = true;
        fakes.window.focused = true;
        screen = new ui::dashboard::DashboardScreen(flows::DashboardDeps { .backend = *session,
                                                        .window = fakes.window,
                                                        .connectivity = *connectivity,
                                                        .preferences = context->preferences(),
                                                        .zone = context->errorZone(),
                                                        .clock = context->clock(),
                                                        .timings = context->timings(),
                                                        .updates = nullptr,
                                                        .updatePrompt = nullptr,
                                                        .lifecycle = &fakes.lifecycle,
                                                        .files = &fakes.files,
                                                        .launchAtLogin = nullptr },
            theme);
        window.layout()->addWidget(screen);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        session->servers().selectedServerIdProvider.set(serverId);
        session->servers().selectedChannelIdProvider.set(channelId);
        // The join matters as much as the composer: a cut made before the feed was joined would
        // test the first connection, not the recovery of a running one.
        return waitUntil([&] { return joined(s(u"messages-") + channelId) && composer() && composer()->isEnabled(); });
    }

    bool offlineBar() const { return screen->findChild<QWidget *>(s(u"dashboard.offline"))->isVisible(); }
    // The screen may hold more than one composer, so the visible one is taken. The result is null
    // when none is visible, which open() allows for while it waits; typed() and send() need one to
    // be there.
    ui::messages::Composer *composer() const
    {
        const auto composers = screen->findChildren<ui::messages::Composer *>();
        for (ui::messages::Composer *found : composers) {
            if (found->isVisible())
                return found;
        }
        return nullptr;
    }
    QString typed() const { return composer()->input()->toPlainText(); }
    QString snack() const
    {
        return window.findChild<ui::kit::SnackBarHost *>(ui::kit::SnackBarHost::kRootName)->currentText();
    }
    /// The rows of the open channel's list, top to bottom.
    QStringList shownIds() const
    {
        QStringList ids;
        for (auto *view : screen->findChildren<ui::messages::MessageListView *>()) {
            if (!view->isVisible() || !view->model())
                continue;
            // Only rows of kind Message are collected, so the list can be compared directly with
            // the stored ids. A message shown twice gives its id twice and fails that comparison.
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                if (index.data(ui::messages::MessageListModel::KindRole).toInt()
                    == int(ui::messages::MessageListModel::Kind::Message))
                    ids.append(index.data(ui::messages::MessageListModel::IdRole).toString());
            }
        }
        return ids;
    }
    /// Clicks into the composer, types `text` (after what it holds) and
    /// presses Enter, as the window system delivers them; waits for the send to end.
    bool send(const QString &text = {})
    {
        WindowInput input(&window);
        input.click(composer()->input());
        // With the default empty text nothing is typed and Enter sends what the composer already
        // holds, which is how a case sends a returned text again.
        input.type(text);
        input.key(Qt::Key_Return);
        // True means only that the send has ended, whether it worked or failed; the snack bar, the
        // composer and the stored rows tell which. False means it was still running after 30 s.
        return waitUntil([&] { return !composer()->isSending(); }, 30000);
    }
    /// Clicks the channel's row in the sidebar.
    void openChannel(const QString &channelId)
    {
        WindowInput input(&window);
        input.click(screen->findChild<ui::panels::ChannelSidebar *>()->channelItem(channelId));
    }
    // Read from the client's own cache, so it is what Ann sees of herself, not what the backend
    // stored. Empty when the cache has no entry for her.
    std::optional<models::UserStatus> ownStatus() const
    {
        const auto cached = session->auth().userCacheProvider.read()->value(id());
        return cached ? std::optional(cached->status) : std::nullopt;
    }
    /// Every failure reported on the way was the backend not answering.
    bool onlyUnreachable() const
    {
        // Rethrowing is the way to learn the type behind an exception_ptr. NetworkError and types
        // derived from it pass, anything else ends the check with false, and an empty list gives
        // true.
        for (const std::exception_ptr &error : errors) {
            try {
                std::rethrow_exception(error);
            } catch (const core::NetworkError &) {
            } catch (...) {
                return false;
            }
        }
        return true;
    }

    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    QWidget window;
    QPointer<ui::dashboard::DashboardScreen> screen;
};

/// Bob's server with two text channels, Ann a member.
struct Club {
    explicit Club(Member &member)
        : bob(s(u"bob"))
    {
        bob.servers->serversProvider.get();
        serverId = runTask(bob.servers->serversProvider.get().create(unique(s(u"Club")))).id;
        bob.servers->selectedServerIdProvider.set(serverId);
        bob.servers->channelsProvider.get();
        // The channels load asynchronously after the server is selected, and the search for a text
        // channel below needs them.
        waitUntil([&] { return bob.servers->channelsProvider.get().isLoaded(); });
        for (const models::Channel &channel : bob.servers->sortedChannelsProvider.read()) {
            // The first text channel in sorted order becomes `general`. It is picked before
            // `other` is created, so the two cannot be the same channel.
            if (channel.type == models::ChannelType::Text && general.isEmpty())
                general = channel.id;
        }
        other
            = runTask(bob.servers->channelsProvider.get().create(std::nullopt, s(u"other"), models::ChannelType::Text))
                  .id;
        const QJsonObject invite { { s(u"server_id"), serverId }, { s(u"created_by"), bob.userId() },
            { s(u"code"), newInviteCode() } };
        runTask(bob.client.from(s(u"server_invites")).insert(invite).execute());
        // Ann joins with her own session, and that runs through the relay, so a Club has to be
        // built before the cut.
        runTask(member.session->client().rpc(
            s(u"join_server"), QJsonObject { { s(u"p_code"), invite.value(s(u"code")) } }));
    }
    /// Bob writes straight to the gateway, which the relay does not stand before.
    QString post(const QString &channelId, const QString &content)
    {
        const QJsonObject row { { s(u"channel_id"), channelId }, { s(u"user_id"), bob.userId() },
            { s(u"content"), content } };
        // Returns the id the backend gave the row, so a case can look for exactly this message in
        // Ann's list.
        return runTask(bob.client.from(s(u"messages")).insert(row).select().single()).value(s(u"id")).toString();
    }

    BackendSession bob;
    QString serverId;
    QString general;
    QString other;
};

// The rows for cases that go on after the backend is back: 2 s lies below the 10 s limit of
// noticeable(), 20 s above it.
void outages()
{
    QTest::addColumn<std::chrono::milliseconds>("outage");
    QTest::newRow("2 s") << std::chrono::milliseconds(2s);
    QTest::newRow("20 s") << std::chrono::milliseconds(20s);
}

void outagesAndForGood()
{
    outages();
    QTest::newRow("for good") << kForGood;
}

/// Long enough for the client to tell: the offline bar must show.
bool noticeable(std::chrono::milliseconds outage)
{
    // kForGood is tested by itself because it is -1 ms and would fail the comparison with 10 s.
    return outage == kForGood || outage >= 10s;
}

// The outage plus 15 s of slack for the relay to come back: 2 s gives 17 s and 20 s gives 35 s.
// The max keeps the negative kForGood from shortening the slack.
std::chrono::milliseconds waitFor(std::chrono::milliseconds outage)
{
    return std::max(outage, std::chrono::milliseconds(0)) + 15s;
}

} // namespace

// Lets QTest keep the outage in its data table and QFETCH read it back. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::chrono::milliseconds)

// Sees: nothing for a short cut; for a long one the offline bar and herself
// offline, both gone once the backend answers. Stored: what Bob wrote
// meanwhile, shown after it all, once, in order; her presence written again.
void TestBackendFaults::idle_data()
{
    outages();
}

void TestBackendFaults::idle()
{
    QFETCH(std::chrono::milliseconds, outage);
    Relay relay;
    QVERIFY(relay.listening);
    Member ann(relay);
    Club club(ann);
    QVERIFY(ann.open(club.serverId, club.general));
    club.post(club.general, s(u"before"));
    // Waits for the first message to show, so the cut hits a list that is loaded and up to date.
    QVERIFY(waitUntil([&] { return ann.shownIds() == admin().idsIn(club.general); }));

    relay.cutFor(outage);
    // Bob's posts do not pass the relay, so they are stored while Ann's client is cut off, and the
    // client has to fetch them afterwards.
    for (int i = 1; i <= 3; ++i)
        club.post(club.general, s(u"while away %1").arg(i));
    if (noticeable(outage)) {
        QVERIFY(waitUntil([&] { return ann.offlineBar(); }));
        // Compared without waiting: by the time the bar shows, her own status must already have
        // changed.
        QCOMPARE(ann.ownStatus(), std::optional(models::UserStatus::Offline));
    }
    QVERIFY(waitUntil([&] { return relay.restored; }, int(waitFor(outage).count())));
    // After a 2 s cut this may hold from the start, as the bar need not have shown; the check of
    // the ids below is what proves the recovery.
    QVERIFY(waitUntil([&] { return !ann.offlineBar(); }));
    QVERIFY(waitUntil([&] { return ann.shownIds() == admin().idsIn(club.general); }));
    // One message from before the cut and three from during it, 1 + 3 = 4. This also keeps two
    // equally incomplete lists from passing as equal.
    QCOMPARE(admin().idsIn(club.general).size(), 4);
    if (noticeable(outage)) {
        QVERIFY(waitUntil([&] {
            // Only a write made after the restore can carry a time this late, so a last_seen left
            // from before the cut does not pass. It is polled because the client writes it in its
            // own time.
            return QDateTime::fromString(admin().lastSeenOf(ann.id()), Qt::ISODateWithMs) >= relay.restoredAt;
        }));
        QCOMPARE(ann.ownStatus(), std::optional(models::UserStatus::Online));
    }

    // The feed is live again.
    const QString later = club.post(club.general, s(u"back"));
    // The id must be at the very end of the list, so a message that arrives but is put in the
    // wrong place fails too.
    QVERIFY(waitUntil([&] { return ann.shownIds().endsWith(later); }));
    QVERIFY(ann.onlyUnreachable());
}

// Sees: the offline bar, and it stays while the probes go unanswered.
void TestBackendFaults::idleForGood()
{
    Relay relay;
    QVERIFY(relay.listening);
    Member ann(relay);
    Club club(ann);
    QVERIFY(ann.open(club.serverId, club.general));
    int probes = 0;
    ann.transport->observe = [&](const supabase::HttpRequest &request) {
        // Counts the client's health requests as it makes them. They get no answer through the cut
        // relay, so they can only be counted on this side.
        probes += request.url.path().endsWith(s(u"/auth/v1/health")) ? 1 : 0;
    };
    relay.cutFor(kForGood);
    QVERIFY(waitUntil([&] { return ann.offlineBar(); }));
    const int atBar = probes;
    // Three more probes after the bar appeared show that the client keeps trying; the bar is then
    // checked again, since an unanswered probe must not clear it.
    QVERIFY(waitUntil([&] { return probes >= atBar + 3; }));
    QVERIFY(ann.offlineBar());
    QVERIFY(!ann.connectivity->isOnline());
    // The callback refers to the local `probes`, which is destroyed before `ann`, so it is removed
    // while both still exist.
    ann.transport->observe = nullptr;
    QVERIFY(ann.onlyUnreachable());
}

// Sees: the send fails at once with the unreachable sentence and the text
// comes back into the composer. Stored: nothing; sent again once the
// backend answers, one message, shown once.
void TestBackendFaults::send_data()
{
    outagesAndForGood();
}

void TestBackendFaults::send()
{
    QFETCH(std::chrono::milliseconds, outage);
    Relay relay;
    QVERIFY(relay.listening);
    Member ann(relay);
    Club club(ann);
    QVERIFY(ann.open(club.serverId, club.general));

    relay.cutFor(outage);
    const QString text = s(u"sent during the cut");
    QElapsedTimer sending;
    sending.start();
    QVERIFY(ann.send(text));
    // Much tighter than the 30 s that Member::send() allows. As 12 s is less than the 20 s outage,
    // a send that simply waited for the backend to return would fail here.
    QVERIFY2(sending.elapsed() < 12'000, qPrintable(QString::number(sending.elapsed())));
    QCOMPARE(ann.snack(), kUnreachable);
    QCOMPARE(ann.typed(), text);
    // Read around the relay, so it shows the true state of the table even while Ann is cut off.
    QCOMPARE(admin().countOf(club.general, text), 0);
    if (outage == kForGood) {
        QVERIFY(waitUntil([&] { return ann.offlineBar(); }));
        // A second try while the bar shows must fail in the same way: the text stays in the
        // composer and nothing is stored.
        QVERIFY(ann.send());
        QCOMPARE(ann.typed(), text);
        QCOMPARE(admin().countOf(club.general, text), 0);
        QVERIFY(ann.onlyUnreachable());
        return;
    }

    QVERIFY(waitUntil([&] { return relay.restored; }, int(waitFor(outage).count())));
    QVERIFY(waitUntil([&] { return !ann.offlineBar(); }));
    // Nothing is typed here, because the failed send has put the text back; typing it again would
    // double it and the count below would be 0.
    QVERIFY(ann.send());
    QCOMPARE(ann.typed(), QString());
    QCOMPARE(admin().countOf(club.general, text), 1);
    QVERIFY(waitUntil([&] { return ann.shownIds() == admin().idsIn(club.general); }));
    QVERIFY(ann.onlyUnreachable());
}

// The backend stored the message and its answer was lost. Sees: the send
// fails and the text comes back; the message shows once. Stored: one row,
// also after Enter again, which then clears the composer.
void TestBackendFaults::sendWhoseAnswerIsLost()
{
    Relay relay;
    QVERIFY(relay.listening);
    Member ann(relay);
    Club club(ann);
    QVERIFY(ann.open(club.serverId, club.general));
    bool lose = true;
    // The tests run from left to right, so `lose` is used up only by a POST to the messages table.
    // The first one loses its answer and later ones, such as the second send, get theirs.
    ann.transport->loseAnswer = [&](const supabase::HttpRequest &request) {
        return request.method == "POST" && request.url.path().endsWith(s(u"/rest/v1/messages"))
            && std::exchange(lose, false);
    };

    const QString text = s(u"stored, answer lost");
    QVERIFY(ann.send(text));
    QCOMPARE(ann.snack(), kUnreachable);
    QCOMPARE(ann.typed(), text);
    // This is what sets the case apart from a cut: the client reports a failure although the row
    // exists.
    QCOMPARE(admin().countOf(club.general, text), 1);
    // The list must show the stored row under its stored id, once, even though the sender was told
    // that the send failed.
    QVERIFY(waitUntil([&] { return ann.shownIds() == admin().idsIn(club.general); }));

    QVERIFY(ann.send());
    QCOMPARE(ann.typed(), QString());
    // Still one row: sending the returned text again must be taken as the same message, while the
    // composer clears as after any send that worked.
    QCOMPARE(admin().countOf(club.general, text), 1);
    QVERIFY(waitUntil([&] { return ann.shownIds() == admin().idsIn(club.general); }));
    QCOMPARE(ann.shownIds().size(), 1);
    ann.transport->loseAnswer = nullptr;
}

// Cut as the picture's upload goes out. Sees: the send fails with the
// unreachable sentence; the text and the picture come back. Stored: no
// message; sent again once the backend answers, one, with the picture.
void TestBackendFaults::upload_data()
{
    outagesAndForGood();
}

void TestBackendFaults::upload()
{
    QFETCH(std::chrono::milliseconds, outage);
    Relay relay;
    QVERIFY(relay.listening);
    Member ann(relay);
    Club club(ann);
    QVERIFY(ann.open(club.serverId, club.general));
    QTemporaryDir picks;
    const QString path = picks.filePath(s(u"sunset.png"));
    {
        // The inner block closes the file, which writes out its buffered bytes before the composer
        // gets the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodedPng({ 24, 16 }, Qt::red, QImage::Format_RGB32));
    }
    // Sets what the faked file dialog will return, so pickFiles() needs no user; the path then has
    // to appear among the pending files.
    ann.fakes.files.nextOpen = { path };
    ann.composer()->pickFiles();
    QVERIFY(waitUntil([&] { return ann.composer()->pendingFiles().size() == 1; }));
    bool cut = false;
    ann.transport->observe = [&](const supabase::HttpRequest &request) {
        // The cut is made from inside the client's own request, so it falls on the upload and not
        // before the send. `cut` makes it happen once: another request to the same path must not
        // cut again and restart the outage.
        if (!cut && request.url.path().contains(s(u"/storage/v1/object/messages/"))) {
            cut = true;
            relay.cutFor(outage);
        }
    };

    const QString text = s(u"with a picture");
    QVERIFY(ann.send(text));
    // Proves that an upload was really seen. Without it, a send that failed earlier for some other
    // reason could pass the checks below.
    QVERIFY(cut);
    QCOMPARE(ann.snack(), kUnreachable);
    QCOMPARE(ann.typed(), text);
    QCOMPARE(ann.composer()->pendingFiles().size(), 1);
    QCOMPARE(admin().countOf(club.general, text), 0);
    ann.transport->observe = nullptr;
    if (outage == kForGood) {
        QVERIFY(waitUntil([&] { return ann.offlineBar(); }));
        QVERIFY(ann.onlyUnreachable());
        return;
    }

    QVERIFY(waitUntil([&] { return relay.restored; }, int(waitFor(outage).count())));
    QVERIFY(waitUntil([&] { return !ann.offlineBar(); }));
    QVERIFY(ann.send());
    QCOMPARE(ann.typed(), QString());
    QVERIFY(ann.composer()->pendingFiles().isEmpty());
    const QJsonArray stored = admin().messagesIn(club.general);
    QCOMPARE(stored.size(), 1);
    // One row is not enough: the message must also carry the picture, which shows that the second
    // send took the returned file along.
    QCOMPARE(stored.first().toObject().value(s(u"attachments")).toArray().size(), 1);
    QVERIFY(waitUntil([&] { return ann.shownIds() == admin().idsIn(club.general); }));
    QVERIFY(ann.onlyUnreachable());
}

// Another channel opened while cut off. Sees: its list once the backend
// answers, with what Bob wrote before and during the cut, once, in order,
// and then live.
void TestBackendFaults::channelSwitch_data()
{
    outages();
}

void TestBackendFaults::channelSwitch()
{
    QFETCH(std::chrono::milliseconds, outage);
    Relay relay;
    QVERIFY(relay.listening);
    Member ann(relay);
    Club club(ann);
    QVERIFY(ann.open(club.serverId, club.general));
    // Posted while Ann has the other channel open, so her client has to load it when she switches.
    club.post(club.other, s(u"earlier"));

    relay.cutFor(outage);
    ann.openChannel(club.other);
    // Checked right after the click, without waiting: the selection must change even though the
    // backend cannot answer.
    QCOMPARE(ann.session->servers().selectedChannelIdProvider.read(), std::optional(club.other));
    club.post(club.other, s(u"during the cut"));
    if (noticeable(outage))
        QVERIFY(waitUntil([&] { return ann.offlineBar(); }));
    QVERIFY(waitUntil([&] { return relay.restored; }, int(waitFor(outage).count())));
    QVERIFY(waitUntil([&] { return !ann.offlineBar(); }));
    QVERIFY(waitUntil([&] { return ann.shownIds() == admin().idsIn(club.other); }));
    // One message from before the cut and one from during it.
    QCOMPARE(ann.shownIds().size(), 2);

    // The next post is to arrive over the live feed, so the channel's feed has to be joined first;
    // otherwise the message could come with a later load and prove nothing.
    QVERIFY(waitUntil([&] { return ann.joined(s(u"messages-") + club.other); }));
    const QString later = club.post(club.other, s(u"back"));
    QVERIFY(waitUntil([&] { return ann.shownIds().endsWith(later); }));
    QVERIFY(ann.onlyUnreachable());
}
