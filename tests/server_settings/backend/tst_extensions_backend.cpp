/*
 * Drives the extensions section, the install dialog and the underlying REST writes against a
 * running backend, with signed-in users in one process. Each test makes an owner, a member and a
 * server, then puts extensions and installations in place through helpers before it acts. Actions
 * go through widgets found by object name, and their effect is checked three ways: in the widgets,
 * in the requests logged in the user's "sent" list, and in the rows read back. Clearing "sent"
 * just before an action is what makes the request counts exact. Loads and feeds are asynchronous,
 * so steps that depend on them poll, while plain comparisons mark what must already hold.
 */
#include "tst_extensions_backend.h"

#include "config/theme_manager.h"
#include "extension_rows.h"
#include "models/permission.h"
#include "module/backend_session.h"
#include "services/role_service.h"
#include "settings_user.h"
#include "support/coro_test.h"
#include "support/manual_timers.h"
#include "support/text.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/settings_rows.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_styles.h"
#include "ui/server_settings/extension_browse_list.h"
#include "ui/server_settings/extensions_section.h"
#include "ui/server_settings/extensions_wiring.h"
#include "ui/server_settings/install_extension_dialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::server_settings;

namespace {

// Does nothing unless the environment variable names a folder, and passes over a null widget. The
// result of the save is not looked at, so a folder that cannot be written to fails no test.
void shoot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty() && widget)
        widget->grab().save(folder + u'/' + name + s(u".png"));
}

// Asks with the user's own session, so the answer holds the rows that user may read. Callers that
// take first() need a row to be there, as first() on an empty array is not allowed.
QJsonArray installationsOf(SettingsUser &user, const QString &serverId, const QString &extensionId)
{
    auto query = user.session->client().from(s(u"server_extensions"));
    query.select(s(u"id, enabled")).eq(s(u"server_id"), serverId).eq(s(u"extension_id"), extensionId);
    return runTask(query.execute());
}

/// The marketplace reads sent so far (GET on "extensions").
QList<QUrlQuery> listingReads(const SettingsUser &user)
{
    QList<QUrlQuery> reads;
    for (const supabase::HttpRequest &request : user.sent) {
        // The slash before "extensions" keeps reads of "server_extensions" out of the count.
        // Lookups by id on the same table are counted like searches.
        if (request.method == "GET" && request.url.path().endsWith(s(u"/rest/v1/extensions")))
            reads.append(QUrlQuery(request.url));
    }
    return reads;
}

// Lets a test open a dialog by hand on the user's own session and overlay layer, so its requests
// land in the same "sent" list. It passes plain pointers into the user, who must therefore outlive
// what is opened with them.
ui::server_settings::ServerSettingsDeps depsOf(SettingsUser &user)
{
    return ui::server_settings::serverSettingsDepsOf(*user.session, *user.theme, user.context->errorZone(), user.layer,
        user.pictures, user.avatars.get(), &user.fakes.files);
}

// Several labels share one object name, and findChildren() collects them at any depth. Comparing
// the whole list thus also proves that no further line is shown.
QStringList permissionLines(QWidget *inside, const QString &name)
{
    QStringList lines;
    for (QLabel *label : inside->findChildren<QLabel *>(name))
        lines.append(label->text());
    return lines;
}

// Returns null when the navigation entry or the section does not show up in time, so callers check
// the result before using it.
ExtensionsSection *openSection(SettingsUser &user, const QString &serverId)
{
    user.select(serverId);
    user.openSettings();
    // The entry may be missing or still hidden right after the settings open, so both are polled
    // before the click.
    if (!waitUntil([&] {
            auto *nav = user.find(s(u"serverSettings.nav.extensions"));
            return nav && nav->isVisible();
        }))
        return nullptr;
    user.click(s(u"serverSettings.nav.extensions"));
    ExtensionsSection *section = nullptr;
    // The assignment inside the condition keeps the last lookup: after a timeout the pointer is
    // null, which is why the result of the wait itself is not needed.
    waitUntil([&] { return (section = user.find<ExtensionsSection>(s(u"serverSettings.section.extensions"))); });
    return section;
}

// Null for a null modal and for a modal whose content is some other widget, so one check by the
// caller covers both.
InstallExtensionDialog *dialogOf(ui::kit::Modal *modal)
{
    return modal ? qobject_cast<InstallExtensionDialog *>(modal->content()) : nullptr;
}

} // namespace

