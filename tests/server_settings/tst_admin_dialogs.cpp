/*
 * Drives the real dialogs with simulated clicks and keys, then checks what they show and which
 * writes they ask for. The permission tests pass callbacks that log each write in a WriteLog,
 * which can hold a write back or refuse it, so a test can act while a save is running. The log is
 * declared before the dialog that uses it, because the callbacks keep a reference to it. Results
 * that arrive through coroutines are awaited with waitUntil before they are compared.
 */
#include "tst_admin_dialogs.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "settings_helpers.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "support/themed.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_field.h"
#include "ui/server_settings/bans_section.h"
#include "ui/server_settings/channel_permissions_dialog.h"
#include "ui/server_settings/transfer_ownership_dialog.h"

#include <QCoroSignal>
#include <QLabel>
#include <QTest>

#include <memory>

using quenli::testing::s;
using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::server_settings;
using models::Permission;
using models::Permissions;
using providers::OverrideEntry;

namespace {

// Clicks the middle of the widget. A null widget fails the test, but QVERIFY returns from this
// helper only, so the caller carries on with its next line.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

/// The writes the dialog asked for; each waits for `release` unless it is open.
struct WriteLog : QObject {
    Q_OBJECT
public:
    QStringList writes;
    bool hold = false;
    // Zero-based index of the write that throws; -1 refuses none. With 1, the first write succeeds
    // and the second fails.
    int refuseAt = -1;
    // How often the dialog reported a finished save, which is counted apart from the single
    // writes.
    int saved = 0;
signals:
    // Wakes the writes that are waiting at that moment; an emission with nobody waiting is lost. A
    // signal on a class declared in a .cpp file also needs the .moc include at the end.
    void release();
};

// Builds callbacks that write to the log instead of a server. They hold it by reference, so it
// must outlive the dialog that receives them.
ChannelPermissionsActions logged(WriteLog &log)
{
    // The text is taken by value so that it lives in the coroutine frame. The captured reference
    // belongs to the lambda object, so the copies in the actions must stay alive while a write is
    // suspended.
    auto write = [&log](QString what) -> QCoro::Task<> {
        // Read before the append, so it is this write's own index, even if others are logged
        // during the wait.
        const qsizetype turn = log.writes.size();
        log.writes.append(what);
        if (log.hold)
            co_await qCoro(&log, &WriteLog::release);
        // Comes after the logging, so a refused write still shows up in `writes`.
        if (turn == log.refuseAt)
            throw core::PostgrestError(s(u"permission denied (row-level security)"), s(u"42501"), {}, {}, 403);
    };
    ChannelPermissionsActions actions;
    actions.setOverride = [write](QString roleId, OverrideEntry pair) {
        return write(QStringLiteral("set %1 %2 %3").arg(roleId).arg(pair.allow).arg(pair.deny));
    };
    actions.removeOverride = [write](QString roleId) { return write(s(u"remove ") + roleId); };
    actions.saved = [&log] { ++log.saved; };
    return actions;
}

// Inputs for the server owner with the stored rows already loaded. The role order runs from the
// lowest rank up, so "everyone" comes first.
ChannelPermissionsInputs ownerInputs(providers::RoleOverrides saved = {})
{
    ChannelPermissionsInputs in;
    in.roles = { role(s(u"mods")), role(s(u"everyone"), true) };
    in.roleOrder = { s(u"everyone"), s(u"mods") };
    in.viewer = { { true, 999999 }, true };
    in.saved = std::move(saved);
    in.load = OverridesLoad::Loaded;
    return in;
}

QWidget *row(QWidget *dialog, Permission p)
{
    return named(dialog, s(u"channelPermissions.row.") + p.name());
}

} // namespace

