/*
 * Drives the server settings widgets in a shown window and checks what they display and which
 * actions they call. Each test builds a Page for the theme, the parent window and the snack bar,
 * feeds a widget its inputs or model, then works it by simulated mouse and keys. The action
 * callbacks write into local lists or an EditorLog, so a test compares a plain record of calls
 * with the expected one. Child widgets are found by object name, so renaming one in the UI breaks
 * the lookups here.
 */
#include "tst_settings_widgets.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "settings_helpers.h"
#include "support/drag.h"
#include "support/text.h"
#include "support/themed.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/settings_rows.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "ui/server_settings/role_editor.h"
#include "ui/server_settings/roles_section.h"
#include "ui/server_settings/server_settings_screen.h"

#include <QCoroTimer>
#include <QLabel>
#include <QTest>

#include <memory>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::server_settings;
using models::Permission;

namespace {

// The order of the members matters: the snack bar host is built from the widget and the theme, so
// the Themed base and the widget have to come first. Tests declare the Page before anything that
// refers to it.
struct Page : testing::Themed {
    Page()
    {
        widget->resize(900, 700);
        widget->show();
        snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
    }
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    // Thirty seconds keep a message up far longer than a test needs to read it, so a check of the
    // text does not race with its disappearance.
    ui::kit::SnackBarHost *snacks = new ui::kit::SnackBarHost(widget.get(), theme, std::chrono::seconds(30));
};

// Sums up the navigation as a list of keys in a fixed order, with a star on the selected one:
// roles and members shown with roles picked gives "roles*", "members". The order comes from the
// key list here and not from the layout on screen.
QStringList shownNav(ServerSettingsScreen *screen)
{
    QStringList shown;
    for (const QString &key : { s(u"overview"), s(u"roles"), s(u"members"), s(u"bans"), s(u"extensions") }) {
        auto *button = named<SettingsNavButton>(screen, s(u"serverSettings.nav.") + key);
        // A button that does not exist and one that is hidden count the same. isHidden() looks at
        // the button's own flag, so the answer does not depend on whether its parents are on
        // screen.
        if (button && !button->isHidden())
            shown.append(key + (button->isSelected() ? s(u"*") : QString()));
    }
    return shown;
}

// The role most editor tests start from: not a default role, with a colour and the mask given to
// new roles. The expected bit lists and the mask sent on saving are worked out from these values.
models::Role mods()
{
    models::Role role;
    role.id = s(u"mods");
    role.name = s(u"Mods");
    // Written in lower case, unlike the "#5865F2" that the first colour circle stores. The editor
    // tests rely on that difference: no circle is chosen at first, and picking the first one
    // counts as a change.
    role.color = s(u"#5865f2");
    role.permissions = models::Permissions::newRole;
    return role;
}

/// What the editor's actions were asked.
struct EditorLog {
    // Holds refused saves too, because the call is recorded before it can fail.
    QList<RoleChanges> sent;
    int closes = 0;
    /// Refuse the next save with the backend's row-level refusal.
    bool refuse = false;
};

// The log is shared between the test and the callbacks, so it stays valid for whichever of them
// lives longer.
RoleEditorActions editorActions(std::shared_ptr<EditorLog> log)
{
    RoleEditorActions actions;
    // The coroutine reaches the log through the lambda object after it has been suspended, so the
    // stored action must stay alive until the save has ended. The changes are taken by value and
    // live in the coroutine itself.
    actions.save = [log](RoleChanges changes) -> QCoro::Task<> {
        log->sent.append(changes);
        // Even a wait of zero milliseconds ends only when the event loop turns. The save therefore
        // finishes after the click has returned, as a real request would, and tests have to wait
        // for its outcome.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (log->refuse)
            throw core::PostgrestError(s(u"permission denied (row-level security)"), s(u"42501"), {}, {}, 403);
    };
    actions.close = [log] { ++log->closes; };
    return actions;
}

// Lists the bits of the permissions whose switch is on, in the order of Permission::values(). A
// permission without a row is skipped, so the length of the list also tells how many switches
// exist when the mask is full.
QList<int> switchedOn(QWidget *editor)
{
    QList<int> on;
    for (const Permission &permission : Permission::values()) {
        auto *row = named<ui::kit::SwitchRow>(editor, s(u"roleEditor.permission.") + permission.name());
        if (row && row->isOn())
            on.append(permission.bit());
    }
    return on;
}

} // namespace

