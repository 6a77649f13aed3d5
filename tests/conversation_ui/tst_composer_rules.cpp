/*
 * Checks the composer's rules as plain function calls, with no widget and no event loop. Text and
 * a cursor go in, and a completion state, a candidate list, a key action, a composer model or an
 * upload name comes out to be compared. Tests with a _data partner run once per row and fetch the
 * columns by name and type, so both halves have to change together. The slash tests share
 * kCommands, whose order and positions their expected values rely on.
 */
#include "tst_composer_rules.h"

#include "core/clock.h"
#include "flows/composer_rules.h"
#include "support/text.h"
#include "ui/messages/completion.h"
#include "ui/messages/composer_model.h"

#include <QJsonObject>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::ui::messages;

// Lets QTest hold a ComposerKey in the column that keyTable_data adds and keyTable fetches. The
// macro specialises a Qt template, so it stands outside the namespaces and names the type in full.
Q_DECLARE_METATYPE(quenli::ui::messages::ComposerKey)

namespace {

// Builds a command whose remaining fields follow from the name. Leaving out the hint gives a
// command that opens no hint bar, as "plain" does in the trigger rows.
models::SlashCommand command(const QString &name, std::optional<QString> hint = std::nullopt)
{
    return { s(u"ext-1"), name, name + s(u" things"), std::move(hint) };
}

/// The server's list as it comes, names from Z to A.
const QList<models::SlashCommand> kCommands { command(s(u"plain")), command(s(u"deployall")),
    command(s(u"deploy"), s(u"<env>")) };

// Undefined as the default keeps two cases apart: a member with no display_name key, and one whose
// key holds JSON null. The candidate tests expect the user name to stand in for both.
QJsonObject member(const QString &username, const QJsonValue &displayName = QJsonValue::Undefined)
{
    QJsonObject user { { s(u"username"), username } };
    if (!displayName.isUndefined())
        user.insert(s(u"display_name"), displayName);
    // The user's fields sit one level down, under "users", beside the member's own id.
    return QJsonObject { { s(u"id"), s(u"m-") + username }, { s(u"users"), user } };
}

// Keeps the order of the candidates, so one comparison checks both who was chosen and in what
// sequence.
QStringList usernames(const QList<MentionCandidate> &candidates)
{
    QStringList names;
    for (const MentionCandidate &candidate : candidates)
        names.append(candidate.username);
    return names;
}

models::User user(const QString &id, const QString &username, const QString &displayName)
{
    models::User u;
    u.id = id;
    u.username = username;
    u.displayName = displayName;
    return u;
}

} // namespace

// The cursor counts characters from the start of the text, and what follows it does not add to the
// query: in "@alice hi" with the cursor at 3 the query is "al".
void TestComposerRules::triggerRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("mention");
    QTest::addColumn<QString>("slash");
    QTest::addColumn<QString>("hint");
    // "-" stands for closed.
    QTest::newRow("e-mail address") << s(u"me@x") << 4 << false << s(u"x") << s(u"-") << s(u"-");
    // An empty string means the popup is open with nothing typed yet, which differs from "-".
    QTest::newRow("lone @") << s(u"@") << 1 << false << s(u"") << s(u"-") << s(u"-");
    QTest::newRow("@ inside a word") << s(u"hi b@b") << 6 << false << s(u"b") << s(u"-") << s(u"-");
    QTest::newRow("space after @") << s(u"@al ice") << 7 << false << s(u"-") << s(u"-") << s(u"-");
    QTest::newRow("cursor back inside a mention") << s(u"@alice hi") << 3 << false << s(u"al") << s(u"-") << s(u"-");
    QTest::newRow("/ after other text") << s(u"a /b") << 4 << false << s(u"-") << s(u"-") << s(u"-");
    QTest::newRow("/ at the start") << s(u"/de") << 3 << false << s(u"-") << s(u"de") << s(u"-");
    QTest::newRow("lone /") << s(u"/") << 1 << false << s(u"-") << s(u"") << s(u"-");
    // The hint bar wins over the mention popup here: "@a" is an argument of a command that has a
    // hint. The next row has a command without one, so the same "@a" opens mentions.
    QTest::newRow("known command with a hint") << s(u"/deploy @a") << 10 << false << s(u"-") << s(u"-") << s(u"deploy");
    QTest::newRow("known command without a hint") << s(u"/plain @a") << 9 << false << s(u"a") << s(u"-") << s(u"-");
    // The typed name must match exactly to bring up the hint, although the slash popup's own
    // matching ignores case.
    QTest::newRow("other letter case is not the command")
        << s(u"/Deploy @a") << 10 << false << s(u"a") << s(u"-") << s(u"-");
    // The cursor at 4 is past the line break, so the slash at the start no longer opens the popup.
    QTest::newRow("line break before the cursor") << s(u"/x\ny") << 4 << false << s(u"-") << s(u"-") << s(u"-");
    QTest::newRow("conversation: no slash popup") << s(u"/de") << 3 << true << s(u"-") << s(u"-") << s(u"-");
    QTest::newRow("conversation: no hint") << s(u"/deploy @a") << 10 << true << s(u"a") << s(u"-") << s(u"-");
}