// Follows one section from empty to two tiles, through both switches, the details and an
// uninstall, and ends with a member's refused switch. The parts build on each other: Bare is
// switched on early and must still be on when the member tries to switch it off at the end.
void TestExtensionsBackend::sectionTogglesShowsAndUninstalls()
{
    // Backend calls report failure by throwing. An exception that left the test slot would stop
    // the tests after it, so it is turned into an ordinary failure.
    try {
        SettingsUser owner(s(u"eva"));
        SettingsUser member(s(u"eli"));
        const RankedServer guild(owner, member);
        ExtensionsSection *section = openSection(owner, guild.serverId);
        QVERIFY(section);
        QTRY_COMPARE(section->model().state, ExtensionsSectionModel::State::Empty);
        // The same label is looked at again once tiles exist, when it has to be hidden.
        auto *message = owner.find<QLabel>(s(u"extensions.message"));
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), s(u"No extensions installed. Press \"Install Extension\" to add one."));
        QVERIFY(section->tiles().isEmpty());

        const QString polls = insertExtension(s(u"Polls"),
            object({ { s(u"version"), s(u"2.1.0") }, { s(u"description"), s(u"Quick polls for any channel") },
                { s(u"webhook_url"), s(u"http://127.0.0.1:9/hook") },
                { s(u"permissions"), QJsonArray { s(u"send_messages"), s(u"add_panel") } },
                { s(u"bot_display_name"), s(u"Pollster") } }));
        const QString bare = insertExtension(s(u"Bare"));
        const QString pollsInstall = install(guild.serverId, polls);
        // Written before Bare is installed on purpose: a list that shows two tiles was read after
        // this update, so the reason can be checked below without another wait.
        runTask(admin()
                    .from(s(u"server_extensions"))
                    .update(object({ { s(u"update_reason"), s(u"The webhook moved; confirm the new address.") } }))
                    .eq(s(u"id"), pollsInstall)
                    .execute());
        // Installed last and disabled, so it must come first in the list, with its switch off and
        // its chip showing.
        const QString bareInstall = install(guild.serverId, bare, false);

        // The feed of the server's installations reloads the list: newest first.
        QTRY_COMPARE(section->tiles().size(), 2);
        QCOMPARE(section->tiles().at(0)->model().id, bareInstall);
        QVERIFY(!message->isVisible());
        // The pointer is used again after the click, so the switch has to live through the reload
        // that follows the write.
        auto *bareSwitch = owner.find<ui::kit::Switch>(s(u"extensions.switch.") + bareInstall);
        QVERIFY(!bareSwitch->isChecked());
        QVERIFY(owner.find(s(u"extensions.disabled.") + bareInstall)->isVisible());
        QVERIFY(!owner.find(s(u"extensions.disabled.") + pollsInstall)->isVisible());
        QVERIFY(owner.find(s(u"extensions.updateReason.") + pollsInstall)->isVisible());
        owner.page.resize(1000, 800);
        shoot(owner.layer->top(), s(u"extensions_section"));

        // On: one update of "enabled"; after the reload the chip is gone.
        owner.sent.clear();
        owner.click(s(u"extensions.switch.") + bareInstall);
        QTRY_VERIFY(bareSwitch->isChecked());
        QVERIFY(!owner.find(s(u"extensions.disabled.") + bareInstall)->isVisible());
        // Compared byte for byte and as a whole list: a second request, or any other column in the
        // body, would fail here.
        QCOMPARE(owner.writesTo(s(u"server_extensions"), "PATCH"), QList<QByteArray> { "{\"enabled\":true}" });
        // The row is read back as well, since the switch alone says nothing about what was stored.
        QCOMPARE(installationsOf(owner, guild.serverId, bare).first()[s(u"enabled")].toBool(), true);
        // And off again.
        owner.click(s(u"extensions.switch.") + pollsInstall);
        QTRY_VERIFY(owner.find(s(u"extensions.disabled.") + pollsInstall)->isVisible());
        // Read without polling, which relies on the chip showing only after the write has gone
        // through.
        QCOMPARE(installationsOf(owner, guild.serverId, polls).first()[s(u"enabled")].toBool(), false);

        // Details of what is missing: "—", no webhook row, "None", no bot.
        owner.click(s(u"extensions.details.") + bareInstall);
        ui::kit::Modal *detail = owner.waitForModal(s(u"extensionDetail"));
        QVERIFY(detail);
        QCOMPARE(owner.find<QLabel>(s(u"extensionDetail.row.Version"))->text(), s(u"—"));
        QCOMPARE(owner.find<QLabel>(s(u"extensionDetail.row.Install ID"))->text(), bareInstall);
        QCOMPARE(owner.find<QLabel>(s(u"extensionDetail.row.Extension ID"))->text(), bare);
        // The lookup must find nothing at all; a row that exists but is hidden would fail.
        QVERIFY(!owner.find(s(u"extensionDetail.row.Webhook URL")));
        QCOMPARE(permissionLines(detail, s(u"extensionDetail.permission")), QStringList { s(u"None") });
        QVERIFY(!detail->findChild<QWidget *>(s(u"extension.botBox")));
        owner.click(s(u"extensionDetail.close"));
        // The next details reuse the same object names, so the old dialog has to be gone before
        // they open, or a lookup could return its labels.
        QTRY_VERIFY(!owner.find(s(u"extensionDetail")));
        // ... and of a full one.
        owner.click(s(u"extensions.details.") + pollsInstall);
        detail = owner.waitForModal(s(u"extensionDetail"));
        QCOMPARE(owner.find<QLabel>(s(u"extensionDetail.row.Version"))->text(), s(u"2.1.0"));
        QCOMPARE(owner.find<QLabel>(s(u"extensionDetail.row.Webhook URL"))->text(), s(u"http://127.0.0.1:9/hook"));
        // The outer parentheses are needed because braces do not protect a comma inside a macro
        // argument. The permission names appear here as stored, unlike in the review step of the
        // install dialog.
        QCOMPARE(permissionLines(detail, s(u"extensionDetail.permission")),
            (QStringList { s(u"• send_messages"), s(u"• add_panel") }));
        QCOMPARE(detail->findChild<QLabel *>(s(u"extension.botLine"))->text(), s(u"Bot user: Pollster"));
        shoot(owner.layer->top(), s(u"extension_detail"));
        // Escape is the second way out; the first details were closed with the button.
        QTest::keyClick(detail, Qt::Key_Escape);
        QTRY_VERIFY(!owner.find(s(u"extensionDetail")));

        // "Cancel" sends nothing; "Uninstall" deletes the row alone.
        owner.sent.clear();
        owner.click(s(u"extensions.uninstall.") + pollsInstall);
        QVERIFY(owner.waitForModal(s(u"uninstallExtension")));
        // Read as a property, so the check does not depend on the class of the title widget.
        QCOMPARE(owner.find<QWidget>(s(u"dialog.title"))->property("text").toString(), s(u"Uninstall Polls?"));
        // The consequences read quieter than the title: 13 px, muted.
        const auto *consequences = owner.find<QLabel>(s(u"uninstallExtension.text"));
        QCOMPARE(consequences->font().pixelSize(), 13);
        QCOMPARE(consequences->palette().color(QPalette::WindowText),
            ui::kit::textColor(ui::kit::TextColor::Muted, owner.theme->current()));
        owner.click(s(u"uninstallExtension.cancel"));
        QTRY_VERIFY(!owner.find(s(u"uninstallExtension")));
        // Runs the event loop once, so that a request queued by the closing dialog would be in the
        // log before its absence is checked.
        QTest::qWait(0);
        QVERIFY(owner.writesTo(s(u"server_extensions"), "DELETE").isEmpty());
        owner.click(s(u"extensions.uninstall.") + pollsInstall);
        QVERIFY(owner.waitForModal(s(u"uninstallExtension")));
        owner.click(s(u"uninstallExtension.confirm"));
        QTRY_COMPARE(section->tiles().size(), 1);
        // The log was last cleared before the cancelled attempt, so the single DELETE covers both
        // rounds.
        QCOMPARE(owner.writesTo(s(u"server_extensions"), "DELETE").size(), 1);
        QVERIFY(installationsOf(owner, guild.serverId, polls).isEmpty());
        QVERIFY(owner.errors.isEmpty());

        // A member whose Manage Extensions went while the section was open:
        // the refusal in a transient message, the tile as it was.
        auto &roles = owner.session->roles().roleServiceProvider.get();
        // The permissions of a new role plus one bit. Writing newRole alone further down takes
        // away just that bit.
        const qint64 withExtensions
            = models::Permissions::grant(models::Permissions::newRole, models::Permission::ManageExtensions);
        runTask(roles.updateRole(guild.r2, std::nullopt, services::ColorUpdate::keep(), withExtensions));
        ExtensionsSection *theirs = openSection(member, guild.serverId);
        QVERIFY(theirs);
        // The tile has to be there before the right is withdrawn; otherwise the member would have
        // no switch to press.
        QTRY_COMPARE(theirs->tiles().size(), 1);
        runTask(roles.updateRole(guild.r2, std::nullopt, services::ColorUpdate::keep(), models::Permissions::newRole));
        member.click(s(u"extensions.switch.") + bareInstall);
        QTRY_COMPARE(member.snacks->currentText(), s(u"You don't have permission to do that."));
        // Bare was switched on above, so a refused press must leave the switch on, and the owner's
        // read confirms the row did not change either.
        QVERIFY(member.find<ui::kit::Switch>(s(u"extensions.switch.") + bareInstall)->isChecked());
        QVERIFY(installationsOf(owner, guild.serverId, bare).first()[s(u"enabled")].toBool());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Opens the dialog directly rather than from the section, so that its search delay runs on timers