// Runs one screen through a series of inputs. In them the first flag brings up "overview" and the
// second "roles", while "members" is shown for every server here. Each step builds on the
// selection left by the one before, so the steps cannot be reordered.
void TestSettingsWidgets::shellFollowsPermissionsAndKeepsItsSection()
{
    Page page;
    QStringList made;
    ServerSettingsActions actions;
    // Every request for a section is recorded, which lets the test tell a pane that was made anew
    // from one that was kept.
    actions.makeSection = [&made](SettingsSection section) -> QWidget * {
        made.append(sectionKey(section));
        return new QLabel(sectionKey(section));
    };
    auto *screen = new ServerSettingsScreen(page.theme, std::move(actions), true, page.widget.get());
    screen->resize(900, 600);
    screen->show();
    models::Server server;
    server.id = s(u"s");
    server.name = s(u"Demo");

    // A member with the default role only: "Members", nothing lit, no pane.
    screen->setInputs({ server, false, false, false, false });
    QCOMPARE(named<QLabel>(screen, s(u"serverSettings.title"))->text(), s(u"Server Settings — Demo"));
    QCOMPARE(shownNav(screen), QStringList { s(u"members") });
    // No section may be built before the user has picked one, even though "members" is on offer.
    QVERIFY(made.isEmpty());
    QCOMPARE(screen->section()->objectName(), s(u"serverSettings.empty"));

    // Manage Roles arrives; the member picks "Roles".
    screen->setInputs({ server, false, true, false, false });
    QCOMPARE(shownNav(screen), (QStringList { s(u"roles"), s(u"members") }));
    QTest::mouseClick(named(screen, s(u"serverSettings.nav.roles")), Qt::LeftButton);
    QCOMPARE(shownNav(screen), (QStringList { s(u"roles*"), s(u"members") }));
    QCOMPARE(made, QStringList { s(u"roles") });
    QCOMPARE(screen->section()->objectName(), s(u"serverSettings.section.roles"));

    // Losing it empties the pane and drops the item; the selection stays.
    screen->setInputs({ server, true, false, false, false });
    QCOMPARE(shownNav(screen), (QStringList { s(u"overview"), s(u"members") }));
    // The selection outlives the permission: "roles" is gone from the navigation, yet it is still
    // the selected section. That is what brings the pane back in the next step without another
    // click.
    QCOMPARE(screen->selected(), SettingsSection::Roles);
    QCOMPARE(screen->section()->objectName(), s(u"serverSettings.empty"));
    // Given back, the section is made anew.
    screen->setInputs({ server, true, true, false, false });
    QCOMPARE(made, (QStringList { s(u"roles"), s(u"roles") }));

    // The server gone: an empty area without its header.
    screen->setInputs({ std::nullopt, true, true, false, false });
    // isVisible() is also false when a parent is hidden, so the check passes whether the screen
    // hides the title itself or the area around it.
    QVERIFY(named(screen, s(u"serverSettings.title"))->isHidden()
        || !named(screen, s(u"serverSettings.title"))->isVisible());
    QVERIFY(!named(screen, s(u"serverSettings.close"))->isVisible());
    QVERIFY(!named(screen, s(u"serverSettings.pane"))->isVisible());
}