void TestComposerRules::triggerRules()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(bool, direct);
    QFETCH(QString, mention);
    QFETCH(QString, slash);
    QFETCH(QString, hint);
    // Whatever was open before, the text decides.
    CompletionState before { s(u"old"), s(u"old"), command(s(u"old"), s(u"<x>")) };
    // A conversation starts with a mention query alone, in line with its rows, which expect
    // neither slash popup nor hint.
    if (direct)
        before = { s(u"old"), std::nullopt, std::nullopt };
    const CompletionState state = completionAfterEdit(
        before, text, cursor, kCommands, direct ? CompletionMode::Direct : CompletionMode::Channel);
    // A closed popup turns into "-", while an open one with an empty query stays "", so the two
    // cannot be confused in the comparison.
    QCOMPARE(state.mentionQuery.value_or(s(u"-")), mention);
    QCOMPARE(state.slashQuery.value_or(s(u"-")), slash);
    QCOMPARE(state.hintCommand ? state.hintCommand->command : s(u"-"), hint);
}

// Passes the state from one edit into the next, because here the result depends on what was open
// before as well as on the text.
void TestComposerRules::hintBarKeepsItsCommandWhileTheNameStays()
{
    CompletionState state;
    // The space after the name matters: the cursor at 8 is past "/deploy ", where the arguments
    // begin.
    state = completionAfterEdit(state, s(u"/deploy "), 8, kCommands, CompletionMode::Channel);
    QCOMPARE(state.hintCommand, kCommands.at(2));
    // Typing the arguments keeps the same bar (not opened anew with a new command).
    QList<models::SlashCommand> renamed = kCommands;
    // Same command name, different hint. Were the command looked up again on the next edit, the
    // bar would read "<changed>".
    renamed[2].argsHint = s(u"<changed>");
    state = completionAfterEdit(state, s(u"/deploy pr"), 10, renamed, CompletionMode::Channel);
    QCOMPARE(state.hintCommand->argsHint, s(u"<env>"));
    // A lone "/" again: the slash popup, and the hint closes.
    state = completionAfterEdit(state, s(u"/"), 1, kCommands, CompletionMode::Channel);
    QVERIFY(!state.hintCommand);
    QCOMPARE(state.slashQuery, s(u""));
    // An invalid cursor closes both popups and leaves the hint.
    state = completionAfterEdit(
        CompletionState { s(u"a"), s(u"b"), kCommands.at(2) }, s(u"ab"), 5, kCommands, CompletionMode::Channel);
    // The text has 2 characters and the cursor claims 5. Both queries were open beforehand, so
    // this shows them being closed rather than merely staying shut.
    QVERIFY(!state.mentionQuery && !state.slashQuery);
    QCOMPARE(state.hintCommand, kCommands.at(2));
}

