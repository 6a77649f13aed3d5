/*
 * Checks the functions that turn friendship data into what the home view shows: homeSidebarFor()
 * for the conversation list and friendsPageFor() for the friends page. The table rows describe
 * friends as short text lines, which homeInputs() or friendsPage() parses into friendships, cached
 * users and id sets. The resulting model is flattened into a string list, so that one comparison
 * covers both content and order. sidebarMarksAndBadge() instead changes one set of inputs step by
 * step, each step building on the one before.
 */
#include "tst_home_models.h"

#include "ui/panels/friends_page_model.h"
#include "ui/panels/home_sidebar_model.h"

#include <QTest>

// Registers the enum as a metatype, the form in which addColumn() and QFETCH carry a column's
// values.
Q_DECLARE_METATYPE(quenli::ui::panels::FriendsFilter)

using namespace quenli;
using models::Friendship;
using models::FriendshipStatus;
using ui::panels::FriendsFilter;
using ui::panels::FriendsPageModel;
using ui::panels::HomeSidebarModel;
using ui::panels::PendingRowModel;

namespace {

// Decodes as UTF-8 because the expected section labels contain an em dash, which takes more than
// one byte.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Used both in the links and as the inputs' myId, which is how the tested code can tell which side
// of a link is the other person.
const QString kMe = QStringLiteral("me");

/// A link of "me" with `other`: accepted "a", incoming "i", outgoing "o",
/// declined "d" or blocked "b".
Friendship link(const QString &other, QChar kind)
{
    Friendship f;
    f.id = q("f-") + other;
    // The direction lies only in who is the requester. Accepted, declined and blocked links are
    // built like incoming ones, with "me" as the addressee.
    const bool outgoing = kind == u'o';
    f.requesterId = outgoing ? kMe : other;
    f.addresseeId = outgoing ? other : kMe;
    // Both "i" and "o" end up as Pending, as would any unknown letter.
    f.status = kind == u'a' ? FriendshipStatus::Accepted
        : kind == u'd'      ? FriendshipStatus::Declined
        : kind == u'b'      ? FriendshipStatus::Blocked
                            : FriendshipStatus::Pending;
    return f;
}

models::User user(const QString &id, const QString &name)
{
    models::User u;
    u.id = id;
    // The handle differs from the display name, so a model showing the wrong one of the two fails
    // the comparison.
    u.username = id + q("_handle");
    u.displayName = name;
    return u;
}

/// "id name activity flags": a name of "?" is not cached, an activity of "-"
/// is none; flags: "u" unread, "p" a pending request instead of a friend.
ui::panels::HomeSidebarInputs homeInputs(const QStringList &friends)
{
    ui::panels::HomeSidebarInputs inputs;
    inputs.myId = kMe;
    inputs.loaded = true;
    for (const QString &line : friends) {
        const QStringList fields = line.split(u' ');
        const QString &id = fields.at(0);
        // The flags are optional: value(3) gives an empty string for a line of three fields, where
        // at(3) would be out of range.
        const QString flags = fields.value(3);
        // A request made here is always incoming; a test that needs an outgoing one appends it
        // itself.
        inputs.friendships.append(link(id, flags.contains(u'p') ? u'i' : u'a'));
        if (fields.at(1) != q("?"))
            inputs.users.insert(id, user(id, fields.at(1)));
        if (fields.at(2) != q("-"))
            inputs.lastActivity.insert(id, core::UtcTime::fromMicroseconds(fields.at(2).toLongLong()));
        if (flags.contains(u'u'))
            inputs.unread.insert(id);
    }
    return inputs;
}

} // namespace

void TestHomeModels::conversationList_data()
{
    QTest::addColumn<QStringList>("friends");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("empty");
    QTest::newRow("unread above a more recent read one")
        << QStringList { q("a Ann 10 u"), q("b Bea 20") } << QStringList { q("a"), q("b") } << false;
    QTest::newRow("then the newer activity") << QStringList { q("a Ann 10"), q("b Bea 20"), q("c Cy 30 u") }
                                             << QStringList { q("c"), q("b"), q("a") } << false;
    // All three have activity 10, so the name decides: "B" (66) and "C" (67) come before "a" (97),
    // giving b, c, a.
    QTest::newRow("then the name by code unit: upper case first") << QStringList { q("a alice 10"), q("b Bob 10"),
        q("c Cleo 10") } << QStringList { q("b"), q("c"), q("a") } << false;
    QTest::newRow("no message exchanged: not listed")
        << QStringList { q("a Ann -"), q("b Bea 10") } << QStringList { q("b") } << false;
    // The activity of 10 would list a friend, so the pending link alone keeps this one out, and
    // the list counts as empty.
    QTest::newRow("a request is no conversation") << QStringList { q("a Ann 10 p") } << QStringList {} << true;
    // Emptiness is not judged by the visible rows: a friend with activity whose user is still
    // missing gives no row, yet the empty text must stay away.
    QTest::newRow("not cached yet: hidden, the list is not empty")
        << QStringList { q("a ? 10") } << QStringList {} << false;
    QTest::newRow("an uncached friend sorts as the empty name")
        << QStringList { q("a Ann 10"), q("b ? 10") } << QStringList { q("a") } << false;
    // A friend without any activity does not count as a conversation, so here the empty text does
    // show.
    QTest::newRow("none") << QStringList { q("a Ann -") } << QStringList {} << true;
}

