/*
 * Checks how an extension's JSON becomes panel controls, text, colours and event bodies, without
 * building a widget. JSON text is parsed and passed to panelControlsFor() or panelContentFor(),
 * and describe() flattens each control to one line, so that a whole panel compares as a list of
 * strings. The last test is of another sort: it sets a PanelStateNotifier between a fake realtime
 * server and a REST reply that is held back, to fix which of the two sources wins.
 */
#include "tst_panel_description.h"

#include "core/error_zone.h"
#include "flows/panel_events.h"
#include "providers/panel_state_notifier.h"
#include "state/verbs.h"
#include "supabase/realtime_client.h"
#include "supabase_fixture.h"
#include "support/fake_realtime_server.h"
#include "ui/panels/panel_description.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using ui::panels::PanelControl;
using ui::panels::PanelControlKind;

namespace {

// Text that is not a JSON array gives an empty array and no error, so a typo in a literal shows up
// as missing controls.
QJsonArray widgetsOf(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

/// One line per control: kind, then the fields that kind shows.
QString describe(const PanelControl &c)
{
    // Absent values print as a bare dash and present ones in quotes, which keeps a missing label
    // apart from an empty one.
    const auto opt = [](const std::optional<QString> &v) { return v ? u'"' + *v + u'"' : QStringLiteral("-"); };
    switch (c.kind) {
    case PanelControlKind::Text:
        return QStringLiteral("text \"%1\" %2%3").arg(c.text, c.size, c.muted ? QStringLiteral(" muted") : QString());
    case PanelControlKind::Section:
        return QStringLiteral("section \"%1\"").arg(c.text);
    case PanelControlKind::Divider:
        return QStringLiteral("divider");
    case PanelControlKind::Badge:
        return QStringLiteral("badge \"%1\" %2").arg(c.text, c.color);
    case PanelControlKind::Progress:
        return QStringLiteral("progress %1 %2").arg(c.value).arg(opt(c.label));
    case PanelControlKind::Image:
        return QStringLiteral("image %1 %2").arg(c.text).arg(c.height);
    case PanelControlKind::Button:
        return QStringLiteral("button %1 \"%2\" %3").arg(c.id, c.text, c.style);
    case PanelControlKind::Input:
        return QStringLiteral("input %1 %2 %3%4")
            .arg(c.id, opt(c.label), opt(c.placeholder), c.multiline ? QStringLiteral(" multiline") : QString());
    case PanelControlKind::Select: {
        QStringList options;
        for (const auto &o : c.options)
            options.append(o.value + u'=' + o.label);
        return QStringLiteral("select %1 %2 [%3]").arg(c.id, opt(c.label), options.join(u','));
    }
    case PanelControlKind::Slider:
        // Numbers go through the default 'g' format of arg(), which is why 100.0 reads as 100 and
        // -1e12 as -1e+12 in the expected lines.
        return QStringLiteral("slider %1 %2 %3..%4 at %5").arg(c.id, opt(c.label)).arg(c.min).arg(c.max).arg(c.value);
    case PanelControlKind::ListItem:
        return QStringLiteral("item \"%1\" %2 %3 %4").arg(c.text, opt(c.label), opt(c.icon), opt(c.actionId));
    }
    // Reached only by a kind without a case above; it would show up as an empty line in the
    // comparison.
    return {};
}

} // namespace

void TestPanelDescription::controls_data()
{
    QTest::addColumn<QByteArray>("widgets");
    QTest::addColumn<QStringList>("expected");
    // Of eight entries one survives. Non-objects, a missing type, a type that is not a string and
    // unknown names are dropped without stopping the rest, and "Text" fails because the match is
    // case-sensitive.
    QTest::newRow("skipped entries") << QByteArray(R"([3, "x", null, {}, {"type": 7}, {"type": "Text"},
            {"type": "marquee"}, {"type": "text", "content": "hi"}])")
                                     << QStringList { u"text \"hi\" md"_qs };
    // Nine bare entries still give nine controls. The double spaces in the expected lines are
    // empty ids, not typing slips.
    QTest::newRow("defaults") << QByteArray(R"([{"type": "text"}, {"type": "section"}, {"type": "divider"},
            {"type": "badge"}, {"type": "progress"}, {"type": "button"}, {"type": "input"}, {"type": "select"},
            {"type": "slider"}])")
                              << QStringList { u"text \"\" md"_qs, u"section \"\""_qs, u"divider"_qs,
                                     u"badge \"\" gray"_qs, u"progress 0 -"_qs, u"button  \"\" primary"_qs,
                                     u"input  - -"_qs, u"select  - []"_qs, u"slider  - 0..100 at 0"_qs };
    // Numbers are clamped to 0..1, so 1.5 gives 1 and -1 gives 0. The string "0.5" is not
    // converted: it counts as absent and gives 0.
    QTest::newRow("progress is a clamped fraction")
        << QByteArray(R"([{"type": "progress", "value": 1.5, "label": "Up"}, {"type": "progress", "value": -1},
            {"type": "progress", "value": "0.5"}, {"type": "progress", "value": 0.25}])")
        << QStringList { u"progress 1 \"Up\""_qs, u"progress 0 -"_qs, u"progress 0 -"_qs, u"progress 0.25 -"_qs };
    // Six entries give three lines, because a missing, empty or non-string address drops the
    // image. Height falls back to 120 when absent and is otherwise held within bounds: 1e9 becomes
    // 2000 and -4 becomes 1.
    QTest::newRow("images need an address; heights are bounded")
        << QByteArray(R"([{"type": "image"}, {"type": "image", "url": ""}, {"type": "image", "url": 5},
            {"type": "image", "url": "https://x/a.png"}, {"type": "image", "url": "https://x/b.png", "height": 1e9},
            {"type": "image", "url": "https://x/c.png", "height": -4}])")
        << QStringList { u"image https://x/a.png 120"_qs, u"image https://x/b.png 2000"_qs,
               u"image https://x/c.png 1"_qs };
    // The fallback is per field and not per control: the button loses its numeric id and its array
    // label but keeps the valid style "danger".
    QTest::newRow("wrong kinds read as absent")
        << QByteArray(R"([{"type": "text", "content": 12, "muted": "yes", "size": 3},
            {"type": "button", "id": 4, "label": ["a"], "style": "danger"},
            {"type": "input", "id": "q", "multiline": 1, "label": {"x": 1}}])")
        << QStringList { u"text \"\" md"_qs, u"button  \"\" danger"_qs, u"input q - -"_qs };
    // The bare string "b" is dropped, while objects are kept even without a usable value. Four
    // entries therefore give three options, two of them with an empty value.
    QTest::newRow("select options") << QByteArray(R"([{"type": "select", "id": "s", "label": "Pick",
            "options": [{"value": "a", "label": "A"}, "b", {"label": "No value"}, {"value": 1, "label": "N"}]}])")
                                    << QStringList { u"select s \"Pick\" [a=A,=No value,=N]"_qs };
    // A value above the range is kept (150 of 100) and a reversed range passes through, so drawing
    // code has to cope with both. Without a value the slider starts at its minimum, after that
    // minimum has been bounded: -1e300 becomes -1e12 for both.
    QTest::newRow("sliders") << QByteArray(R"([{"type": "slider", "id": "v", "label": "Volume", "value": 150},
            {"type": "slider", "id": "w", "min": 10, "max": 5}, {"type": "slider", "id": "h", "min": -1e300}])")
                             << QStringList { u"slider v \"Volume\" 0..100 at 150"_qs, u"slider w - 10..5 at 10"_qs,
                                    u"slider h - -1e+12..100 at -1e+12"_qs };
    // A list has no control of its own; each object in it becomes one. The action id is kept only
    // when the action has both id and label, so "go" survives while "x" and the action holding
    // just a label read as absent.
    QTest::newRow("list items, one control each")
        << QByteArray(R"([{"type": "list", "items": [{"title": "One", "subtitle": "first", "icon": "star",
            "action": {"id": "go", "label": "Go"}}, 4, {"title": "Two", "action": {"id": "x"}},
            {"action": {"label": "L"}}]}, {"type": "list", "items": "none"}])")
        << QStringList { u"item \"One\" \"first\" \"star\" \"go\""_qs, u"item \"Two\" - - -"_qs,
               u"item \"\" - - -"_qs };
}

