/*
 * Checks the plain functions behind the settings screen and the profile editor, without widgets or
 * a server. The larger rule sets are tables: a `_data` slot lists inputs with the expected result,
 * and Qt Test runs the slot of the same name once per row. The other tests build their input by
 * hand and compare the whole result. No state is shared, so the order of the tests does not
 * matter.
 */
#include "tst_settings_rules.h"

#include "flows/profile_rules.h"
#include "support/text.h"
#include "ui/settings/settings_models.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::ui::settings;
using flows::ProfileTextChanges;
using Kind = media::MediaDevice::Kind;

namespace {

// The user as the server has it. Only the name and the headline vary, since only they are compared
// with the fields.
models::User stored(QString name, std::optional<QString> headline)
{
    models::User user;
    user.id = s(u"u1");
    user.username = s(u"ann");
    user.displayName = std::move(name);
    user.headline = std::move(headline);
    return user;
}

} // namespace

// Needed so that these types can be carried through the QVariant-based columns of addColumn and
// QFETCH.
Q_DECLARE_METATYPE(ProfileTextChanges)
Q_DECLARE_METATYPE(std::optional<QString>)

void TestSettingsRules::profileTextChanges_data()
{
    QTest::addColumn<std::optional<QString>>("storedHeadline");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("headlineField");
    QTest::addColumn<ProfileTextChanges>("expected");
    const std::optional<QString> none;
    const std::optional<QString> hi = s(u"Hi there");
    QTest::newRow("nothing edited") << hi << s(u"Ann") << s(u"Hi there") << ProfileTextChanges {};
    QTest::newRow("blanks around both count as unchanged")
        << hi << s(u"  Ann ") << s(u" Hi there\n") << ProfileTextChanges {};
    // Emptying the name counts as no change, whereas emptying the headline below removes it.
    QTest::newRow("an emptied name is not written") << hi << s(u"   ") << s(u"Hi there") << ProfileTextChanges {};
    QTest::newRow("a new name, trimmed") << hi << s(u" Annie ") << s(u"Hi there")
                                         << ProfileTextChanges { s(u"Annie"), std::nullopt };
    // The headline is an optional within an optional: the outer one says whether to write, the
    // inner one what. Here the outer one is set and the inner one empty, so null is written.
    QTest::newRow("a headline of spaces is stored as none")
        << hi << s(u"Ann") << s(u"    ") << ProfileTextChanges { std::nullopt, std::optional<QString>() };
    // A missing headline and an empty field mean the same, so nothing is written.
    QTest::newRow("no stored headline and an empty field") << none << s(u"Ann") << QString() << ProfileTextChanges {};
    QTest::newRow("a first headline") << none << s(u"Ann") << s(u" New ")
                                      << ProfileTextChanges { std::nullopt, std::optional<QString>(s(u"New")) };
    QTest::newRow("both, name first") << hi << s(u"Bea") << s(u"Other")
                                      << ProfileTextChanges { s(u"Bea"), std::optional<QString>(s(u"Other")) };
}

void TestSettingsRules::profileTextChanges()
{
    QFETCH(std::optional<QString>, storedHeadline);
    QFETCH(QString, nameField);
    QFETCH(QString, headlineField);
    QFETCH(ProfileTextChanges, expected);
    const ProfileTextChanges changes
        = flows::profileTextChanges(stored(s(u"Ann"), storedHeadline), nameField, headlineField);
    QCOMPARE(changes.displayName, expected.displayName);
    // The outer optional is compared first, because the inner value may be read only if it is set.
    QCOMPARE(changes.headline.has_value(), expected.headline.has_value());
    if (expected.headline)
        QCOMPARE(*changes.headline, *expected.headline);
    QCOMPARE(changes.isEmpty(), expected.isEmpty());
}

void TestSettingsRules::avatarObjectNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("an extension") << s(u"/home/ann/a.b/photo.png") << s(u"1700000000123-avatar.png");
    // The dot in the folder "a.b" must not count; otherwise "b/photo" would be taken for an
    // extension.
    QTest::newRow("folders with dots, a name without") << s(u"/home/ann/a.b/photo") << s(u"1700000000123-avatar");
    // Only the text behind the last dot is kept, and its case stays as it is.
    QTest::newRow("the last dot of the name") << s(u"/tmp/my.holiday.JPEG") << s(u"1700000000123-avatar.JPEG");
    // Backslashes separate folders too, whatever system the test runs on.
    QTest::newRow("a Windows path") << s(u"C:\\Users\\ann\\a.b\\photo") << s(u"1700000000123-avatar");
    // Nothing follows the dot, so it is dropped instead of ending the name with a bare dot.
    QTest::newRow("a trailing dot") << s(u"/tmp/photo.") << s(u"1700000000123-avatar");
}

void TestSettingsRules::avatarObjectNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    // The number is passed in and becomes the start of the name, which makes the result
    // predictable.
    const QString made = flows::avatarObjectName(path, 1700000000123);
    QCOMPARE(made, name);
    QVERIFY(!made.contains(u'/'));
}