// Reads colours from rendered pixels instead of asking the widget, so it covers what is really
// painted. One role has a colour and the other has none and must fall back to the secondary text
// colour.
void TestSettingsWidgets::roleNamesTakeTheirColourElseTheSecondaryText()
{
    Page page;
    auto *section = new RolesSection(page.theme, {}, page.widget.get());
    section->resize(600, 400);
    section->show();
    RolesSectionModel model;
    // Both roles carry the same letters, so a difference in ink can only come from the colour.
    model.manageable = { RoleRowModel { s(u"red"), s(u"MMMMMMMM"), QColor(0xED, 0x42, 0x45), false },
        RoleRowModel { s(u"plain"), s(u"MMMMMMMM"), std::nullopt, false } };
    section->setModel(model);
    const config::Theme &theme = page.theme.current();
    // The ink of a name is the pixel of its glyphs furthest from the row's background.
    auto nameInk = [](RoleTile *tile) {
        const QImage image = tile->grab().toImage();
        // The background is sampled near the top right corner, two pixels in from the edge, which
        // must stay free of text and buttons for this to work.
        const QColor ground = image.pixelColor(image.width() - 2, 2);
        auto distance = [&](const QColor &c) {
            return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                + std::abs(c.blue() - ground.blue());
        };
        QColor ink = ground;
        for (int y = 0; y < image.height(); ++y) {
            // Only a band of 90 columns to the right of the drag handle is searched. The handle
            // and whatever is painted at the right end of the tile would otherwise be able to win
            // as the strongest colour.
            for (int x = RoleTile::kHandleWidth + 30; x < RoleTile::kHandleWidth + 120; ++x) {
                if (distance(image.pixelColor(x, y)) > distance(ink))
                    ink = image.pixelColor(x, y);
            }
        }
        return std::pair { ink, ground };
    };
    // Adds up the differences of the three channels and allows 12 in total, to absorb rounding.
    // For example (237, 66, 69) and (233, 68, 69) differ by 4 + 2 + 0 = 6 and match.
    auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
    };
    // Theme colours may be translucent while a grabbed pixel is the finished mix, so the expected
    // colour has to be laid over the background first. With an alpha of 0.25, a channel of 1.0
    // over 0.0 gives 0.25.
    auto blend = [](const QColor &over, const QColor &ground) {
        const double a = over.alphaF();
        return QColor::fromRgbF(float(over.redF() * a + ground.redF() * (1 - a)),
            float(over.greenF() * a + ground.greenF() * (1 - a)), float(over.blueF() * a + ground.blueF() * (1 - a)));
    };
    const auto [red, redGround] = nameInk(named<RoleTile>(section, s(u"roles.tile.red")));
    QVERIFY2(near(red, QColor(0xED, 0x42, 0x45)), qPrintable(red.name()));
    const auto [plain, plainGround] = nameInk(named<RoleTile>(section, s(u"roles.tile.plain")));
    const QColor secondary = blend(ui::kit::textColor(ui::kit::TextColor::Secondary, theme), plainGround);
    QVERIFY2(near(plain, secondary), qPrintable(plain.name() + s(u" ") + secondary.name()));
    // Guards the choice of the fallback: the muted colour of the theme must be far enough from the
    // secondary one that mixing them up would fail here.
    QVERIFY(!near(plain, blend(theme.extension.mutedForeground, plainGround)));
}