void TestComposerRules::mentionCandidatesInAChannel()
{
    QList<QJsonObject> members;
    // Twenty members exceed the limit of 8, and padding the number to two digits gives user01 to
    // user20.
    for (int n = 1; n <= 20; ++n)
        members.append(member(s(u"user%1").arg(n, 2, 10, QLatin1Char('0')), s(u"User %1").arg(n)));

    // "@" alone: everyone (with the right) and the first 8 members in order.
    QList<MentionCandidate> all = channelMentionCandidates(QString(), members, true);
    // The limit counts members alone: 8 of them plus the everyone row make 9.
    QCOMPARE(all.size(), 9);
    QCOMPARE(all.first(), (MentionCandidate { s(u"everyone"), s(u"Everyone"), std::nullopt }));
    QCOMPARE(all.at(1).username, s(u"user01"));
    QCOMPARE(all.last().username, s(u"user08"));
    QCOMPARE(channelMentionCandidates(QString(), members, false).size(), 8);

    // The word "everyone" containing the query counts, never without the right.
    QCOMPARE(usernames(channelMentionCandidates(s(u"ryone"), members, true)), QStringList { s(u"everyone") });
    // No member contains "ryone", so without the right the list is empty instead of falling back
    // to other rows.
    QVERIFY(channelMentionCandidates(s(u"ryone"), members, false).isEmpty());

    // Matching ignores case, on user name or display name; the everyone row leads.
    QList<QJsonObject> named { member(s(u"eve"), s(u"Eve")), member(s(u"bob"), s(u"Ebony")), member(s(u"carl")),
        member(s(u"dan"), QJsonValue::Null) };
    // "E" finds eve by user name and bob through his display name "Ebony"; carl and dan have no e
    // in either. Members keep their given order behind the everyone row.
    QCOMPARE(usernames(channelMentionCandidates(s(u"E"), named, true)),
        (QStringList { s(u"everyone"), s(u"eve"), s(u"bob") }));
    // Without a display name the row shows the user name.
    const QList<MentionCandidate> carl = channelMentionCandidates(s(u"car"), named, false);
    QCOMPARE(carl, (QList<MentionCandidate> { { s(u"carl"), s(u"carl"), std::nullopt } }));
    // dan's display name is JSON null, where carl's key is missing; both fall back to the user
    // name.
    QCOMPARE(channelMentionCandidates(s(u"dan"), named, false).first().displayName, s(u"dan"));
}

// A conversation has two possible candidates, the user and the friend, in that order.
void TestComposerRules::mentionCandidatesInAConversation()
{
    const models::User me = user(s(u"u-1"), s(u"ann"), s(u"Ann"));
    const models::User friendUser = user(s(u"u-2"), s(u"bob"), s(u"Bobby"));
    QCOMPARE(usernames(directMentionCandidates(QString(), me, friendUser)), (QStringList { s(u"ann"), s(u"bob") }));
    // "BBY" is found inside "Bobby" regardless of case, though the user name "bob" does not
    // contain it.
    QCOMPARE(usernames(directMentionCandidates(s(u"BBY"), me, friendUser)), QStringList { s(u"bob") });
    // The friend not cached yet.
    QCOMPARE(usernames(directMentionCandidates(QString(), me, std::nullopt)), QStringList { s(u"ann") });
    // No "everyone" in a conversation.
    QVERIFY(directMentionCandidates(s(u"everyone"), me, friendUser).isEmpty());
}

void TestComposerRules::slashCandidatesByPrefixInListOrder()
{
    auto names = [](const QList<models::SlashCommand> &commands) {
        QStringList list;
        for (const auto &c : commands)
            list.append(c.command);
        return list;
    };
    // Matching by prefix ignores case and leaves the list's order alone, so deployall stays ahead
    // of deploy.
    QCOMPARE(names(slashCandidates(s(u"DEP"), kCommands)), (QStringList { s(u"deployall"), s(u"deploy") }));
    // The longer name comes first, so the full shorter name highlights it.
    QCOMPARE(slashCandidates(s(u"deploy"), kCommands).first().command, s(u"deployall"));
    QCOMPARE(names(slashCandidates(QString(), kCommands)).size(), 3);
    // "ploy" occurs inside both deploy names but starts neither. Mentions differ, as they match
    // anywhere in a name.
    QVERIFY(slashCandidates(s(u"ploy"), kCommands).isEmpty());
}

// The cursor column is where the choice is made, and the after column is where the cursor must
// stand once the text is replaced.
void TestComposerRules::insertingAMention_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("after");
    // The name replaces everything from the "@" on and gains a space: 3 characters of "hi ", 6 of
    // "@alice" and the space put the cursor at 10.
    QTest::newRow("at the end") << s(u"hi @al") << 6 << s(u"alice") << s(u"hi @alice ") << 10;
    QTest::newRow("everyone") << s(u"@e") << 2 << s(u"everyone") << s(u"@everyone ") << 10;
    // The whole word goes, including "xce" behind the cursor. The space already there is reused,
    // and the cursor moves past it to 7.
    QTest::newRow("re-chosen inside a word") << s(u"@alxce more") << 3 << s(u"alice") << s(u"@alice more") << 7;
    // Two spaces follow the old name and two remain. The cursor passes just the first, 6
    // characters of "@bobby" plus 1.
    QTest::newRow("inside a finished mention") << s(u"@bob  x") << 2 << s(u"bobby") << s(u"@bobby  x") << 7;
    // The dot ends the word and is kept. As it is no space, one is inserted before it.
    QTest::newRow("word ends at other characters") << s(u"@al.x") << 3 << s(u"alice") << s(u"@alice .x") << 7;
}