void TestHomeModels::conversationList()
{
    QFETCH(QStringList, friends);
    QFETCH(QStringList, expected);
    QFETCH(bool, empty);
    const HomeSidebarModel model = ui::panels::homeSidebarFor(homeInputs(friends));
    QStringList shown;
    for (const auto &item : model.conversations)
        shown.append(item.id);
    QCOMPARE(shown, expected);
    QCOMPARE(model.showEmpty, empty);
}

void TestHomeModels::sidebarMarksAndBadge()
{
    // Ann's activity is older than Bea's, but being unread puts her at index 0 and Bea at index 1,
    // which the checks below rely on. Cy and Dee are the two incoming requests.
    auto inputs = homeInputs({ q("a Ann 10 u"), q("b Bea 20"), q("c Cy - p"), q("d Dee - p") });
    // An outgoing request does not count.
    inputs.friendships.append(link(q("e"), u'o'));
    inputs.muted = { q("a") };
    inputs.inCall = { q("b") };
    inputs.online = { q("b") };
    inputs.presence.insert(q("b"), models::UserStatus::Dnd);
    inputs.homePage = q("friends");

    HomeSidebarModel model = ui::panels::homeSidebarFor(inputs);
    QCOMPARE(model.state, HomeSidebarModel::State::Ready);
    QCOMPARE(model.requestCount, 2);
    QVERIFY(model.friendsSelected);
    // This and "calling" refer into the model's list, so they must not be used once "model" is
    // assigned again below.
    const auto &muted = model.conversations.at(0);
    QVERIFY(muted.isUnread && muted.isMuted);
    // Muted and unread: only the muted mark, neither the bold name nor the dot.
    QVERIFY(!muted.showsUnread());
    const auto &calling = model.conversations.at(1);
    QVERIFY(calling.isInCall && calling.isOnline && !calling.isSelected);
    QCOMPARE(calling.status, std::optional(models::UserStatus::Dnd));
    // No presence was given for Ann, and the model keeps that as no status instead of making one
    // up.
    QCOMPARE(muted.status, std::nullopt);

    // With a conversation open the "Friends" row is not highlighted, though the home page still reads "friends".
    inputs.selectedFriendId = q("b");
    model = ui::panels::homeSidebarFor(inputs);
    QVERIFY(!model.friendsSelected);
    QVERIFY(model.conversations.at(1).isSelected);

    // With only the accepted link left, the badge goes back to 0.
    inputs.friendships = { link(q("a"), u'a') };
    QCOMPARE(ui::panels::homeSidebarFor(inputs).requestCount, 0);
    inputs.loaded = false;
    QCOMPARE(ui::panels::homeSidebarFor(inputs).state, HomeSidebarModel::State::Loading);
    // Without an own id the result equals a default model, although the inputs still hold a
    // friendship, unread marks and a selection.
    inputs.myId.reset();
    QCOMPARE(ui::panels::homeSidebarFor(inputs), HomeSidebarModel {});
}