void TestPanelDescription::controls()
{
    // Comparing the whole list at once also checks the order and the number of controls.
    QFETCH(QByteArray, widgets);
    QFETCH(QStringList, expected);
    QStringList described;
    for (const PanelControl &control : ui::panels::panelControlsFor(QJsonDocument::fromJson(widgets).array()))
        described.append(describe(control));
    QCOMPARE(described, expected);
}

void TestPanelDescription::contentKinds()
{
    using ui::panels::PanelContent;
    // No state at all is Empty. An object counts as Controls once "widgets" is an array, and its
    // other keys are then ignored.
    QCOMPARE(ui::panels::panelContentFor(std::nullopt).kind, PanelContent::Kind::Empty);
    const auto listed = ui::panels::panelContentFor(
        QJsonObject { { u"widgets"_qs, widgetsOf(R"([{"type":"divider"}])") }, { u"title"_qs, u"ignored"_qs } });
    QCOMPARE(listed.kind, PanelContent::Kind::Controls);
    QCOMPARE(listed.controls.size(), 1);
    // Here "widgets" is a string, so the whole object is shown as text. Keys come out sorted
    // because QJsonObject keeps them so; top-level strings lose their quotes, while nested values
    // stay compact JSON.
    const auto text = ui::panels::panelContentFor(QJsonDocument::fromJson(
        R"({"b": [1, "x"], "a": "<b>hi</b>", "c": {"d": null}, "e": true, "f": 2.5, "widgets": "nope"})")
                                                      .object());
    QCOMPARE(text.kind, PanelContent::Kind::TextForm);
    QCOMPARE(text.textForm, u"{a: <b>hi</b>, b: [1,\"x\"], c: {\"d\":null}, e: true, f: 2.5, widgets: nope}"_qs);
}