void TestComposerRules::insertingAMention()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, username);
    QFETCH(QString, result);
    QFETCH(int, after);
    const auto inserted = insertMention(text, cursor, username);
    // QVERIFY leaves the test on failure, which keeps the lines below from reading an empty
    // optional.
    QVERIFY(inserted);
    QCOMPARE(inserted->text, result);
    QCOMPARE(inserted->cursor, after);
}

// Each row is one keystroke in a given popup state. "-" in the mention and slash columns means
// closed, and in the highlighted column that no command is highlighted.
void TestComposerRules::keyTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("mention");
    QTest::addColumn<QString>("slash");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<bool>("mentionHighlighted");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<ComposerKey>("action");
    const QString closed = s(u"-");
    QTest::newRow("Enter, nothing open") << int(Qt::Key_Return) << false << closed << closed << closed << false << false
                                         << ComposerKey::Send;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << true << closed << closed << closed << false << false
                                 << ComposerKey::Pass;
    // Qt reports the keypad key as Key_Enter and the main one as Key_Return; this table sends on
    // the latter.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << false << closed << closed << closed << false << false
                                  << ComposerKey::Pass;
    // "dep" is not yet the full name, so Enter completes it. In the next row "DEPLOY" equals
    // "deploy" apart from case, so Enter sends instead.
    QTest::newRow("Enter, prefix of the highlighted command")
        << int(Qt::Key_Return) << false << closed << s(u"dep") << s(u"deploy") << false << false
        << ComposerKey::CompleteCommand;
    QTest::newRow("Enter, full name in other case") << int(Qt::Key_Return) << false << closed << s(u"DEPLOY")
                                                    << s(u"deploy") << false << false << ComposerKey::CloseSlashAndSend;
    // With no command to complete, Enter closes the popup and does not send.
    QTest::newRow("Enter, slash open, nothing highlighted")
        << int(Qt::Key_Return) << false << closed << s(u"zz") << closed << false << false << ComposerKey::CloseSlash;
    // Enter closes the mention popup even with a candidate highlighted; choosing that candidate is
    // left to Tab.
    QTest::newRow("Enter, mention open") << int(Qt::Key_Return) << false << s(u"al") << closed << closed << true
                                         << false << ComposerKey::CloseMention;
    QTest::newRow("Enter, conversation, mention open")
        << int(Qt::Key_Return) << false << s(u"al") << closed << closed << true << true << ComposerKey::CloseMention;
    QTest::newRow("Tab, command highlighted") << int(Qt::Key_Tab) << false << closed << s(u"d") << s(u"deploy") << false
                                              << false << ComposerKey::CompleteCommand;
    QTest::newRow("Tab, mention highlighted")
        << int(Qt::Key_Tab) << false << s(u"e") << closed << closed << true << false << ComposerKey::CompleteMention;
    // An open popup is not enough for Tab to be taken: without a highlighted candidate the key
    // passes through.
    QTest::newRow("Tab, mention without candidates")
        << int(Qt::Key_Tab) << false << s(u"zz") << closed << closed << false << false << ComposerKey::Pass;
    QTest::newRow("Escape, slash open") << int(Qt::Key_Escape) << false << closed << s(u"d") << closed << false << false
                                        << ComposerKey::CloseSlash;
    QTest::newRow("Escape, mention open")
        << int(Qt::Key_Escape) << false << s(u"a") << closed << closed << true << false << ComposerKey::CloseMention;
    QTest::newRow("Escape, nothing open")
        << int(Qt::Key_Escape) << false << closed << closed << closed << false << false << ComposerKey::Pass;
}

void TestComposerRules::keyTable()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(QString, mention);
    QFETCH(QString, slash);
    QFETCH(QString, highlighted);
    QFETCH(bool, mentionHighlighted);
    QFETCH(bool, direct);
    QFETCH(ComposerKey, action);
    // Turns the table's "-" back into an empty optional; an empty string would still count as an
    // open popup.
    auto open = [](const QString &value) { return value == u"-" ? std::nullopt : std::optional(value); };
    ComposerKeyInputs in;
    in.key = key;
    in.shift = shift;
    in.completion = { open(mention), open(slash), std::nullopt };
    // Without a highlight the field is left unset, rather than holding a command named "-".
    if (highlighted != u"-")
        in.highlightedCommand = command(highlighted);
    in.mentionHighlighted = mentionHighlighted;
    in.mode = direct ? CompletionMode::Direct : CompletionMode::Channel;
    QCOMPARE(composerKeyFor(in), action);
}