// Covers one section as two viewers see it, first a member with roles above the line and then the
// owner. The same widget gets both models, so the second half also tests how it updates in place.
void TestSettingsWidgets::rolesSectionShowsRankAndRunsItsActions()
{
    Page page;
    QStringList asked;
    RolesSectionActions actions;
    actions.create = [&] { asked.append(s(u"create")); };
    actions.open = [&](const QString &id) { asked.append(s(u"open ") + id); };
    actions.remove = [&](const QString &id) { asked.append(s(u"remove ") + id); };
    actions.reorder = [&](int from, int gap) { asked.append(s(u"reorder %1 %2").arg(from).arg(gap)); };
    auto *section = new RolesSection(page.theme, std::move(actions), page.widget.get());
    section->resize(600, 600);
    section->show();
    // Name and id are the same text, which keeps the expected lists short.
    auto row = [](const char16_t *id, bool isDefault = false) {
        return RoleRowModel { s(id), s(id), std::nullopt, isDefault };
    };
    // A member at r2's rank.
    RolesSectionModel model;
    model.above = { row(u"x"), row(u"r3"), row(u"r2") };
    model.manageable = { row(u"r1") };
    model.defaults = { row(u"d", true) };
    model.showLine = true;
    section->setModel(model);
    QStringList shown;
    for (RoleTile *tile : section->tiles())
        shown.append(tile->role().id + s(u":") + QString::number(int(tile->kind())));
    // The number is the tile's kind: 0 for roles above the line, 1 for manageable ones, 2 for the
    // default role. The three groups appear in that order, whatever their sizes.
    QCOMPARE(shown, (QStringList { s(u"x:0"), s(u"r3:0"), s(u"r2:0"), s(u"r1:1"), s(u"d:2") }));
    QVERIFY(named(section, s(u"roles.line"))->isVisible());
    // Only manageable rows can be deleted.
    QVERIFY(named(section, s(u"roles.delete.r1")));
    QVERIFY(!named(section, s(u"roles.delete.r2")));
    QVERIFY(!named(section, s(u"roles.delete.d")));

    QTest::mouseClick(named(section, s(u"roles.create")), Qt::LeftButton);
    QTest::mouseClick(named(section, s(u"roles.delete.r1")), Qt::LeftButton);
    // r2 lies above the line, so this click must leave no trace: "open r2" is absent from the
    // expected list below.
    QTest::mouseClick(named(section, s(u"roles.tile.r2")), Qt::LeftButton);
    QTest::mouseClick(named(section, s(u"roles.tile.d")), Qt::LeftButton);
    // The click lands well to the right, on the name, because the left end of a manageable tile is
    // its drag handle.
    QTest::mouseClick(named(section, s(u"roles.tile.r1")), Qt::LeftButton, {}, QPoint(200, 20));
    QCOMPARE(asked, (QStringList { s(u"create"), s(u"remove r1"), s(u"open d"), s(u"open r1") }));

    // The owner: everything manageable, no line; tiles are kept by id.
    RoleTile *r1 = named<RoleTile>(section, s(u"roles.tile.r1"));
    model.manageable = { row(u"x"), row(u"r3"), row(u"r2"), row(u"r1") };
    model.above.clear();
    model.showLine = false;
    section->setModel(model);
    QVERIFY(!named(section, s(u"roles.line"))->isVisible());
    // Compares pointers, not contents: r1 was manageable before and after, so its tile has to be
    // the very same object.
    QCOMPARE(named<RoleTile>(section, s(u"roles.tile.r1")), r1);
    asked.clear();
    // A gap counts the places between rows, before the dragged one is taken out. Moving row 0 to
    // gap 2 puts it between rows 1 and 2. Row 1 to gap 1 is its own place, so that drop must be
    // swallowed without calling the action.
    emit section->manageableColumn()->reordered(0, 2);
    emit section->manageableColumn()->reordered(1, 1);
    QCOMPARE(asked, QStringList { s(u"reorder 0 2") });

    // With a real pointer: the top role one place down by its handle; by its
    // name it opens instead of moving.
    asked.clear();
    // The page lays out before anyone points at it; the old "x" (it was
    // above the line) still waits for deletion.
    QApplication::processEvents();
    // Taken from tiles() and not by name, since the old tile for "x" bears the same object name
    // until it is deleted.
    RoleTile *top = section->tiles().constFirst();
    QCOMPARE(top->role().id, s(u"x"));
    const int middle = top->height() / 2;
    // The pointer travels a little more than one tile height, which carries "x" past "r3" and no
    // further, and so ends in gap 2.
    testing::dragBy(top, top->height() + 8, QPoint(RoleTile::kHandleWidth / 2, middle));
    QCOMPARE(asked, QStringList { s(u"reorder 0 2") });
    QVERIFY(!section->manageableColumn()->isDragging());
    asked.clear();
    // The same movement, begun on the name, must neither reorder nor open the role; only a click
    // without movement opens it.
    testing::dragBy(top, top->height() + 8, QPoint(200, middle));
    QCOMPARE(asked, QStringList {});
    testing::WindowInput(section).click(testing::WindowInput::at(top, QPoint(200, middle)));
    QCOMPARE(asked, QStringList { s(u"open x") });
}

