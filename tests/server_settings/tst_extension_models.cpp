/*
 * Checks the functions that turn extension records into display models, then drives a real section
 * widget with them. Table-driven tests fill typed rows in a _data slot; the slot of the same name
 * fetches them by column name, calls the model functions and compares plain values. The last test
 * follows a request from a clicked switch to its callback, and the new state back to the switch
 * through a second model.
 */
#include "tst_extension_models.h"

#include "core/errors.h"
#include "support/text.h"
#include "support/themed.h"
#include "ui/kit/clamped_label.h"
#include "ui/kit/settings_rows.h"
#include "ui/server_settings/extension_models.h"
#include "ui/server_settings/extensions_section.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::ui::server_settings;
using models::ExtensionListing;
using models::ServerExtension;

namespace {

// The extension id is derived from the installation id, so "i1" gives "ext-i1" and a test can tell
// the two apart. Fields not set here keep their defaults, which the rows about missing fields rely
// on.
ServerExtension installed(const QString &id, bool enabled = true)
{
    ServerExtension e;
    e.id = id;
    e.extensionId = s(u"ext-") + id;
    e.name = s(u"Dice");
    e.enabled = enabled;
    return e;
}

using Installations = state::Async<QList<ServerExtension>>;

Installations loaded(QList<ServerExtension> list)
{
    Installations value;
    value.status = Installations::Status::Data;
    value.data = std::move(list);
    return value;
}

QStringList tileIds(const ExtensionsSectionModel &model)
{
    QStringList ids;
    for (const ExtensionTileModel &tile : model.tiles)
        ids.append(tile.id);
    return ids;
}

} // namespace

// Test columns store their cells through Qt's meta-type system, so these types are declared at
// global scope and before the first addColumn or QFETCH that names them.
Q_DECLARE_METATYPE(Installations)
Q_DECLARE_METATYPE(quenli::models::ServerExtension)
Q_DECLARE_METATYPE(ExtensionsSectionModel::State)

void TestExtensionModels::sectionFollowsTheList_data()
{
    QTest::addColumn<bool>("hasServer");
    QTest::addColumn<Installations>("list");
    QTest::addColumn<ExtensionsSectionModel::State>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("tiles");
    using State = ExtensionsSectionModel::State;
    // b stands before a, and a is disabled, so a model that sorted by id or dropped disabled
    // entries would fail the rows that list tiles.
    const QList<ServerExtension> two { installed(s(u"b")), installed(s(u"a"), false) };
    // The failure still carries both records. Expecting no tiles for it shows that an error
    // outranks data left from before; the reload below has the same data and must keep its tiles.
    Installations failed = loaded(two);
    failed.status = Installations::Status::Error;
    failed.error = std::make_exception_ptr(core::PlainError(s(u"offline")));
    Installations reloading = loaded(two);
    reloading.status = Installations::Status::Loading;

    QTest::newRow("no server") << false << loaded(two) << State::Loading << QString() << QStringList();
    QTest::newRow("first load") << true << Installations() << State::Loading << QString() << QStringList();
    QTest::newRow("empty") << true << loaded({}) << State::Empty
                           << s(u"No extensions installed. Press \"Install Extension\" to add one.") << QStringList();
    QTest::newRow("listed in order") << true << loaded(two) << State::Listed << QString()
                                     << QStringList { s(u"b"), s(u"a") };
    QTest::newRow("a reload keeps the tiles")
        << true << reloading << State::Listed << QString() << QStringList { s(u"b"), s(u"a") };
    QTest::newRow("a failure replaces them")
        << true << failed << State::Failed << s(u"Failed to load extensions: Exception: offline") << QStringList();
}

void TestExtensionModels::sectionFollowsTheList()
{
    QFETCH(bool, hasServer);
    QFETCH(Installations, list);
    QFETCH(ExtensionsSectionModel::State, state);
    QFETCH(QString, message);
    QFETCH(QStringList, tiles);
    const ExtensionsSectionModel model = extensionsSectionFor(hasServer, list);
    QCOMPARE(model.hasServer, hasServer);
    // Without a server the state is not compared: State::Loading in that row only fills the
    // column. Message and tiles must still be empty, although the list passed in holds two
    // records.
    if (hasServer)
        QCOMPARE(model.state, state);
    QCOMPARE(model.message, message);
    QCOMPARE(tileIds(model), tiles);
}