void TestHomeModels::friendsPage_data()
{
    // "id name kind", kind as in link(); "*" after the kind: online; a name of "?" is not cached.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<FriendsFilter>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QString>("emptyTitle");
    QTest::addColumn<QString>("emptyHint");
    // A null string for rows that expect no text; QCOMPARE treats it as equal to an empty one.
    const QString none;
    QTest::newRow("all: Alice before bob") << QStringList { q("b bob a"), q("a Alice a") } << FriendsFilter::All
                                           << QStringList { q("Alice"), q("bob") } << 0 << none << none;
    QTest::newRow("all: Bob before alice (code units)")
        << QStringList { q("a alice a"), q("b Bob a") } << FriendsFilter::All << QStringList { q("Bob"), q("alice") }
        << 0 << none << none;
    // Cy is online too but is only a request, so he is missing from the list and still adds 1 to
    // the pending count.
    QTest::newRow("online: only the present ones")
        << QStringList { q("a Ann a*"), q("b Bea a"), q("c Cy i*") } << FriendsFilter::Online
        << QStringList { q("Ann") } << 1 << none << none;
    QTest::newRow("online, none: one line") << QStringList { q("a Ann a") } << FriendsFilter::Online << QStringList {}
                                            << 0 << q("No friends online") << none;
    // An outgoing request is no friend, so the page is empty while the pending count is 1.
    QTest::newRow("all, none: both lines") << QStringList { q("c Cy o") } << FriendsFilter::All << QStringList {} << 1
                                           << q("No friends yet") << q("Add someone to get started!");
    QTest::newRow("declined and blocked: in no list")
        << QStringList { q("d Dan d"), q("e Eve b"), q("a Al a") } << FriendsFilter::All << QStringList { q("Al") } << 0
        << none << none;
    QTest::newRow("declined and blocked: not pending either")
        << QStringList { q("d Dan d"), q("e Eve b") } << FriendsFilter::Pending << QStringList {} << 0
        << q("No pending requests") << none;
    // The count of 3 covers both directions, while each label counts its own. Oz stays before Ola,
    // so requests keep the order of the input and are not sorted by name.
    QTest::newRow("pending: one incoming, two outgoing")
        << QStringList { q("o1 Oz o"), q("i1 Ivy i"), q("o2 Ola o"), q("a Al a") } << FriendsFilter::Pending
        << QStringList { q("INCOMING \u2014 1"), q("Ivy <in>"), q("OUTGOING \u2014 2"), q("Oz <out>"), q("Ola <out>") }
        << 3 << none << none;
    QTest::newRow("pending: outgoing only, no incoming label")
        << QStringList { q("o1 Oz o") } << FriendsFilter::Pending
        << QStringList { q("OUTGOING \u2014 1"), q("Oz <out>") } << 1 << none << none;
    // The label and the count come from the links, not from the rows drawn: one incoming link
    // without a cached user gives "1" and no row beneath. The accepted link is no part of it.
    QTest::newRow("not cached: no row, but counted")
        << QStringList { q("i1 ? i"), q("a ? a") } << FriendsFilter::Pending << QStringList { q("INCOMING \u2014 1") }
        << 1 << none << none;
    QTest::newRow("not cached friend: no row, the list not empty")
        << QStringList { q("a ? a") } << FriendsFilter::All << QStringList {} << 0 << none << none;
}

void TestHomeModels::friendsPage()
{
    QFETCH(QStringList, links);
    QFETCH(FriendsFilter, filter);
    QFETCH(QStringList, shown);
    QFETCH(int, pending);
    QFETCH(QString, emptyTitle);
    QFETCH(QString, emptyHint);
    ui::panels::FriendsPageInputs inputs;
    inputs.myId = kMe;
    inputs.loaded = true;
    inputs.filter = filter;
    for (const QString &line : links) {
        const QStringList fields = line.split(u' ');
        // Only the first character is the kind; a "*" after it is read separately below.
        inputs.friendships.append(link(fields.at(0), fields.at(2).at(0)));
        if (fields.at(1) != q("?"))
            inputs.users.insert(fields.at(0), user(fields.at(0), fields.at(1)));
        if (fields.at(2).endsWith(u'*'))
            inputs.online.insert(fields.at(0));
    }
    const FriendsPageModel model = ui::panels::friendsPageFor(inputs);
    // Friends and pending rows go into the same list, so a filter that also filled the other list
    // would show up as extra texts.
    QStringList texts;
    for (const auto &row : model.friends)
        texts.append(row.displayName);
    for (const auto &row : model.pending) {
        // A person's row gets its direction appended, which makes a request under the wrong
        // section fail by its text.
        texts.append(row.kind == PendingRowModel::Kind::Section
                ? row.label
                : row.displayName + (row.kind == PendingRowModel::Kind::Incoming ? q(" <in>") : q(" <out>")));
    }
    QCOMPARE(texts, shown);
    QCOMPARE(model.pendingCount, pending);
    QCOMPARE(model.emptyTitle, emptyTitle);
    QCOMPARE(model.emptyHint, emptyHint);
    QCOMPARE(model.state, FriendsPageModel::State::Ready);
}
