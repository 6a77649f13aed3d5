/*
 * Checks what the profile cards show, first as plain models and then as widgets. The table tests
 * build a UserProfileInputs from a JSON row, pass it through userProfileFor and compare the model
 * with a short text or a list of action numbers. The last two tests also put such a model into a
 * real card with setModel and look its parts up by object name, so renaming an object in a card
 * breaks them. No server is involved: the users, friendships and extensions are made here.
 */
#include "tst_profile_cards.h"

#include "support/themed.h"
#include "ui/kit/clamped_label.h"
#include "ui/panels/profile_cards.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using models::Friendship;
using models::FriendshipStatus;
using models::User;
using models::UserStatus;
using ui::panels::ProfileAction;
using ui::panels::UserProfileInputs;

// Lets the struct travel through QTest's data table as a column. The macro has to stand outside
// every namespace, hence the full name.
Q_DECLARE_METATYPE(quenli::ui::panels::UserProfileInputs)

namespace {

User user(const char *json)
{
    // JSON that does not parse gives an empty object and no error, so a typo in a row shows up
    // only as a user without fields.
    return User::fromJson(QJsonDocument::fromJson(json).object());
}

// The baseline is "me" looking at "u2" with no friendship, nobody online and no presence entry.
// Each row then sets only what it is about.
UserProfileInputs inputsFor(const char *row)
{
    UserProfileInputs inputs;
    inputs.userId = u"u2"_qs;
    inputs.myId = u"me"_qs;
    inputs.profile = user(row);
    return inputs;
}

Friendship friendship(FriendshipStatus status, const QString &requester)
{
    Friendship link;
    link.id = u"f1"_qs;
    link.requesterId = requester;
    // The addressee is whichever of the two the requester is not: requester "u2" gives addressee
    // "me", and "me" gives "u2".
    link.addresseeId = requester == u"me" ? u"u2"_qs : u"me"_qs;
    link.status = status;
    return link;
}

} // namespace

void TestProfileCards::userCards_data()
{
    QTest::addColumn<UserProfileInputs>("inputs");
    QTest::addColumn<QString>("expected"); // pill | note | member since

    // The three rows differ in what the server lets the viewer see. A public row carries a status,
    // while the restricted ones have a null status and a profile_privacy that selects the note.
    const char *open = R"({"id": "u2", "username": "bob", "display_name": "Bob", "headline": "Hi",
        "created_at": "2024-03-05T10:00:00Z", "status": "online", "profile_privacy": "public"})";
    const char *hidden = R"({"id": "u2", "username": "bob", "display_name": "Bob", "headline": "Hi",
        "created_at": "2024-03-05T10:00:00Z", "status": null, "profile_privacy": "private"})";
    const char *friendsOnly = R"({"id": "u2", "username": "bob", "status": null, "profile_privacy": "friends_only",
        "created_at": "2024-03-05T10:00:00Z"})";

    UserProfileInputs live = inputsFor(open);
    live.online = { u"u2"_qs };
    // The entry says Do Not Disturb while the row itself says "online", so the expected pill shows
    // which of the two is used.
    live.presence.insert(u"u2"_qs, user(open).copyWith(UserStatus::Dnd));
    QTest::newRow("live status wins") << live << u"Do Not Disturb | - | Member since Mar 5, 2024"_qs;
    UserProfileInputs onlineOnly = inputsFor(open);
    onlineOnly.online = { u"u2"_qs };
    QTest::newRow("online without an entry") << onlineOnly << u"Online | - | Member since Mar 5, 2024"_qs;
    // The row still says "online", but u2 is not in the online set: the stored status alone does
    // not make anyone online.
    QTest::newRow("no presence entry is offline") << inputsFor(open) << u"Offline | - | Member since Mar 5, 2024"_qs;
    QTest::newRow("restricted private") << inputsFor(hidden) << u"- | This profile is private | -"_qs;
    QTest::newRow("restricted friends only")
        << inputsFor(friendsOnly) << u"- | Full profile visible to friends only | -"_qs;
    UserProfileInputs own = inputsFor(hidden);
    // Both ids become "u2", the id in the row, which makes this the viewer's own card. The private
    // row then gives no note, and the pill and the date are shown.
    own.userId = own.myId = u"u2"_qs;
    QTest::newRow("own card ignores the withheld status") << own << u"Offline | - | Member since Mar 5, 2024"_qs;
}