// the test moves by hand.
void TestExtensionsBackend::installDialogSearchesAndInstalls()
{
    try {
        SettingsUser owner(s(u"ida"));
        SettingsUser member(s(u"ivo"));
        const RankedServer guild(owner, member);
        owner.select(guild.serverId);
        // Every name carries a token of this run, so other rows never match.
        const QString token = unique(s(u"tune")).toLower();
        // Both names carry the token, so a text search finds two cards, but the categories differ
        // and only this one is in Music.
        const QString tuner = insertExtension(token + s(u" Tuner"),
            object({ { s(u"category"), s(u"Music") }, { s(u"description"), s(u"Plays along") },
                { s(u"version"), s(u"0.9") } }));
        insertExtension(token + s(u" Tempo"), object({ { s(u"category"), s(u"Utility") } }));

        ManualTimers time;
        owner.page.activateWindow();
        // Without an active window no field gets keyboard focus, and the focus check on the search
        // field below would fail.
        QVERIFY(QTest::qWaitForWindowActive(&owner.page));
        owner.sent.clear();
        ui::kit::Modal *modal = ui::server_settings::showInstallExtension(depsOf(owner), guild.serverId, time.make());
        InstallExtensionDialog *dialog = dialogOf(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->geometry(), QRect(200, 100, 600, 600));
        owner.page.resize(300, 400);
        // At 300 by 400 the dialog stops shrinking at 360 by 400, wider than the page, so only its
        // size is compared and not its position.
        QTRY_COMPARE(dialog->geometry().size(), QSize(360, 400));
        owner.page.resize(1000, 700);
        // The height is three quarters of the page: 700 gives 525. Centred, that leaves (1000 -
        // 600) / 2 = 200 at the left and (700 - 525) / 2 = 87.5, cut to 87, at the top.
        QTRY_COMPARE(dialog->geometry(), QRect(200, 87, 600, 525));
        auto *list = owner.find<ExtensionBrowseList>(s(u"installExtension.list"));
        QTRY_COMPARE(list->model().state, BrowseListModel::State::Listed);
        QCOMPARE(listingReads(owner).size(), 1);

        // Three keystrokes within the wait: one read, with the whole text, 300 ms after the last.
        auto *search = owner.find<QLineEdit>(s(u"installExtension.search"));
        QTRY_VERIFY(search->hasFocus());
        search->setText(token.chopped(3));
        for (const QChar key : token.right(3)) {
            // The keys come 100, 200 and 300 ms after setText(). A wait that did not restart with
            // each change would run out at 300 ms and send a read too early.
            time.advance(std::chrono::milliseconds(100));
            QTest::keyClick(search, key.toLatin1());
        }
        time.advance(std::chrono::milliseconds(299));
        // Gives a read sent too early the chance to show up in the log before the count is
        // compared.
        QTest::qWait(0);
        QCOMPARE(listingReads(owner).size(), 1);
        time.advance(std::chrono::milliseconds(1));
        // The query changes within the timer's callback, so it is compared at once; the request
        // follows later and is polled for.
        QCOMPARE(dialog->query(), token);
        QTRY_COMPARE(listingReads(owner).size(), 2);
        // The text is matched literally: its "_" goes escaped.
        QVERIFY(
            listingReads(owner).last().queryItemValue(s(u"or"), QUrl::FullyDecoded).contains(token.section(u'_', 1)));
        QTRY_COMPARE(list->cards().size(), 2);
        shoot(modal, s(u"install_dialog_browse"));

        // "Music" filters by category whatever the field holds; "All" brings the text back, from the cache.
        owner.click(s(u"installExtension.category.Music"));
        QCOMPARE(dialog->query(), s(u"category:Music"));
        QTRY_COMPARE(listingReads(owner).size(), 3);
        QCOMPARE(listingReads(owner).last().queryItemValue(s(u"category")), s(u"eq.Music"));
        // Waits for the state and not for a number of cards, because the backend may hold Music
        // extensions from elsewhere.
        QTRY_VERIFY(list->model().state == BrowseListModel::State::Listed);
        owner.click(s(u"installExtension.category.All"));
        QCOMPARE(dialog->query(), token);
        QTRY_COMPARE(list->cards().size(), 2);
        // The count stays at three although the cards are back, which shows the earlier result was
        // reused.
        QCOMPARE(listingReads(owner).size(), 3);
        // Blanks alone are the empty search: every approved extension.
        search->setText(s(u"   "));
        // The length of the delay was pinned with literal numbers above; here the constant is
        // enough to let it run out.
        time.advance(InstallExtensionDialog::kSearchDelay);
        QCOMPARE(dialog->query(), QString());

        // A card opens the review; "Back" keeps the field and the chips.
        search->setText(token);
        time.advance(InstallExtensionDialog::kSearchDelay);
        QTRY_COMPARE(list->cards().size(), 2);
        ExtensionCard *card = owner.find<ExtensionCard>(s(u"installExtension.card.") + tuner);
        QVERIFY(card);
        QCOMPARE(card->listing().category, s(u"Music"));
        QTest::mouseClick(card, Qt::LeftButton);
        // No polling: the step has to change within the click itself.
        QCOMPARE(dialog->step(), InstallStep::Review);
        QCOMPARE(owner.find<QLabel>(s(u"installExtension.title"))->text(), s(u"Review Extension"));
        QCOMPARE(permissionLines(dialog, s(u"installExtension.reviewFact")), QStringList { s(u"v0.9") });
        QCOMPARE(permissionLines(dialog, s(u"installExtension.permission")), QStringList { s(u"None") });
        QVERIFY(!dialog->findChild<QWidget *>(s(u"extension.botBox")));
        shoot(modal, s(u"install_dialog_review"));
        owner.click(s(u"installExtension.back"));
        QCOMPARE(dialog->step(), InstallStep::Browse);
        QCOMPARE(search->text(), token);

        // "Install": one upsert on the server and extension, then the dialog closes.
        QTest::mouseClick(card, Qt::LeftButton);
        owner.click(s(u"installExtension.install"));
        QTRY_VERIFY(owner.layer->modals().isEmpty());
        const QList<QByteArray> upserts = owner.writesTo(s(u"server_extensions"), "POST");
        QCOMPARE(upserts.size(), 1);
        // Parsed before comparing, so the order of the keys is free, but a missing or extra key
        // still fails.
        QCOMPARE(QJsonDocument::fromJson(upserts.first()).object(),
            object({ { s(u"server_id"), guild.serverId }, { s(u"extension_id"), tuner }, { s(u"enabled"), true } }));
        const QJsonArray rows = installationsOf(owner, guild.serverId, tuner);
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first()[s(u"enabled")].toBool());

        // Reopened, the marketplace is read anew: what was added meanwhile shows.
        const int reads = listingReads(owner).size();
        modal = ui::server_settings::showInstallExtension(depsOf(owner), guild.serverId, time.make());
        QTRY_COMPARE(owner.find<ExtensionBrowseList>(s(u"installExtension.list"))->model().state,
            BrowseListModel::State::Listed);
        // One more read than before shows that a new dialog does not start from the results cached
        // by the closed one.
        QTRY_COMPARE(listingReads(owner).size(), reads + 1);
        modal->close();
        QVERIFY(owner.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Opens the dialog three times from the section's button: for an unlisted extension, for one
// deleted during the review, and for one already installed but disabled.
void TestExtensionsBackend::installByIdAndReinstall()
{
    try {
        SettingsUser owner(s(u"ulf"));
        SettingsUser member(s(u"uma"));
        const RankedServer guild(owner, member);
        // A pending extension stands for one the marketplace does not list but which can still be
        // installed by whoever knows its id.
        const QString hidden = insertExtension(s(u"Backstage"),
            object({ { s(u"status"), s(u"pending") }, { s(u"bot_display_name"), s(u"Stagehand") },
                { s(u"permissions"), QJsonArray { s(u"read_messages") } } }));
        const QString dormant = insertExtension(s(u"Dormant"));
        install(guild.serverId, dormant, false);

        ExtensionsSection *section = openSection(owner, guild.serverId);
        QVERIFY(section);
        QTRY_COMPARE(section->tiles().size(), 1);
        owner.click(s(u"extensions.install"));
        ui::kit::Modal *modal = owner.waitForModal(s(u"installExtension"));
        InstallExtensionDialog *dialog = dialogOf(modal);
        QVERIFY(dialog);
        // Looks the field up on every call, because each opening of the dialog has a new one.
        auto go = [&](const QString &id) {
            auto *field = owner.find<QLineEdit>(s(u"installExtension.idField"));
            field->setText(id);
            owner.click(s(u"installExtension.go"));
        };
        // Belongs to the first dialog only and must not be used once that has closed.
        auto *idError = owner.find<QLabel>(s(u"installExtension.idError"));

        // Blank: the message, no lookup.
        owner.click(s(u"installExtension.byId"));
        QVERIFY(!owner.find(s(u"installExtension.byId"))->isVisible());
        owner.sent.clear();
        go(s(u"   "));
        QCOMPARE(idError->text(), s(u"Please enter an extension ID."));
        QVERIFY(idError->isVisible());
        QVERIFY(listingReads(owner).isEmpty());
        // An id of nothing.
        go(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QTRY_COMPARE(idError->text(), s(u"Extension not found."));
        QVERIFY(idError->isVisible());
        shoot(modal, s(u"install_dialog_by_id"));
        // Nor does a text that is no id at all, rather than a type error.
        owner.sent.clear();
        go(s(u"dice-bot"));
        QCOMPARE(idError->text(), s(u"Extension not found."));
        QVERIFY(listingReads(owner).isEmpty());
        // An unlisted extension is found by its id, blanks around it ignored.
        go(s(u"  ") + hidden + s(u" "));
        QTRY_COMPARE(dialog->step(), InstallStep::Review);
        QCOMPARE(dialog->chosen()->name, s(u"Backstage"));
        QCOMPARE(dialog->chosen()->upvotes + dialog->chosen()->downvotes, 0);
        // The stored "read_messages" is shown here in readable form.
        QCOMPARE(permissionLines(dialog, s(u"installExtension.permission")), QStringList { s(u"Read Messages") });
        QCOMPARE(dialog->findChild<QLabel *>(s(u"extension.botUnder"))->text(),
            s(u"\"Stagehand\" will join your server as a bot member."));
        owner.click(s(u"installExtension.install"));
        QTRY_VERIFY(!owner.find(s(u"installExtension")));
        QCOMPARE(installationsOf(owner, guild.serverId, hidden).size(), 1);
        // The section reloads once the dialog has gone.
        QTRY_COMPARE(section->tiles().size(), 2);

        // An extension gone between the lookup and the install: the reason
        // in red under the review, which stays.
        const QString vanishing = insertExtension(s(u"Vanishing"));
        owner.click(s(u"extensions.install"));
        dialog = dialogOf(owner.waitForModal(s(u"installExtension")));
        owner.click(s(u"installExtension.byId"));
        go(vanishing);
        QTRY_COMPARE(dialog->step(), InstallStep::Review);
        // Deleted only after the review is up: the dialog still holds the listing, so the failure
        // comes from the install and not from the lookup.
        runTask(admin().from(s(u"extensions")).remove().eq(s(u"id"), vanishing).execute());
        owner.click(s(u"installExtension.install"));
        QLabel *installError = nullptr;
        // The label is found only once there is an error to show, so the wait is for the widget
        // itself.
        QTRY_VERIFY((installError = owner.find<QLabel>(s(u"installExtension.installError"))));
        QCOMPARE(installError->text(), s(u"The item you're looking for no longer exists."));
        QCOMPARE(dialog->step(), InstallStep::Review);
        owner.click(s(u"installExtension.cancel"));
        QTRY_VERIFY(!owner.find(s(u"installExtension")));

        // The disabled installation, installed again: one row, enabled.
        owner.click(s(u"extensions.install"));
        modal = owner.waitForModal(s(u"installExtension"));
        dialog = dialogOf(modal);
        owner.click(s(u"installExtension.byId"));
        go(dormant);
        QTRY_COMPARE(dialog->step(), InstallStep::Review);
        owner.click(s(u"installExtension.install"));
        QTRY_VERIFY(!owner.find(s(u"installExtension")));
        const QJsonArray rows = installationsOf(owner, guild.serverId, dormant);
        // Installing over an existing row must update it: still one row, now with "enabled" true.
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first()[s(u"enabled")].toBool());
        // The list reloads after the install: wait for the enabled row, not just for two tiles.
        QTRY_VERIFY(section->tiles().size() == 2
            && std::all_of(section->tiles().cbegin(), section->tiles().cend(),
                [](ExtensionTile *tile) { return tile->model().enabled; }));
        // The failed install was shown in the dialog, so it must not have been reported here as
        // well.
        QVERIFY(owner.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Each write goes straight to the REST interface with the member's token,
// as any program holding it could.
void TestExtensionsBackend::writesWithoutTheRightAreRefused()
{
    try {
        SettingsUser owner(s(u"ora"));
        SettingsUser member(s(u"mo"));
        const RankedServer guild(owner, member);
        const QString kept = insertExtension(s(u"Kept"));
        const QString other = insertExtension(s(u"Other"));
        const QString installation = install(guild.serverId, kept);
        auto &api = member.session->client();
        auto update = [&](bool enabled) {
            auto query = api.from(s(u"server_extensions"));
            // Selecting "id" makes the write return the rows it touched, so the size is the number
            // of rows changed. An update that matches no permitted row gives 0 and not necessarily
            // an error.
            query.update(object({ { s(u"enabled"), enabled } })).eq(s(u"id"), installation).select(s(u"id"));
            return runTask(query.execute()).size();
        };
        auto remove = [&] {
            auto query = api.from(s(u"server_extensions"));
            query.remove().eq(s(u"id"), installation).select(s(u"id"));
            return runTask(query.execute()).size();
        };
        auto upsert = [&](const QString &extensionId) {
            supabase::UpsertOptions options;
            // Names the pair that decides between insert and update, so one helper covers a first
            // install and an install over an existing row.
            options.onConflict = { s(u"server_id"), s(u"extension_id") };
            auto query = api.from(s(u"server_extensions"));
            query
                .upsert(object({ { s(u"server_id"), guild.serverId }, { s(u"extension_id"), extensionId },
                            { s(u"enabled"), true } }),
                    options)
                .select(s(u"id"));
            return runTask(query.execute()).size();
        };
        // The row starts enabled, so "enable" would change nothing and must be refused all the
        // same. These lambdas return nothing, so the row counts are lost here; the rows themselves
        // are checked afterwards.
        const QList<RefusedWrite> refused {
            { "disable", [&] { update(false); } },
            { "enable", [&] { update(true); } },
            { "uninstall", [&] { remove(); } },
            { "install", [&] { upsert(other); } },
            { "install again over the row", [&] { upsert(kept); } },
        };
        const QString accepted = firstAccepted(refused);
        // On failure the message names the write that got through.
        QVERIFY2(accepted.isEmpty(), qPrintable(accepted));
        // Read with the owner's session, so a row the member merely cannot see would not pass for
        // a deleted one.
        QCOMPARE(installationsOf(owner, guild.serverId, kept).size(), 1);
        QVERIFY(installationsOf(owner, guild.serverId, kept).first()[s(u"enabled")].toBool());
        QVERIFY(installationsOf(owner, guild.serverId, other).isEmpty());

        // Given Manage Extensions through a role, the same member may.
        auto &roles = owner.session->roles().roleServiceProvider.get();
        runTask(roles.updateRole(guild.r1, std::nullopt, services::ColorUpdate::keep(),
            models::Permissions::grant(models::Permissions::newRole, models::Permission::ManageExtensions)));
        runTask(roles.assignRole(guild.memberId, guild.r1));
        // The same helpers now change one row each, which shows that the refusals came from the
        // missing right and not from malformed requests. The removal goes last because the update
        // needs the row it deletes.
        QCOMPARE(update(false), 1);
        QCOMPARE(upsert(other), 1);
        QCOMPARE(remove(), 1);
        QVERIFY(installationsOf(owner, guild.serverId, kept).isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
