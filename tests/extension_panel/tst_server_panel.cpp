/*
 * Checks a server's side panel in three layers: the rail model made from the installed extensions,
 * the tab choice kept in the preferences, and the widgets that display the model. The extensions
 * are made in memory by extension(), and railOf() turns a rail into strings that can be compared
 * in one go. The choice travels as an optional extension id, where an empty one stands for the
 * member list. Clicks come out through an action, and the test hands the result back as a new
 * model.
 */
#include "tst_server_panel.h"

#include "core/error_zone.h"
#include "core/preferences.h"
#include "flows/server_panel_tabs.h"
#include "support/themed.h"
#include "ui/panels/extension_panel_view.h"
#include "ui/panels/member_list.h"
#include "ui/panels/panel_renderer.h"
#include "ui/panels/server_panel.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using models::ServerExtension;

namespace {

// Puts the extension's own fields in a nested object inside the installation row. The two ids
// differ on purpose of the lookup: "poll" is installed as "install-poll", so a comparison with
// extensionId notices if they are mixed up.
ServerExtension extension(const QString &id, const QStringList &permissions, const QString &name = {})
{
    QJsonObject nested { { u"id"_qs, id }, { u"permissions"_qs, QJsonArray::fromStringList(permissions) } };
    // The key is left out rather than sent empty. Such an extension still gets a rail entry,
    // labelled "Extension".
    if (!name.isEmpty())
        nested.insert(u"name"_qs, name);
    return ServerExtension::fromJson(QJsonObject { { u"id"_qs, u"install-"_qs + id }, { u"extension_id"_qs, id },
        { u"enabled"_qs, true }, { u"extensions"_qs, nested } });
}

// A star marks the selected entry, so one comparison covers order, labels and selection.
QStringList railOf(const ui::panels::ServerPanelModel &model)
{
    QStringList entries;
    for (const auto &entry : model.rail)
        entries.append(entry.label + (entry.selected ? u"*"_qs : QString()));
    return entries;
}

} // namespace

void TestServerPanel::railListsPanelExtensions()
{
    const QList<ServerExtension> installed { extension(u"poll"_qs, { u"add_panel"_qs }, u"Polls"_qs),
        extension(u"bot"_qs, { u"send_messages"_qs }, u"Bot"_qs), extension(u"anon"_qs, { u"add_panel"_qs }) };
    // The add_panel permission decides: bot drops out, while poll and anon stay in their order,
    // which leaves 2 of 3.
    const QList<ServerExtension> panels = flows::panelExtensionsOf(installed);
    QCOMPARE(panels.size(), 2);
    QCOMPARE(railOf(ui::panels::serverPanelFor(panels, std::nullopt)),
        (QStringList { u"Members*"_qs, u"Polls"_qs, u"Extension"_qs }));
    const auto chosen = ui::panels::serverPanelFor(panels, u"anon"_qs);
    QCOMPARE(railOf(chosen), (QStringList { u"Members"_qs, u"Polls"_qs, u"Extension*"_qs }));
    QCOMPARE(chosen.shown->extensionId, u"anon"_qs);
    // Without panel extensions: the member list alone, whatever was chosen.
    const auto none = ui::panels::serverPanelFor(flows::panelExtensionsOf({ installed[1] }), u"poll"_qs);
    QVERIFY(none.rail.isEmpty());
    QVERIFY(!none.shown);
}