void TestProfileCards::userCards()
{
    QFETCH(UserProfileInputs, inputs);
    QFETCH(QString, expected);
    const auto model = ui::panels::userProfileFor(inputs);
    QVERIFY(!model.loading);
    // Folds three optional parts into one text, with "-" for a part that is absent. A restricted
    // private profile reads "- | This profile is private | -".
    const QString described = QStringList { model.showPresence ? ui::panels::statusPillText(model.pillStatus) : u"-"_qs,
        model.privacyNote.value_or(u"-"_qs), model.memberSince.value_or(u"-"_qs) }
                                  .join(u" | "_qs);
    QCOMPARE(described, expected);
    // The headline does not depend on privacy: the private row keeps its "Hi". The friends-only
    // row has none, so the model must not have one either.
    QCOMPARE(model.headline.has_value(), !inputs.profile->headline.value_or(QString()).isEmpty());
    // Actions are missing on one's own card and on no other.
    QCOMPARE(model.actions.isEmpty(), inputs.userId == inputs.myId);
}

void TestProfileCards::actionsFollowTheFriendship_data()
{
    QTest::addColumn<int>("status"); // -1: none
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QList<int>>("actions");
    // With no link, and also with a declined or blocked one, the card offers a new request.
    QTest::newRow("none") << -1 << QString() << QList<int> { int(ProfileAction::AddFriend) };
    QTest::newRow("declined") << int(FriendshipStatus::Declined) << u"me"_qs
                              << QList<int> { int(ProfileAction::AddFriend) };
    QTest::newRow("blocked") << int(FriendshipStatus::Blocked) << u"u2"_qs
                             << QList<int> { int(ProfileAction::AddFriend) };
    QTest::newRow("friends") << int(FriendshipStatus::Accepted) << u"u2"_qs
                             << QList<int> { int(ProfileAction::Message), int(ProfileAction::RemoveFriend) };
    // For a pending link the requester decides: whoever asked may cancel, and the other side may
    // accept or decline.
    QTest::newRow("asked by me") << int(FriendshipStatus::Pending) << u"me"_qs
                                 << QList<int> { int(ProfileAction::CancelRequest) };
    QTest::newRow("asked of me") << int(FriendshipStatus::Pending) << u"u2"_qs
                                 << QList<int> { int(ProfileAction::AcceptRequest), int(ProfileAction::Decline) };
}

void TestProfileCards::actionsFollowTheFriendship()
{
    QFETCH(int, status);
    QFETCH(QString, requester);
    QFETCH(QList<int>, actions);
    UserProfileInputs inputs = inputsFor(R"({"id": "u2", "username": "bob", "status": null})");
    // -1 leaves the friendship unset. Any other value is cast back to the status it was made from
    // in the data function.
    if (status >= 0)
        inputs.friendship = friendship(FriendshipStatus(status), requester);
    QList<int> shown;
    for (ProfileAction action : ui::panels::userProfileFor(inputs).actions)
        shown.append(int(action));
    // Comparing the lists also fixes the order of the buttons, such as Message before Remove
    // Friend.
    QCOMPARE(shown, actions);
}

void TestProfileCards::memberSinceIsTheUtcDate()
{
    // 23:30 UTC is already March 6 in zones ahead of UTC by half an hour or more, so a date taken
    // in local time would fail there.
    QCOMPARE(ui::panels::profileDate(core::UtcTime::parseIso(u"2024-03-05T23:30:00+00:00"_qs)), u"Mar 5, 2024"_qs);
    // 01:30 at +05:00 is 20:30 UTC on the day before, hence March 5.
    QCOMPARE(ui::panels::profileDate(core::UtcTime::parseIso(u"2024-03-06T01:30:00+05:00"_qs)), u"Mar 5, 2024"_qs);
    // Midnight UTC covers the other side: zones behind UTC would show Dec 30.
    QCOMPARE(ui::panels::profileDate(core::UtcTime::parseIso(u"2025-12-31T00:00:00Z"_qs)), u"Dec 31, 2025"_qs);
}