void TestExtensionModels::detailsOfMissingFields_data()
{
    QTest::addColumn<ServerExtension>("installation");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<QString>("botLine");
    const ServerExtension bare = installed(s(u"i1"));
    ServerExtension full = bare;
    full.version = s(u"1.2.0");
    full.webhookUrl = s(u"http://127.0.0.1/hook");
    full.permissions = { s(u"send_messages"), s(u"add_panel") };
    full.botDisplayName = s(u"Dicebot");

    // An absent value is treated in three ways: the version becomes a dash, the webhook row is
    // left out, and the permission list holds the single entry "None".
    QTest::newRow("nothing optional") << bare
                                      << QStringList { s(u"Version=—"), s(u"Extension ID=ext-i1"), s(u"Install ID=i1") }
                                      << QStringList { s(u"None") } << QString();
    // Permissions stay as raw ids in this view, for instance send_messages; reviewFor turns the
    // same ids into names.
    QTest::newRow("everything, permissions as stored")
        << full
        << QStringList { s(u"Version=1.2.0"), s(u"Extension ID=ext-i1"), s(u"Install ID=i1"),
               s(u"Webhook URL=http://127.0.0.1/hook") }
        << QStringList { s(u"send_messages"), s(u"add_panel") } << s(u"Bot user: Dicebot");
}

void TestExtensionModels::detailsOfMissingFields()
{
    QFETCH(ServerExtension, installation);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, permissions);
    QFETCH(QString, botLine);
    const ExtensionDetailModel model = extensionDetailFor(installation);
    QStringList shown;
    for (const DetailRowModel &row : model.rows)
        shown.append(row.label + u'=' + row.value);
    QCOMPARE(shown, rows);
    QCOMPARE(model.permissions, permissions);
    QCOMPARE(model.botLine, botLine);
    // The tile: no version text without one.
    QCOMPARE(
        extensionTileFor(installation).version, installation.version ? s(u"v") + *installation.version : QString());
}

Q_DECLARE_METATYPE(InstallStep)

void TestExtensionModels::installDialogSizes_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<InstallStep>("step");
    QTest::addColumn<QSize>("dialog");
    // The expected sizes fit 85% of the window's width, kept within 360 to 600, and 75% of its
    // height, kept within 400 to 640. For 1000 × 700 that is 850, cut to 600, by 525; for 300 ×
    // 400 it is 255 and 300, raised to 360 and 400.
    QTest::newRow("1000 × 700") << QSize(1000, 700) << InstallStep::Browse << QSize(600, 525);
    QTest::newRow("300 × 400 takes the minimum") << QSize(300, 400) << InstallStep::Review << QSize(360, 400);
    QTest::newRow("large takes the maximum") << QSize(2000, 1200) << InstallStep::Browse << QSize(600, 640);
    QTest::newRow("between the bounds") << QSize(600, 600) << InstallStep::Browse << QSize(510, 450);
    // While installing, the height is the content height handed in by the test, 176, and not 75%
    // of 700; the width follows the same rule as before.
    QTest::newRow("installing: the content's height") << QSize(1000, 700) << InstallStep::Installing << QSize(600, 176);
}

void TestExtensionModels::installDialogSizes()
{
    QFETCH(QSize, window);
    QFETCH(InstallStep, step);
    QFETCH(QSize, dialog);
    QCOMPARE(installDialogSize(window, step, 176), dialog);
}

void TestExtensionModels::marketplaceQueryOfCategoryAndSearch_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("query");
    QTest::newRow("a category wins over the search") << s(u"Music") << s(u"dice") << s(u"category:Music");
    QTest::newRow("all: the search") << QString() << s(u"dice") << s(u"dice");
    QTest::newRow("all, no search") << QString() << QString() << QString();
}