void TestServerPanel::storedChoiceWaitsForTheExtensionList()
{
    QTemporaryDir dir;
    core::Preferences preferences(dir.filePath(u"p.json"_qs));
    preferences.setString(u"quenli-panel-tab:s1"_qs, u"poll"_qs);
    preferences.setString(u"quenli-panel-tab:s2"_qs, u"gone"_qs);
    const QList<ServerExtension> panels { extension(u"poll"_qs, { u"add_panel"_qs }),
        extension(u"dice"_qs, { u"add_panel"_qs }) };
    flows::ServerPanelTabs tabs(preferences);

    tabs.setServer(u"s1"_qs);
    tabs.setExtensions(std::nullopt); // still loading: the stored choice waits
    QVERIFY(!tabs.chosen());
    // With a real list the stored id can be matched; poll is in it, so it becomes the choice.
    tabs.setExtensions(panels);
    QCOMPARE(tabs.chosen(), std::optional<QString>(u"poll"_qs));

    // Disabled elsewhere: the member list, and the key stays.
    tabs.setExtensions(QList<ServerExtension> { panels[1] });
    QVERIFY(!tabs.chosen());
    QCOMPARE(preferences.getString(u"quenli-panel-tab:s1"_qs), std::optional<QString>(u"poll"_qs));

    // Choosing writes the current server's key, here replacing poll with dice; choosing nothing
    // removes the key instead of storing an empty text.
    tabs.choose(u"dice"_qs);
    QCOMPARE(preferences.getString(u"quenli-panel-tab:s1"_qs), std::optional<QString>(u"dice"_qs));
    tabs.choose(std::nullopt);
    QVERIFY(!preferences.contains(u"quenli-panel-tab:s1"_qs));

    // A stored choice that matches nothing gives the member list and stays stored.
    tabs.setServer(u"s2"_qs);
    tabs.setExtensions(panels);
    QVERIFY(!tabs.chosen());
    QCOMPARE(preferences.getString(u"quenli-panel-tab:s2"_qs), std::optional<QString>(u"gone"_qs));
    tabs.setServer(std::nullopt);
    tabs.choose(u"poll"_qs); // no server: nothing stored
    // The key of s1 was removed above and that of s2 stays, so one is left. A choice stored
    // without a server would make it two.
    QCOMPARE(preferences.keys().size(), 1);
}

void TestServerPanel::railChoosesAndPanelsSwitch()
{
    Themed themed;
    core::ErrorZone zone([](std::exception_ptr) {});
    // The two layers keep three cases apart: no click reported (outer empty), the member list
    // asked for (inner empty), and an extension asked for (inner id).
    std::optional<std::optional<QString>> chosen;
    ui::panels::ServerPanelActions actions;
    actions.choose = [&chosen](const std::optional<QString> &id) { chosen = id; };
    auto *view = new ui::panels::ExtensionPanelView(themed.theme, zone, nullptr, {});
    // Declared after chosen, so the panel is destroyed before the variable its action writes to.
    ui::panels::ServerPanel panel(themed.theme, nullptr, new ui::panels::MemberList(themed.theme), view, actions);
    panel.resize(280, 500);
    panel.show();
    auto *pages = panel.findChild<QStackedWidget *>();
    QVERIFY(panel.railButtons().isEmpty());
    QCOMPARE(pages->currentWidget(), panel.members());

    const QList<ServerExtension> panels { extension(u"poll"_qs, { u"add_panel"_qs }, u"Polls"_qs),
        extension(u"dice"_qs, { u"add_panel"_qs }, u"Dice"_qs) };
    panel.setModel(ui::panels::serverPanelFor(panels, std::nullopt));
    // The member list takes a button too: index 0 is Members, 1 is Polls and 2 is Dice.
    QCOMPARE(panel.railButtons().size(), 3);
    QCOMPARE(panel.railButtons()[1]->toolTip(), u"Polls"_qs);
    QTest::mouseClick(qobject_cast<QAbstractButton *>(panel.railButtons()[2]), Qt::LeftButton);
    QCOMPARE(chosen, std::optional<std::optional<QString>>(u"dice"_qs));

    // The click only reported an id; this model carries the choice back into the panel, as the
    // panel's owner would.
    panel.setModel(ui::panels::serverPanelFor(panels, u"dice"_qs));
    QCOMPARE(pages->currentWidget(), view);
    QCOMPARE(view->extensionId(), u"dice"_qs);
    view->setContent(ui::panels::panelContentFor(QJsonObject {
        { u"widgets"_qs, QJsonArray { QJsonObject { { u"type"_qs, u"input"_qs }, { u"id"_qs, u"q"_qs } } } } }));
    auto *field = view->renderer()->controlWidgets().at(0)->findChild<QLineEdit *>();
    // Leaves one value in the view, so that the switch back to the members has something to clear.
    QTest::keyClicks(field, u"typed"_qs);
    QCOMPARE(view->values().size(), 1);
    QTest::mouseClick(qobject_cast<QAbstractButton *>(panel.railButtons()[0]), Qt::LeftButton);
    // chosen still held dice from the first click, so an outer value with an empty inner one
    // proves that the second click was reported.
    QVERIFY(chosen && !*chosen); // the member list
    panel.setModel(ui::panels::serverPanelFor(panels, std::nullopt));
    QCOMPARE(pages->currentWidget(), panel.members());
    QVERIFY(view->values().isEmpty());
    // The last panel extension gone: no rail.
    panel.setModel(ui::panels::serverPanelFor({}, std::nullopt));
    QVERIFY(panel.railButtons().isEmpty());
}