void TestProfileCards::botCards()
{
    const auto loading = ui::panels::botProfileFor(true, std::nullopt, std::nullopt);
    QVERIFY(loading.loading);
    const auto uncached = ui::panels::botProfileFor(false, std::nullopt, std::nullopt);
    // Without a cached user the name falls back to "Bot", and the picture and extension stay
    // unset.
    QCOMPARE(uncached.name, u"Bot"_qs);
    QVERIFY(!uncached.avatarPath && !uncached.extension);
    services::BotExtension extension;
    extension.authorDisplayName = u"Dee"_qs;
    // The display name counts only while there is no username. Once both are set the username
    // wins, and with neither there is no author.
    QCOMPARE(ui::panels::botExtensionAuthor(extension), std::optional<QString>(u"Dee"_qs));
    extension.authorUsername = u"dee"_qs;
    QCOMPARE(ui::panels::botExtensionAuthor(extension), std::optional<QString>(u"dee"_qs));
    QVERIFY(!ui::panels::botExtensionAuthor({}));
    const auto cached = ui::panels::botProfileFor(
        false, user(R"({"id": "b1", "username": "pollbot", "display_name": "Poll Bot", "is_bot": true})"), extension);
    QCOMPARE(cached.name, u"Poll Bot"_qs);
    QVERIFY(cached.extension);

    // A long description keeps to two lines, the second cut with an ellipsis.
    Themed themed;
    // The card is declared after Themed because it uses its theme, and so it is also destroyed
    // first.
    ui::panels::BotProfileCard card(themed.theme, nullptr, nullptr);
    card.resize(340, 300);
    services::BotExtension described;
    described.name = u"Polls"_qs;
    // 40 sentences of 26 characters joined by 39 spaces make 1079 characters, far more than two
    // lines of a card 340 wide can hold.
    described.description = QStringList(40, u"Runs polls in any channel."_qs).join(u' ');
    card.setModel(ui::panels::botProfileFor(false, std::nullopt, described));
    card.show();
    auto *description = card.findChild<ui::kit::ClampedLabel *>(u"profile.extensionDescription"_qs);
    QVERIFY(description);
    // The label's width comes from the card's layout, so the lines are asked for only after the
    // card is shown.
    const QStringList lines = description->linesAt(description->width());
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    // The card keeps its width (it grew by the description's one-line
    // length) and holds the description.
    QCOMPARE(card.width(), 340);
    const QRect inCard(description->mapTo(&card, QPoint(0, 0)), description->size());
    QVERIFY(card.rect().contains(inCard));
}

void TestProfileCards::cardShowsItsModel()
{
    Themed themed;
    QList<ProfileAction> pressed;
    // The callback writes to `pressed`, which is declared before the card and so outlives it.
    ui::panels::UserProfileCard card(themed.theme, nullptr, [&pressed](ProfileAction a) { pressed.append(a); });
    // isVisible() is false for any child of a hidden window, so the card must be shown before
    // these checks mean anything.
    card.show();
    QVERIFY(card.findChild<QWidget *>(u"profile.loading"_qs)->isVisible());
    UserProfileInputs inputs
        = inputsFor(R"({"id": "u2", "username": "bob", "display_name": "<b>Bob</b>", "status": null,
            "profile_privacy": "private"})");
    inputs.friendship = friendship(FriendshipStatus::Pending, u"u2"_qs);
    card.setModel(ui::panels::userProfileFor(inputs));
    auto *name = card.findChild<QLabel *>(u"profile.name"_qs);
    QCOMPARE(name->text(), u"<b>Bob</b>"_qs);
    // Plain text keeps the tags as typed. With QLabel's automatic format the name would be
    // rendered in bold.
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QVERIFY(!card.findChild<QLabel *>(u"profile.status"_qs)->isVisible());
    QVERIFY(!card.findChild<QLabel *>(u"profile.memberSince"_qs)->isVisible());
    QCOMPARE(card.findChild<QLabel *>(u"profile.privacy"_qs)->text(), u"This profile is private"_qs);
    // The action buttons share one object name and are told apart by position, which follows the
    // model's actions: Accept Request first, then Decline.
    const QList<QAbstractButton *> buttons = card.findChildren<QAbstractButton *>(u"profile.action"_qs);
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[0]->text(), u"Accept Request"_qs);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QCOMPARE(pressed, QList<ProfileAction> { ProfileAction::Decline });
}