// Follows one editor through edits, a refused save and a second, accepted one. The second save
// must send everything again, which shows that a refusal does not mark the edits as stored.
void TestSettingsWidgets::editorSendsOnlyChangesAndKeepsThemOnRefusal()
{
    Page page;
    core::ErrorZone zone;
    auto log = std::make_shared<EditorLog>();
    auto *editor = new RoleEditorScreen(page.theme, zone, mods(), editorActions(log), true, page.widget.get());
    editor->resize(700, 680);
    editor->show();
    editor->setRights({});
    QCOMPARE(named<QLabel>(editor, s(u"roleEditor.title"))->text(), s(u"Edit Role — Mods"));
    // The new-role mask: its ten switches on.
    QCOMPARE(switchedOn(editor), (QList<int> { 0, 7, 9, 10, 11, 12, 13, 17, 18, 19 }));
    // "#5865f2" is no palette text: no circle is chosen.
    QList<ColorCircle *> circles = editor->findChildren<ColorCircle *>();
    // Checked first, since none_of would also be true for an empty list.
    QCOMPARE(circles.size(), 13);
    QVERIFY(std::none_of(circles.cbegin(), circles.cend(), [](ColorCircle *c) { return c->isChosen(); }));
    auto *save = named<ui::kit::DialogButton>(editor, s(u"roleEditor.save"));
    QVERIFY(!save->isVisible());

    // A switch turned on and off again sends no permissions; Kick Members stays on.
    auto *kick = named<ui::kit::SwitchRow>(editor, s(u"roleEditor.permission.kickMembers"));
    auto *pin = named<ui::kit::SwitchRow>(editor, s(u"roleEditor.permission.pinMessages"));
    QTest::mouseClick(pin->toggle(), Qt::LeftButton);
    QTest::mouseClick(pin->toggle(), Qt::LeftButton);
    QTest::mouseClick(kick->toggle(), Qt::LeftButton);
    QVERIFY(save->isVisible());
    // The first circle, as the palette writes it.
    QTest::mouseClick(named(editor, s(u"roleEditor.color.0")), Qt::LeftButton);
    QVERIFY(named<ColorCircle>(editor, s(u"roleEditor.color.0"))->isChosen());

    // Refused: one snack bar with the friendly text, the edits stay.
    log->refuse = true;
    QTest::mouseClick(save, Qt::LeftButton);
    // The refusal arrives on a later turn of the event loop, so the text is polled for. Once it
    // has appeared the save has failed, and the plain checks after it need no waiting.
    QTRY_COMPARE(page.snacks->currentText(), s(u"You don't have permission to do that."));
    QCOMPARE(log->closes, 0);
    QVERIFY(save->isVisible());
    QVERIFY(kick->isOn());

    log->refuse = false;
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(log->closes, 1);
    // One entry from the refused attempt and one from the accepted one.
    QCOMPARE(log->sent.size(), 2);
    RoleChanges expected;
    expected.color = RoleChanges::Color::Set;
    expected.newColor = s(u"#5865F2");
    // The ten bits of the starting mask add up to 933505. Kick Members is bit 5, worth 32, and
    // 933505 + 32 = 933537. Pin Messages went on and off again and adds nothing.
    expected.permissions = qint64(933537);
    // Fields not set in the expected value have to be unset in the sent one too, so this also
    // proves that the untouched name was left out.
    QCOMPARE(log->sent.last(), expected);
}