// Follows one save from the first tap to the cleared status, with each write held so that the
// order and a tap in between can be observed.
void TestAdminDialogs::overridesSaveInOrderAndKeepLaterTaps()
{
    Themed themed;
    core::ErrorZone zone;
    WriteLog log;
    log.hold = true;
    // The short time lets the status message vanish while the test waits; the tests that read an
    // error use 30 seconds instead.
    ChannelPermissionsDialog dialog(
        themed.theme, zone, s(u"lobby"), models::ChannelType::Voice, logged(log), true, std::chrono::milliseconds(50));
    dialog.resize(600, 500);
    dialog.show();
    dialog.setInputs(ownerInputs({ { s(u"everyone"), OverrideEntry { 0, bit(Permission::Speak) } } }));
    QCOMPARE(named<QLabel>(&dialog, s(u"channelPermissions.title"))->toolTip(), s(u"Permissions — #lobby"));
    QVERIFY(!named(&dialog, s(u"channelPermissions.save"))->isVisible());

    // Mods first, then everyone's Speak back to Inherit: a removal.
    click(named(&dialog, s(u"channelPermissions.role.mods")));
    QCOMPARE(dialog.model().rows.size(), 7);
    QCOMPARE(dialog.model().rows.at(1).label, s(u"Connect"));
    // From Inherit, one tap gives Allow, which becomes the pair "Connect bit, 0" in the first
    // write.
    click(row(&dialog, Permission::Connect));
    click(named(&dialog, s(u"channelPermissions.role.everyone")));
    // Speak is stored as Deny, and the next state is Inherit. That leaves the pair 0, 0, which is
    // saved by removing the override.
    click(row(&dialog, Permission::Speak));
    QVERIFY(named(&dialog, s(u"channelPermissions.save"))->isVisible());
    click(named(&dialog, s(u"channelPermissions.save")));
    // The first write is suspended on `release`, so the save can't have finished yet.
    QVERIFY(dialog.isSaving());
    QVERIFY(!named(&dialog, s(u"channelPermissions.clear"))->isEnabled());

    // A tap while the first write runs: a new pending pair that must survive.
    click(row(&dialog, Permission::ViewChannel));
    // A write logs itself before it waits, so a count of turn + 1 shows that it is ready for the
    // signal. Emitting earlier would wake nothing and leave the save hanging.
    for (int turn = 0; turn < 2; ++turn) {
        QVERIFY(waitUntil([&] { return log.writes.size() == turn + 1; }));
        emit log.release();
    }
    QVERIFY(waitUntil([&] { return !dialog.isSaving(); }));
    // The writes follow the order of the first taps. The second is still a removal, because the
    // save uses the changes as they stood when it began, without the later View Channel tap.
    QCOMPARE(log.writes,
        (QStringList { QStringLiteral("set mods %1 0").arg(bit(Permission::Connect)), s(u"remove everyone") }));
    // Once for the whole save, not once for each of the two writes.
    QCOMPARE(log.saved, 1);
    QCOMPARE(dialog.statusMessage(), s(u"Permissions saved."));
    QVERIFY(!dialog.statusIsError());
    // Everyone's entry was written as a removal but has since become Allow for View Channel, so it
    // no longer matches what was saved and stays pending. The mods entry did match and is gone.
    QCOMPARE(
        dialog.pending(), (PendingOverrides { { s(u"everyone"), OverrideEntry { bit(Permission::ViewChannel), 0 } } }));
    // The status goes by itself; "Clear" drops what is left without writing.
    QVERIFY(waitUntil([&] { return dialog.statusMessage().isEmpty(); }));
    click(named(&dialog, s(u"channelPermissions.clear")));
    QVERIFY(dialog.pending().isEmpty());
    QVERIFY(!named(&dialog, s(u"channelPermissions.save"))->isVisible());
    // Still the two writes of the save, so clearing sent nothing.
    QCOMPARE(log.writes.size(), 2);
}

// The first write succeeds and the second is refused, yet both entries stay pending, so the user
// can simply save again.
void TestAdminDialogs::refusedWriteKeepsEveryEntryPending()
{
    Themed themed;
    core::ErrorZone zone;
    WriteLog log;
    log.refuseAt = 1;
    ChannelPermissionsDialog dialog(
        themed.theme, zone, s(u"general"), models::ChannelType::Text, logged(log), true, std::chrono::seconds(30));
    dialog.resize(600, 500);
    dialog.show();
    dialog.setInputs(ownerInputs());
    dialog.selectRole(s(u"mods"));
    dialog.tap(Permission::SendMessages);
    dialog.selectRole(s(u"everyone"));
    dialog.tap(Permission::PinMessages);
    // Copied before saving, so that the order and the pairs can be compared afterwards, not just
    // the number of entries.
    const PendingOverrides before = dialog.pending();
    dialog.save();
    // Nothing holds these writes, so the save may already be over here; the wait covers both
    // cases.
    QVERIFY(waitUntil([&] { return !dialog.isSaving(); }));
    QCOMPARE(log.writes.size(), 2);
    QCOMPARE(log.saved, 0);
    QVERIFY(dialog.statusIsError());
    // The user sees a plain sentence, not the database's own error text.
    QCOMPARE(dialog.statusMessage(), s(u"You don't have permission to do that."));
    QCOMPARE(named<QLabel>(&dialog, s(u"channelPermissions.statusText"))->text(), dialog.statusMessage());
    QCOMPARE(dialog.pending(), before);
    QVERIFY(named(&dialog, s(u"channelPermissions.save"))->isEnabled());
}