// The two flags behind the channel name are the right to send and the right to attach files.
void TestComposerRules::composerModels()
{
    const ComposerModel open = channelComposerFor({ s(u"general"), true, true, std::nullopt });
    QCOMPARE(open.hint, s(u"Message #general"));
    QVERIFY(open.enabled && open.canAttach);
    // The right to attach is given here, yet attaching is off: without the right to send it has no
    // effect.
    const ComposerModel mute = channelComposerFor({ s(u"general"), false, true, std::nullopt });
    QCOMPARE(mute.hint, s(u"You do not have permission to send messages in this channel"));
    QVERIFY(!mute.enabled && !mute.canAttach);
    const ComposerModel noFiles = channelComposerFor({ s(u"general"), true, false, std::nullopt });
    QVERIFY(noFiles.enabled && !noFiles.canAttach);
    // Without an open channel both rights count as given.
    const ComposerModel none = channelComposerFor({ std::nullopt, false, false, std::nullopt });
    QCOMPARE(none.hint, s(u"Message..."));
    QVERIFY(none.enabled && none.canAttach);

    QCOMPARE(dmComposerFor({ s(u"Bob"), std::nullopt }).hint, s(u"Message Bob"));
    // Neither the friend nor the author of the answered message is known, so both the hint and the
    // reply bar need their fallback words.
    const ComposerModel uncached = dmComposerFor({ std::nullopt, replyBarOf(std::nullopt, s(u"hi")) });
    QCOMPARE(uncached.hint, s(u"Message friend"));
    QVERIFY(uncached.enabled && uncached.canAttach);
    QCOMPARE(uncached.reply->authorName, s(u"Unknown"));
}

// Rows lie on both sides of each change: the counter appears at 2000, and the near-limit mark
// starts at 2400, 100 short of the 2500 shown.
void TestComposerRules::counterThresholds_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nearLimit");
    QTest::newRow("1999") << 1999 << QString() << false;
    QTest::newRow("2000") << 2000 << s(u"2000 / 2500") << false;
    QTest::newRow("2399") << 2399 << s(u"2399 / 2500") << false;
    QTest::newRow("2400") << 2400 << s(u"2400 / 2500") << true;
    QTest::newRow("2500") << 2500 << s(u"2500 / 2500") << true;
}

void TestComposerRules::counterThresholds()
{
    QFETCH(int, length);
    QFETCH(QString, text);
    QFETCH(bool, nearLimit);
    QCOMPARE(counterFor(length), (CounterModel { text, nearLimit }));
}

// The type is judged from the picked name, while the object name is a cleaned form of it fit for a
// storage path.
void TestComposerRules::attachmentTypesAndObjectNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("picture") << s(u"Cat.PNG") << s(u"image") << s(u"Cat.PNG");
    QTest::newRow("bmp is a file") << s(u"scan.bmp") << s(u"file") << s(u"scan.bmp");
    QTest::newRow("webp is a picture") << s(u"a.webp") << s(u"image") << s(u"a.webp");
    // With no dot in the name the whole name is taken as the extension, hence a picture.
    QTest::newRow("no extension") << s(u"jpeg") << s(u"image") << s(u"jpeg");
    // The space, both slashes and the question mark each become "_". The dots in the middle stay,
    // harmless once no separator surrounds them.
    QTest::newRow("spaces and separators") << s(u"my cat/../x?.gif") << s(u"image") << s(u"my_cat_.._x_.gif");
    // Leading dots are dropped. For "..." that leaves nothing, so the row after next expects the
    // word "file".
    QTest::newRow("hidden name") << s(u"..env") << s(u"file") << s(u"env");
    QTest::newRow("letters of other scripts") << s(u"фото 1.jpg") << s(u"image") << s(u"фото_1.jpg");
    QTest::newRow("nothing left") << s(u"...") << s(u"file") << s(u"file");
    QTest::newRow("percent and hash") << s(u"50%#1.png") << s(u"image") << s(u"50__1.png");
    // The stem is cut, not the extension: 96 letters and the 4 characters of ".png" make 100.
    QTest::newRow("long name keeps its extension")
        << QString(140, QLatin1Char('a')) + s(u".png") << s(u"image") << QString(96, QLatin1Char('a')) + s(u".png");
}