void TestPanelDescription::sliderValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    // Halves round away from zero, so -2.5 gives -3, and -0.4 must give "0" without a minus sign.
    // Cells need the column's exact type, hence 150.0 and not 150.
    QTest::newRow("half up") << 2.5 << u"3"_qs;
    QTest::newRow("half away from zero") << -2.5 << u"-3"_qs;
    QTest::newRow("below a half") << 2.49 << u"2"_qs;
    QTest::newRow("small negative is zero") << -0.4 << u"0"_qs;
    QTest::newRow("unclamped") << 150.0 << u"150"_qs;
}

void TestPanelDescription::sliderValues()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(ui::panels::panelSliderValueText(value), shown);
}

void TestPanelDescription::badgeColors()
{
    // Names match in lower case only: "Green" gets the same fallback grey as "gray".
    QCOMPARE(ui::panels::panelBadgeColor(u"green"_qs), 0xFF57F287u);
    QCOMPARE(ui::panels::panelBadgeColor(u"red"_qs), 0xFFED4245u);
    QCOMPARE(ui::panels::panelBadgeColor(u"blue"_qs), 0xFF5865F2u);
    QCOMPARE(ui::panels::panelBadgeColor(u"yellow"_qs), 0xFFFEE75Cu);
    QCOMPARE(ui::panels::panelBadgeColor(u"Green"_qs), 0xFF99AAB5u);
    QCOMPARE(ui::panels::panelBadgeColor(u"gray"_qs), 0xFF99AAB5u);
}