// Goes through Failed, Loaded and Loading on one dialog, since input may count only while the
// stored rows are known.
void TestAdminDialogs::overridesWaitForTheStoredRows()
{
    Themed themed;
    core::ErrorZone zone;
    WriteLog log;
    ChannelPermissionsDialog dialog(
        themed.theme, zone, s(u"general"), models::ChannelType::Text, logged(log), true, std::chrono::seconds(30));
    dialog.resize(600, 500);
    dialog.show();
    ChannelPermissionsInputs in = ownerInputs();
    in.load = OverridesLoad::Failed;
    in.loadError = s(u"The channel's permissions could not be loaded: Server error.");
    dialog.setInputs(in);
    dialog.selectRole(s(u"mods"));
    auto *label = named<QLabel>(&dialog, s(u"channelPermissions.loadError"));
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), in.loadError);
    QVERIFY(!row(&dialog, Permission::SendMessages)->isEnabled());
    click(row(&dialog, Permission::SendMessages));
    // Calls the method directly as well, because a disabled row stops only the mouse. The dialog
    // itself has to ignore the tap.
    dialog.tap(Permission::SendMessages);
    QVERIFY(dialog.pending().isEmpty());

    // The rows come in: taps count, and the error goes.
    in.load = OverridesLoad::Loaded;
    in.loadError.clear();
    dialog.setInputs(in);
    // The same label is hidden rather than replaced, so the pointer from before the new inputs is
    // still used.
    QVERIFY(!label->isVisible());
    click(row(&dialog, Permission::SendMessages));
    QCOMPARE(dialog.pending().size(), 1);
    // A reload starting again holds "Save" back.
    in.load = OverridesLoad::Loading;
    dialog.setInputs(in);
    QVERIFY(!named(&dialog, s(u"channelPermissions.save"))->isEnabled());
    // Again past the disabled button: save() itself must not write, although one change is
    // pending.
    dialog.save();
    QVERIFY(log.writes.isEmpty());
}