void TestExtensionModels::marketplaceQueryOfCategoryAndSearch()
{
    QFETCH(QString, category);
    QFETCH(QString, search);
    QFETCH(QString, query);
    QCOMPARE(marketplaceQuery(category, search), query);
    QStringList chips;
    for (const ExtensionCategory &c : extensionCategories())
        chips.append(c.label + u'=' + c.value);
    // The chip named All carries no value; an empty category is what makes marketplaceQuery fall
    // back to the search text.
    QCOMPARE(chips,
        (QStringList { s(u"All="), s(u"Utility=Utility"), s(u"Moderation=Moderation"), s(u"Fun=Fun"), s(u"Music=Music"),
            s(u"Productivity=Productivity") }));
}

void TestExtensionModels::reviewTexts()
{
    ExtensionListing listing;
    listing.id = s(u"e");
    listing.name = s(u"Dice");
    // Taken before the optional fields are filled, this model pins the texts for missing fields:
    // no lone "v" or "by " prefix may appear.
    ReviewModel bare = reviewFor(listing);
    QCOMPARE(bare.version, QString());
    QCOMPARE(bare.author, QString());
    QVERIFY(bare.permissions.isEmpty());
    QCOMPARE(bare.botLine, QString());

    listing.version = s(u"2.0");
    listing.author = s(u"ana");
    // Stored ids read as names, in stored order; a text that is no id stays as written.
    listing.permissions = { s(u"send_messages"), s(u"add_panel"), s(u"Reads your status") };
    listing.botDisplayName = s(u"Roller");
    const ReviewModel full = reviewFor(listing);
    QCOMPARE(full.version, s(u"v2.0"));
    QCOMPARE(full.author, s(u"by ana"));
    QCOMPARE(full.permissions, (QStringList { s(u"Send Messages"), s(u"Add Panel"), s(u"Reads your status") }));
    QCOMPARE(full.botLine, s(u"\"Roller\" will join your server as a bot member."));
}

void TestExtensionModels::tileShowsItsRecordAndClampsTheReason()
{
    testing::Themed themed;
    ExtensionsSection section(themed.theme, nullptr, {});
    QStringList asked;
    // Only the second of the four callbacks is given. It records the id and the wanted state, so a
    // click on the disabled tile's switch reads "i1=on".
    section.setActions(
        { {}, [&](const QString &id, bool on) { asked.append(id + (on ? s(u"=on") : s(u"=off"))); }, {}, {} });
    ServerExtension off = installed(s(u"i1"), false);
    const QString line = s(u"The webhook address moved to a new host and must be confirmed again by the owner");
    // Three copies make the text too long for two lines at this width, which forces the cut that
    // the ellipsis check looks for.
    off.updateReason = line + u' ' + line + u' ' + line;
    section.setModel(extensionsSectionFor(true, loaded({ off, installed(s(u"i2")) })));
    section.resize(560, 400);
    section.show();
    // Visibility and width are read only after the window is exposed: a child of an unshown window
    // reports isVisible() as false, and its width is settled by the layout.
    QVERIFY(QTest::qWaitForWindowExposed(&section));

    auto *tile = section.tile(s(u"i1"));
    QVERIFY(tile);
    QVERIFY(section.findChild<QLabel *>(s(u"extensions.disabled.i1"))->isVisible());
    QVERIFY(!section.findChild<QLabel *>(s(u"extensions.disabled.i2"))->isVisible());
    auto *reason = section.findChild<ui::kit::ClampedLabel *>(s(u"extensions.updateReason.i1"));
    const QStringList lines = reason->linesAt(reason->width());
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(u'…'));

    // The switch asks and keeps showing the record until the list says otherwise.
    auto *toggle = section.findChild<ui::kit::Switch *>(s(u"extensions.switch.i1"));
    QVERIFY(!toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(asked, QStringList { s(u"i1=on") });
    QVERIFY(!toggle->isChecked());
    off.enabled = true;
    section.setModel(extensionsSectionFor(true, loaded({ off, installed(s(u"i2")) })));
    // The same pointer means the tile was updated in place. This is checked before toggle is used
    // again, since rebuilding the tile could leave that pointer dangling.
    QCOMPARE(section.tile(s(u"i1")), tile);
    QVERIFY(toggle->isChecked());
    QVERIFY(!section.findChild<QLabel *>(s(u"extensions.disabled.i1"))->isVisible());
}