void TestPanelDescription::eventBodies_data()
{
    // The enum travels through the table as an int and is cast back in eventBodies().
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");
    // The event under test carries the value "x", but a button body leaves it out. The other two
    // kinds include it, and the key for the id changes with the kind.
    QTest::newRow("button") << int(flows::PanelEvent::Kind::ButtonClick)
                            << QByteArray(R"({"event": "panel.button_click", "server_id": "s1", "extension_id": "e1",
                "data": {"button_id": "b", "user_id": "u1", "values": {"q": "hello", "v": 42.5}}})");
    QTest::newRow("select") << int(flows::PanelEvent::Kind::SelectChange)
                            << QByteArray(R"({"event": "panel.select_change", "server_id": "s1", "extension_id": "e1",
                "data": {"select_id": "b", "value": "x", "user_id": "u1", "values": {"q": "hello", "v": 42.5}}})");
    QTest::newRow("input") << int(flows::PanelEvent::Kind::InputSubmit)
                           << QByteArray(R"({"event": "panel.input_submit", "server_id": "s1", "extension_id": "e1",
                "data": {"input_id": "b", "value": "x", "user_id": "u1", "values": {"q": "hello", "v": 42.5}}})");
}

void TestPanelDescription::eventBodies()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    const flows::PanelEvent event { flows::PanelEvent::Kind(kind), u"b"_qs, u"x"_qs,
        QJsonObject { { u"q"_qs, u"hello"_qs }, { u"v"_qs, 42.5 } } };
    // Compared as parsed objects, so key order and spacing in the expected text do not matter.
    QCOMPARE(flows::panelEventBody(event, u"s1"_qs, u"e1"_qs, u"u1"_qs), QJsonDocument::fromJson(expected).object());
}

// Plays out a race: the stored state is requested, a live update arrives first, and only then does
// the older stored reply come in. The late reply must not overwrite the live state.
void TestPanelDescription::broadcastDuringTheLoadWins()
{
    FakeRealtimeServer feed;
    QVERIFY(feed.listen());
    QUrl endpoint = feed.baseUrl();
    endpoint.setScheme(u"ws"_qs);
    endpoint.setPath(u"/realtime/v1"_qs);
    // Declared before the zone because its handler writes to this list by reference.
    QList<std::exception_ptr> errors;
    core::ErrorZone zone([&errors](std::exception_ptr error) { errors.append(error); });
    supabase::RealtimeClient realtime(endpoint, u"anon"_qs, core::Timings {});
    realtime.setErrorZone(&zone);
    ClientFixture rest;
    // Held before the notifier exists, since creating the notifier is what starts the request.
    rest.transport.hold();
    rest.transport.on("GET", u"extension_panel_states"_qs, 200,
        QByteArray(R"([{"state": {"widgets": [{"type": "text", "content": "stored"}]}}])"));

    providers::PanelStateNotifier panel(rest.client, realtime, zone, { u"s1"_qs, u"e1"_qs });
    const QString channel = providers::PanelStateNotifier::channelName({ u"s1"_qs, u"e1"_qs });
    // Both conditions matter: a broadcast sent before the join would miss the notifier, and
    // without a request in flight there would be no race to test.
    QVERIFY(waitUntil([&] { return feed.isJoined(channel) && rest.transport.inFlight() == 1; }));
    const QJsonObject live = QJsonDocument::fromJson(R"({"widgets": [{"type": "text", "content": "live"}]})").object();
    QCOMPARE(feed.pushBroadcast(channel, u"panel_update"_qs, QJsonObject { { u"state"_qs, live } }), 1);
    QVERIFY(waitUntil([&] { return panel.state() == std::optional<QJsonObject>(live); }));
    rest.transport.release();
    QVERIFY(waitUntil([&] { return rest.transport.inFlight() == 0; }));
    // The request can leave the in-flight count before its result has been handled, so pending
    // events get a turn; otherwise the check below could pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(panel.state(), std::optional<QJsonObject>(live));
    QVERIFY(errors.isEmpty());
}