void TestAdminDialogs::transferEnablesOnlyForChosenMemberAndWord()
{
    Themed themed;
    QWidget page;
    page.resize(1000, 800);
    page.show();
    ui::kit::OverlayLayer layer(&page);
    // Shaped like a member row from the server, with the names nested under "users".
    auto member = [](const QString &id, const QString &name, const QString &username) {
        return QJsonObject { { s(u"user_id"), id },
            { s(u"users"), QJsonObject { { s(u"display_name"), name }, { s(u"username"), username } } } };
    };
    // The outer optional tells whether the dialog has answered; the inner one holds the chosen
    // user id, or nothing after a cancel.
    std::optional<std::optional<QString>> result;
    // Runs up to its first wait as soon as it is called, so the dialog can be looked up right
    // after ask(). It writes to `result` later, which therefore has to outlive it.
    auto ask = [&]() -> QCoro::Task<> {
        auto dialog = showTransferOwnershipDialog(layer, themed.theme,
            { member(s(u"u1"), s(u"Ann"), s(u"ann")), member(s(u"u2"), s(u"Annie"), s(u"annie")),
                member(s(u"u3"), s(u"Bo"), s(u"bo")) });
        result = co_await std::move(dialog);
    };
    ask();
    auto *dialog = named<TransferOwnershipDialog>(&page, s(u"transferOwnership"));
    QVERIFY(dialog);
    QVERIFY(waitUntil([&] { return dialog->searchField()->isVisible(); }));
    auto *transfer = dialog->transferButton();
    QVERIFY(!transfer->isEnabled());

    // The word alone is not enough.
    QTest::keyClicks(dialog->confirmField(), s(u"TRANSFER"));
    QVERIFY(!transfer->isEnabled());
    QTest::keyClicks(dialog->searchField(), s(u"ann"));
    QVERIFY(dialog->suggestions());
    // "ann" matches Ann and Annie, and two rows of 56 make 112.
    QCOMPARE(dialog->suggestions()->height(), 112);
    click(named(&page, s(u"transferOwnership.suggestion.u2")));
    QCOMPARE(dialog->searchField()->text(), s(u"Annie"));
    QVERIFY(!dialog->suggestions());
    // The word was typed earlier, so choosing the member is the last missing condition.
    QVERIFY(transfer->isEnabled());
    QCOMPARE(transfer->style(), ui::kit::DialogButton::Style::Danger);

    // Any edit drops the choice, even back to the same name.
    QTest::keyClick(dialog->searchField(), Qt::Key_Backspace);
    QTest::keyClicks(dialog->searchField(), s(u"e"));
    QVERIFY(!dialog->selected());
    QVERIFY(!transfer->isEnabled());
    // Typing the name again brought its suggestion back, so it can be picked a second time.
    click(named(&page, s(u"transferOwnership.suggestion.u2")));
    // Lower case, or surrounded by spaces.
    dialog->confirmField()->setText(s(u"transfer"));
    QVERIFY(!transfer->isEnabled());
    dialog->confirmField()->setText(s(u" TRANSFER "));
    QVERIFY(transfer->isEnabled());
    // Emptying the search removes the suggestions.
    QTest::keyClicks(dialog->searchField(), s(u"x"));
    dialog->searchField()->selectAll();
    QTest::keyClick(dialog->searchField(), Qt::Key_Backspace);
    QVERIFY(!dialog->suggestions());
    click(named(&page, s(u"transferOwnership.cancel")));
    QVERIFY(waitUntil([&] { return result.has_value(); }));
    QCOMPARE(*result, std::nullopt);

    // Chosen and confirmed: the member's user id comes back.
    result.reset();
    ask();
    // Searches the top overlay only, so the lookup can't find the first dialog if that is still a
    // child of the page.
    dialog = named<TransferOwnershipDialog>(layer.top(), s(u"transferOwnership"));
    QVERIFY(waitUntil([&] { return dialog->searchField()->isVisible(); }));
    QTest::keyClicks(dialog->searchField(), s(u"bo"));
    click(named(&page, s(u"transferOwnership.suggestion.u3")));
    QTest::keyClicks(dialog->confirmField(), s(u"TRANSFER"));
    click(dialog->transferButton());
    QVERIFY(waitUntil([&] { return result.has_value(); }));
    // The id, not the name that was typed or shown.
    QCOMPARE(*result, std::optional(s(u"u3")));
}

void TestAdminDialogs::bansSectionShowsLoadingEmptyAndRows()
{
    Themed themed;
    QStringList unbanned;
    BansSection section(
        themed.theme, nullptr, { [&unbanned](const BanRowModel &ban) { unbanned.append(ban.userId); } });
    section.resize(600, 400);
    section.show();
    // No model has been set yet, and that counts as loading, not as an empty list.
    QVERIFY(named<ui::kit::Spinner>(&section, s(u"bans.loading"))->isVisible());
    QVERIFY(!named(&section, s(u"bans.empty"))->isVisible());
    section.setModel({ true, {} });
    QVERIFY(!named(&section, s(u"bans.loading"))->isVisible());
    QVERIFY(named(&section, s(u"bans.empty"))->isVisible());

    section.setModel({ true,
        { { s(u"u1"), s(u"Ann"), std::nullopt, s(u"spam") }, { s(u"u2"), s(u"Unknown"), std::nullopt, QString() } } });
    QVERIFY(!named(&section, s(u"bans.empty"))->isVisible());
    auto *first = named(&section, s(u"bans.row.u1"));
    auto *second = named(&section, s(u"bans.row.u2"));
    QCOMPARE(named<QLabel>(first, s(u"bans.reason"))->text(), s(u"spam"));
    QCOMPARE(named<QLabel>(second, s(u"bans.name"))->toolTip(), s(u"Unknown"));
    // Without a reason the label isn't created at all, so the lookup gives null.
    QVERIFY(!named(second, s(u"bans.reason")));
    click(named(second, s(u"bans.unban")));
    // Clicking in the second row reports that row's ban and no other.
    QCOMPARE(unbanned, QStringList { s(u"u2") });
}

#include "tst_admin_dialogs.moc"