// Each block has its own log and its own editor on the stack, so no edit or count carries over
// from one rule to the next.
void TestSettingsWidgets::editorRulesByRoleAndRank()
{
    Page page;
    core::ErrorZone zone;
    // Typing and restoring the name keeps "Save"; saving then sends nothing and closes.
    {
        auto log = std::make_shared<EditorLog>();
        RoleEditorScreen editor(page.theme, zone, mods(), editorActions(log), false);
        editor.setRights({});
        editor.show();
        auto *name = named<ui::kit::TextField>(&editor, s(u"roleEditor.name"));
        // Real key presses are used so that the editor sees the text change as a user's edit,
        // although it ends up as it began.
        QTest::keyClick(name, Qt::Key_X);
        QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(name->text(), s(u"Mods"));
        auto *save = named<ui::kit::DialogButton>(&editor, s(u"roleEditor.save"));
        QVERIFY(save->isVisible());
        QTest::mouseClick(save, Qt::LeftButton);
        // No waiting is needed here: with nothing to send, the save action is never called and the
        // editor closes within the click.
        QCOMPARE(log->closes, 1);
        QVERIFY(log->sent.isEmpty());
        // An emptied name saves nothing and stays.
        name->clear();
        QTest::keyClick(name, Qt::Key_Space);
        // Called directly, so the refusal of a blank name is tested in the editor itself and not
        // just in the state of the button. The count stays at 1 from the save before.
        editor.save();
        QCOMPARE(log->closes, 1);
        QVERIFY(log->sent.isEmpty());
    }
    // A role at the viewer's own rank opens read-only: colours may be picked, never saved.
    {
        auto log = std::make_shared<EditorLog>();
        RoleEditorScreen editor(page.theme, zone, mods(), editorActions(log), false);
        // The first value is the reason why the role cannot be edited; a text there is what makes
        // the editor read-only, where an empty set of rights leaves it open.
        editor.setRights({ QStringLiteral("You can only edit roles below your highest role."), {} });
        editor.show();
        QVERIFY(!named(&editor, s(u"roleEditor.name"))->isEnabled());
        QVERIFY(!named<ui::kit::SwitchRow>(&editor, s(u"roleEditor.permission.viewChannel"))->toggle()->isEnabled());
        QTest::mouseClick(named(&editor, s(u"roleEditor.color.none")), Qt::LeftButton);
        QVERIFY(named<ColorCircle>(&editor, s(u"roleEditor.color.none"))->isChosen());
        // A colour has just been picked, which would bring up "Save" in an editable role.
        QVERIFY(!named(&editor, s(u"roleEditor.save"))->isVisible());
        // Even a direct call must send nothing, so the read-only rule does not hang on the hidden
        // button.
        editor.save();
        QVERIFY(log->sent.isEmpty());
    }
    // The default role: no display part, every switch, all on for the full mask.
    {
        auto log = std::make_shared<EditorLog>();
        models::Role everyone = mods();
        everyone.isDefault = true;
        everyone.name = s(u"@everyone");
        everyone.permissions = models::Permissions::all;
        RoleEditorScreen editor(page.theme, zone, everyone, editorActions(log), false);
        editor.setRights({});
        // The lookup gives null, which means the field was never built, not merely hidden.
        QVERIFY(!named(&editor, s(u"roleEditor.name")));
        QVERIFY(editor.findChildren<ColorCircle *>().isEmpty());
        // With the full mask every row is on, so 21 is also the number of switches built, against
        // the ten that are on for a new role.
        QCOMPARE(switchedOn(&editor).size(), 21);
    }
}