void TestComposerRules::attachmentTypesAndObjectNames()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, objectName);
    QCOMPARE(flows::attachmentTypeOf(name), type);
    QCOMPARE(flows::objectFileName(name), objectName);
    // The path is channel, user, then the stamp joined to the cleaned name by "-". Direct files
    // use "dm" in place of the channel.
    QCOMPARE(flows::channelFileObject(s(u"ch"), s(u"u"), 17, name), s(u"ch/u/17-") + objectName);
    QCOMPARE(flows::directFileObject(s(u"u"), 17, name), s(u"dm/u/17-") + objectName);
    // The record keeps the picked name.
    const models::Attachment record = flows::attachmentRecord(s(u"messages/x"), { {}, name, type });
    QCOMPARE(record.filename, name);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. A further key in
    // the record would fail the comparison.
    QCOMPARE(record.toJson().keys(), (QStringList { s(u"filename"), s(u"path"), s(u"type") }));
}

// The clock stands still until set is called, so the rising values must come from the stamps
// themselves.
void TestComposerRules::stampsRiseWithinOneMillisecond()
{
    core::ManualClock clock;
    clock.set(core::UtcTime::parseIso(s(u"2026-05-01T10:00:00.123Z")));
    flows::UploadStamps stamps(clock);
    const qint64 first = stamps.next();
    QCOMPARE(first, clock.now().milliseconds());
    QCOMPARE(stamps.next(), first + 1);
    QCOMPARE(stamps.next(), first + 2);
    // 10,000 microseconds are 10 milliseconds. The clock is now at first + 10, beyond the last
    // stamp of first + 2, so the next stamp follows the clock again.
    clock.set(clock.now().addMicroseconds(10'000));
    QCOMPARE(stamps.next(), first + 10);
    // Two files of one name never share an object name.
    QVERIFY(flows::channelFileObject(s(u"c"), s(u"u"), stamps.next(), s(u"a.png"))
        != flows::channelFileObject(s(u"c"), s(u"u"), stamps.next(), s(u"a.png")));
}

void TestComposerRules::slashTextAndContent()
{
    // The first word after "/" is the command. Runs of spaces and line breaks between the
    // arguments shrink to one space.
    const auto slash = flows::slashTextOf(s(u"/deploy   a \n b"));
    QCOMPARE(slash, (flows::SlashText { s(u"deploy"), s(u"a b") }));
    QCOMPARE(slash->text(), s(u"/deploy a b"));
    // The command stands before the arguments in this exact text, whereas a QJsonObject would
    // write its keys sorted, args first.
    QCOMPARE(flows::slashMessageContent(*slash), s(u":::slash\n{\"command\":\"deploy\",\"args\":\"a b\"}\n:::"));
    // A quote inside the name is escaped, and empty arguments are still written as an empty
    // string.
    QCOMPARE(flows::slashMessageContent({ s(u"q\"x"), QString() }),
        s(u":::slash\n{\"command\":\"q\\\"x\",\"args\":\"\"}\n:::"));
    // Without arguments no space trails the name.
    QCOMPARE(flows::slashTextOf(s(u"/roll"))->text(), s(u"/roll"));
    QVERIFY(!flows::slashTextOf(s(u"/")));
    QVERIFY(!flows::slashTextOf(s(u"/ x")));
    QVERIFY(!flows::slashTextOf(s(u"a /x")));
    const QJsonObject body
        = flows::slashCommandBody(s(u"srv"), s(u"ext"), { s(u"roll"), s(u"2d6") }, s(u"ch"), s(u"u"));
    QCOMPARE(body.value(s(u"event")).toString(), s(u"slash_command"));
    // Comparing the whole object makes a missing or additional key fail; the order of the keys
    // does not matter.
    QCOMPARE(body.value(s(u"data")).toObject(),
        (QJsonObject { { s(u"command"), s(u"roll") }, { s(u"args"), s(u"2d6") }, { s(u"channel_id"), s(u"ch") },
            { s(u"user_id"), s(u"u") } }));
}

// The restored text goes first and what was typed meanwhile follows on a new line. The line break
// is added when both have text, so an empty side leaves no blank line.
void TestComposerRules::restoredTextKeepsWhatWasTyped()
{
    QCOMPARE(flows::restoredText(s(u"hello"), QString()), s(u"hello"));
    QCOMPARE(flows::restoredText(s(u"hello"), s(u"more")), s(u"hello\nmore"));
    QCOMPARE(flows::restoredText(QString(), s(u"more")), s(u"more"));
}