void TestSettingsRules::passwordRules_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << QString() << QString() << s(u"Password is required");
    QTest::newRow("five characters") << s(u"abcde") << s(u"abcde") << s(u"Password must be at least 6 characters");
    QTest::newRow("a letter outside ASCII")
        << s(u"abcdéf") << s(u"abcdéf") << s(u"Only letters, numbers, and basic special characters");
    QTest::newRow("an emoji") << s(u"abcdef😀") << s(u"abcdef😀")
                              << s(u"Only letters, numbers, and basic special characters");
    // Four characters, one of them é: both rules are broken and the length answers.
    QTest::newRow("length is checked before the characters")
        << s(u"ab é") << s(u"ab é") << s(u"Password must be at least 6 characters");
    QTest::newRow("unequal confirmation") << s(u"abcdef") << s(u"abcdeg") << s(u"Passwords do not match");
    QTest::newRow("punctuation only, confirmed") << s(u"!!!!!!") << s(u"!!!!!!") << QString();
    QTest::newRow("every kind, confirmed") << s(u"aZ09~!{}") << s(u"aZ09~!{}") << QString();
}

void TestSettingsRules::passwordRules()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, problem);
    // An accepted password gives no problem, which value_or turns into the empty text of the
    // table.
    QCOMPARE(flows::passwordProblem(password, confirmation).value_or(QString()), problem);
}

void TestSettingsRules::passwordFieldsDropWhitespace()
{
    QCOMPARE(flows::withoutWhitespace(s(u"ab cd\nef\t")), s(u"abcdef"));
    // The no-break space and the em space lie outside ASCII, so a check for plain blanks alone
    // would miss them.
    QCOMPARE(flows::withoutWhitespace(s(u"\u00a0x\u2003")), s(u"x"));
}

void TestSettingsRules::startingPrivacyPrefersTheCache()
{
    models::User signedIn = stored(s(u"Ann"), std::nullopt);
    signedIn.profilePrivacy = models::ProfilePrivacy::FriendsOnly;
    models::User cached = signedIn;
    cached.profilePrivacy = models::ProfilePrivacy::Private;
    QCOMPARE(flows::startingPrivacy(cached, &signedIn), models::ProfilePrivacy::Private);
    // The order is the cached user, then the signed-in one, then public. Each call takes one
    // source away to show the next.
    QCOMPARE(flows::startingPrivacy(std::nullopt, &signedIn), models::ProfilePrivacy::FriendsOnly);
    QCOMPARE(flows::startingPrivacy(std::nullopt, nullptr), models::ProfilePrivacy::Public);
}

void TestSettingsRules::deviceChoicesNameUnnamedDevicesByPosition()
{
    // The kinds are mixed on purpose. Numbers count within a kind: "m2" is fourth in the list but
    // the second microphone, and "cam-b" is "Camera 2" although the first camera shows its own
    // name.
    const QList<media::MediaDevice> devices { { s(u"m1"), QString(), Kind::AudioInput },
        { s(u"cam-a"), s(u"Front camera"), Kind::VideoInput }, { s(u"s1"), s(u"Headset"), Kind::AudioOutput },
        { s(u"m2"), QString(), Kind::AudioInput }, { s(u"cam-b"), QString(), Kind::VideoInput } };
    using Choices = QList<ui::kit::Choice>;
    QCOMPARE(deviceChoicesFor(devices, Kind::AudioInput, s(u"Microphone")),
        (Choices { { QString(), s(u"Default") }, { s(u"m1"), s(u"Microphone 1") }, { s(u"m2"), s(u"Microphone 2") } }));
    QCOMPARE(deviceChoicesFor(devices, Kind::VideoInput, s(u"Camera")),
        (Choices {
            { QString(), s(u"Default") }, { s(u"cam-a"), s(u"Front camera") }, { s(u"cam-b"), s(u"Camera 2") } }));
    QCOMPARE(deviceChoicesFor(devices, Kind::AudioOutput, s(u"Speaker")),
        (Choices { { QString(), s(u"Default") }, { s(u"s1"), s(u"Headset") } }));
    // "Default" is offered even when there are no devices.
    QCOMPARE(deviceChoicesFor({}, Kind::AudioOutput, s(u"Speaker")), (Choices { { QString(), s(u"Default") } }));
}

void TestSettingsRules::quickReactionSlotsBorderThreeAndSeparateTheFourth()
{
    const QStringList emoji { s(u"👍"), s(u"❤️"), s(u"😂"), s(u"😮"), s(u"😢"), s(u"🎉"), s(u"🔥") };
    const QList<QuickReactionSlot> boxes = quickReactionSlotsFor(emoji);
    QCOMPARE(boxes.size(), 7);
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(boxes.at(i).emoji, emoji.at(i));
        // Indexes 0 to 2 have a border, and the one separator stands before index 3.
        QCOMPARE(boxes.at(i).bordered, i < 3);
        QCOMPARE(boxes.at(i).separatorBefore, i == 3);
    }
}

void TestSettingsRules::screenModelShowsVersionAndDarkModeOnlyInDark()
{
    SettingsScreenInputs inputs;
    inputs.version = s(u"1.2.3");
    inputs.build = s(u"45");
    inputs.themeMode = config::ThemeMode::System;
    SettingsScreenModel model = settingsScreenFor(inputs);
    QCOMPARE(model.versionLabel, s(u"v1.2.3+45"));
    // The system mode counts as not dark here, whatever the desktop shows.
    QVERIFY(!model.darkMode);
    inputs.themeMode = config::ThemeMode::Light;
    QVERIFY(!settingsScreenFor(inputs).darkMode);
    inputs.themeMode = config::ThemeMode::Dark;
    QVERIFY(settingsScreenFor(inputs).darkMode);
    // Nothing until the version is known.
    inputs.version.reset();
    // The build number is still set, but without a version it is not shown alone.
    QCOMPARE(settingsScreenFor(inputs).versionLabel, QString());
}
