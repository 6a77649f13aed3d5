/*
 * Drives real panel widgets with simulated keys and clicks and checks what they show and report.
 * Rig holds a bare PanelRenderer whose callbacks log events and, on a value change, store the
 * value and render again, so typing always runs through a rebuild of the field in use. ViewRig
 * holds the whole ExtensionPanelView, which keeps the values itself and sends events through an
 * action that a test can make fail or decline. Widgets are looked up by their position in the
 * JSON, so reordering a description means changing the indexes too.
 */
#include "tst_panel_renderer.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "support/coro_test.h"
#include "support/themed.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/extension_panel_view.h"
#include "ui/panels/panel_controls.h"
#include "ui/panels/panel_renderer.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using ui::panels::PanelCallbacks;
using ui::panels::PanelRenderer;

namespace {

QList<ui::panels::PanelControl> controlsOf(const char *json)
{
    return ui::panels::panelControlsFor(QJsonDocument::fromJson(json).array());
}

// Object names tell the kinds apart, so this list shows both the order and the kind of the widgets
// built.
QStringList namesOf(const PanelRenderer &renderer)
{
    QStringList names;
    for (const QWidget *w : renderer.controlWidgets())
        names.append(w->objectName());
    return names;
}

/// What the callbacks heard, one line each.
struct Heard {
    QStringList lines;
    // Plays the part of the value store: callbacks write to it and each render reads from it.
    QJsonObject values;

    // Takes the address of the renderer pointer because the callbacks are made before the renderer
    // exists. The lambdas also keep this and the controls pointer, so the Heard object and the
    // list must stay where they are.
    PanelCallbacks callbacks(PanelRenderer **renderer, const QList<ui::panels::PanelControl> *controls)
    {
        PanelCallbacks c;
        c.onButtonTap = [this](const QString &id, const QJsonObject &v) { record(u"button "_qs + id, v); };
        c.onInputSubmit = [this](const QString &id, const QString &text, const QJsonObject &v) {
            record(u"submit "_qs + id + u'=' + text, v);
        };
        c.onSelectChange = [this](const QString &id, const QString &value, const QJsonObject &v) {
            record(u"select "_qs + id + u'=' + value, v);
        };
        // Stores and renders again, as the view does.
        c.onValueChanged = [this, renderer, controls](const QString &id, const QJsonValue &value) {
            // Stored before rendering; the other way round the rebuild would put the old value
            // back into the field being edited.
            values.insert(id, value);
            (*renderer)->render(*controls, values);
        };
        return c;
    }
    void record(const QString &line, const QJsonObject &v)
    {
        // QJsonObject keeps its keys sorted, so the compact text is the same whatever order the
        // values were entered in.
        lines.append(line + u' ' + QString::fromUtf8(QJsonDocument(v).toJson(QJsonDocument::Compact)));
    }
};

// Member order matters: members are destroyed in reverse, so the window goes before themed, and
// the theme outlives the widgets that refer to it. Tests that change the description assign
// controls as well, since the value callback renders from that list.
struct Rig {
    explicit Rig(const char *json)
        : controls(controlsOf(json))
    {
        renderer = new PanelRenderer(themed.theme, nullptr, heard.callbacks(&renderer, &controls), &window);
        window.resize(320, 700);
        renderer->resize(320, 700);
        renderer->render(controls, heard.values);
        window.show();
    }
    // Gives null when the control at that place is not a W; the index itself must be in range.
    template <class W> W *at(int index) const { return dynamic_cast<W *>(renderer->controlWidgets().at(index)); }
    // For controls that wrap their editor, such as an input: finds the first W below the control,
    // never the control itself.
    template <class W> W *inside(int index) const { return renderer->controlWidgets().at(index)->findChild<W *>(); }

    Themed themed;
    QWidget window;
    QList<ui::panels::PanelControl> controls;
    Heard heard;
    PanelRenderer *renderer = nullptr;
};

} // namespace

void TestPanelRenderer::rendersEachKind()
{
    Rig rig(R"([{"type": "text", "content": "<b>Hi</b>", "size": "lg"}, {"type": "section", "label": "Stats"},
        {"type": "divider"}, {"type": "badge", "label": "Live", "color": "red"}, {"type": "progress", "value": 1.5},
        {"type": "image", "url": "file:///etc/passwd", "height": 80}, {"type": "button", "id": "b", "label": "Go"},
        {"type": "button", "id": "d", "label": "Stop", "style": "danger"},
        {"type": "input", "id": "q", "label": "Query", "placeholder": "Type"},
        {"type": "select", "id": "s", "label": "Pick", "options": [{"value": "a", "label": "A"}]},
        {"type": "slider", "id": "v"}, {"type": "list", "items": [{"title": "One", "action": {"id": "x"}}]}])");
    // Twelve entries give twelve widgets here, since the list holds a single item; the indexes
    // used below follow this order.
    QCOMPARE(namesOf(*rig.renderer),
        (QStringList { u"panel.text"_qs, u"panel.section"_qs, u"panel.divider"_qs, u"panel.badge"_qs,
            u"panel.progress"_qs, u"panel.image"_qs, u"panel.button"_qs, u"panel.button"_qs, u"panel.input"_qs,
            u"panel.select"_qs, u"panel.slider"_qs, u"panel.item"_qs }));
    auto *text = rig.at<QLabel>(0);
    // The markup has to appear as typed. With automatic format detection a QLabel would treat this
    // content as rich text.
    QCOMPARE(text->text(), u"<b>Hi</b>"_qs);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QCOMPARE(text->font().pixelSize(), 16);
    QCOMPARE(text->palette().color(QPalette::WindowText), rig.themed.theme.current().extension.accent);
    QCOMPARE(rig.at<QLabel>(1)->text(), u"STATS"_qs);
    // The description asked for 1.5, which is clamped to a full bar before it gets here.
    QCOMPARE(rig.at<ui::panels::PanelProgress>(4)->fraction(), 1.0);
    auto *image = rig.at<ui::panels::PanelImage>(5);
    QVERIFY(image->isBroken()); // a file address never loads
    // A broken image still takes up the height its description asked for.
    QCOMPARE(image->height(), 80);
    QCOMPARE(rig.at<ui::panels::PanelButton>(6)->style(), u"primary"_qs);
    QCOMPARE(rig.at<ui::panels::PanelButton>(7)->style(), u"danger"_qs);
    QCOMPARE(rig.inside<QLineEdit>(8)->placeholderText(), u"Type"_qs);
    auto *select = rig.at<QComboBox>(9);
    // Index -1 means that nothing is chosen, which lets the placeholder show instead of the first
    // option.
    QCOMPARE(select->currentIndex(), -1);
    QCOMPARE(select->placeholderText(), u"Pick"_qs);
    // A list action without a label shows no button.
    QVERIFY(!rig.inside<QPushButton>(11)->isVisibleTo(rig.renderer));
}

void TestPanelRenderer::typingMidTextKeepsTheCaret()
{
    Rig rig(R"([{"type": "input", "id": "q"}, {"type": "input", "id": "m", "multiline": true}])");
    auto *field = rig.inside<QLineEdit>(0);
    field->setFocus();
    // Each key press stores the value and renders again. The caret is then put between "hel" and
    // "o", and typing l must give "hello" with the caret at 4. A render that simply set the text
    // again would throw it to the end, at 5.
    QTest::keyClicks(field, u"helo"_qs);
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_L);
    QCOMPARE(field->text(), u"hello"_qs);
    QCOMPARE(field->cursorPosition(), 4);
    QCOMPARE(rig.heard.values.value(u"q"_qs).toString(), u"hello"_qs);
    // The same pointer shows that the field was kept and not replaced by a new one with equal
    // text.
    QCOMPARE(rig.inside<QLineEdit>(0), field);

    // Multi-line: Enter breaks the line and sends nothing.
    auto *multi = rig.inside<QPlainTextEdit>(1);
    multi->setFocus();
    QTest::keyClicks(multi, u"ab"_qs);
    QTest::keyClick(multi, Qt::Key_Return);
    QTest::keyClicks(multi, u"c"_qs);
    QCOMPARE(rig.heard.values.value(u"m"_qs).toString(), u"ab\nc"_qs);
    // Covers both fields: typing only stores values, and an event goes out on submit.
    QVERIFY(rig.heard.lines.isEmpty());
}

void TestPanelRenderer::reusesWidgetsThatKeepTheirPlace()
{
    Rig rig(R"([{"type": "text", "content": "a"}, {"type": "input", "id": "q"}, {"type": "button", "id": "b"}])");
    const QList<QWidget *> before = rig.renderer->controlWidgets();
    // Replaces the stored list too and not just the argument to render(), so that a later value
    // callback would not bring the old description back.
    rig.controls = controlsOf(R"([{"type": "text", "content": "changed"}, {"type": "input", "id": "q"},
        {"type": "button", "id": "other"}, {"type": "divider"}])");
    rig.renderer->render(rig.controls, rig.heard.values);
    const QList<QWidget *> after = rig.renderer->controlWidgets();
    QCOMPARE(after.size(), 4);
    // A control of the same kind in the same place keeps its widget and takes over the new
    // content; for an input the unchanged id counts as well. This is what preserves focus and
    // caret across updates.
    QCOMPARE(after[0], before[0]);
    QCOMPARE(rig.at<QLabel>(0)->text(), u"changed"_qs);
    QCOMPARE(after[1], before[1]);
    QVERIFY(after[2] != before[2]); // another button id is another control
    // Shrinking from four controls to one must drop the surplus widgets from the list.
    rig.controls = controlsOf(R"([{"type": "text"}])");
    rig.renderer->render(rig.controls, rig.heard.values);
    QCOMPARE(rig.renderer->controlWidgets().size(), 1);
}

void TestPanelRenderer::eventsCarryTheValues()
{
    Rig rig(R"([{"type": "input", "id": "q"}, {"type": "select", "id": "s",
        "options": [{"value": "a", "label": "A"}, {"value": "b", "label": "B"}]}, {"type": "button", "id": "go"},
        {"type": "list", "items": [{"title": "Row", "action": {"id": "act", "label": "Do"}}]}])");
    auto *field = rig.inside<QLineEdit>(0);
    field->setFocus();
    QTest::keyClicks(field, u"hi"_qs);
    QTest::keyClick(field, Qt::Key_Return);
    auto *select = rig.at<QComboBox>(1);
    // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by the
    // user, so the test emits it by hand.
    select->setCurrentIndex(1);
    emit select->activated(1);
    QCOMPARE(select->currentIndex(), 1); // the stored value shows after the rebuild
    QTest::mouseClick(rig.at<QAbstractButton>(2), Qt::LeftButton);
    QTest::mouseClick(rig.inside<QPushButton>(3), Qt::LeftButton);
    // The select line already contains "s":"b", so the new value is stored before its event is
    // sent. A list item's action arrives through the same callback as a button, here with the id
    // "act".
    QCOMPARE(rig.heard.lines,
        (QStringList { uR"(submit q=hi {"q":"hi"})"_qs, uR"(select s=b {"q":"hi","s":"b"})"_qs,
            uR"(button go {"q":"hi","s":"b"})"_qs, uR"(button act {"q":"hi","s":"b"})"_qs }));
}

void TestPanelRenderer::slidersShowAndStoreTheirValue()
{
    Rig rig(R"([{"type": "slider", "id": "v", "label": "Volume", "value": 150},
        {"type": "slider", "id": "w", "min": 10, "max": 5}, {"type": "slider", "id": "x"}])");
    auto *loud = rig.renderer->controlWidgets().at(0);
    // The label shows the described value, 150, even though the bar can only go to the end of its
    // range.
    QCOMPARE(loud->findChild<QLabel *>(u"panel.slider.value"_qs)->text(), u"150"_qs);
    auto *bar = loud->findChild<QSlider *>();
    QCOMPARE(bar->value(), bar->maximum()); // the thumb at 100
    // The bar counts in its own steps and not in the slider's units: step 250 has to be stored as
    // 25.0, ten steps to the unit for this range.
    bar->setValue(250); // a quarter of 0 … 100
    QCOMPARE(rig.heard.values.value(u"v"_qs).toDouble(), 25.0);
    QCOMPARE(loud->findChild<QLabel *>(u"panel.slider.value"_qs)->text(), u"25"_qs);
    QVERIFY(rig.heard.lines.isEmpty()); // sliders send nothing
    // With min 10 and max 5 there is no range to move in, so the slider is shown but disabled.
    QVERIFY(!rig.renderer->controlWidgets().at(1)->findChild<QSlider *>()->isEnabled());
    // This slider has no label, and its row is hidden. isVisibleTo() asks about the widget
    // relative to the renderer, so the result does not depend on the window being on screen.
    QVERIFY(
        !rig.renderer->controlWidgets().at(2)->findChild<QWidget *>(u"panel.slider.row"_qs)->isVisibleTo(rig.renderer));
}

namespace {

// Hosts the whole view with a recording action behind it. errors is declared before zone because
// the zone's handler appends to it, and the failing and signedOut switches are read at each send,
// so a test may set them after construction.
struct ViewRig {
    ViewRig()
        : zone([this](std::exception_ptr error) { errors.append(error); })
    {
        window.resize(320, 600);
        snacks = new ui::kit::SnackBarHost(&window, themed.theme);
        snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
        ui::panels::ExtensionPanelActions actions;
        // The event is recorded before the outcome is chosen, so sent counts failed and declined
        // attempts too. False means that nothing was sent for want of a signed-in user, while an
        // exception is a real failure. A QCoro task starts at once and this body never awaits, so
        // sent has already grown when the call returns.
        actions.sendEvent = [this](flows::PanelEvent event) -> QCoro::Task<bool> {
            sent.append(event);
            if (signedOut)
                co_return false;
            if (failing)
                throw core::PlainError(u"Edge Function returned a non-2xx status code"_qs);
            co_return true;
        };
        view = new ui::panels::ExtensionPanelView(themed.theme, zone, nullptr, std::move(actions), &window);
        view->resize(320, 600);
        window.show();
    }
    QStackedWidget *pages() const { return view->findChild<QStackedWidget *>(); }

    Themed themed;
    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    QWidget window;
    ui::kit::SnackBarHost *snacks;
    ui::panels::ExtensionPanelView *view;
    QList<flows::PanelEvent> sent;
    bool failing = false;
    bool signedOut = false;
};

// Wrapped in an optional because that is what panelContentFor() takes. Broken JSON gives an empty
// object here and not nullopt, so it would not select the empty page.
std::optional<QJsonObject> description(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

void TestPanelRenderer::viewShowsEachContentKind()
{
    ViewRig rig;
    rig.view->setContent(ui::panels::panelContentFor(std::nullopt));
    QCOMPARE(rig.pages()->currentWidget()->objectName(), u"extensionPanel.empty"_qs);
    QVERIFY(rig.pages()->currentWidget()->findChild<QLabel *>()->text() == u"No content yet"_qs);
    // Without a "widgets" array the object is shown in its text form, here {status: ok}. That page
    // is itself a QLabel, whereas the empty page only contains one.
    rig.view->setContent(ui::panels::panelContentFor(description(R"({"status": "ok"})")));
    QCOMPARE(rig.pages()->currentWidget()->objectName(), u"extensionPanel.text"_qs);
    QCOMPARE(qobject_cast<QLabel *>(rig.pages()->currentWidget())->text(), u"{status: ok}"_qs);
    rig.view->setContent(ui::panels::panelContentFor(description(R"({"widgets": [{"type": "divider"}]})")));
    QCOMPARE(rig.pages()->currentWidget()->objectName(), u"extensionPanel.controls"_qs);
    QCOMPARE(rig.view->renderer()->controlWidgets().size(), 1);
}

// An empty snack text means that no message may appear. Only a button whose send throws gets one:
// being signed out is no failure to report, and a failing select stays quiet.
void TestPanelRenderer::failuresAreReportedOnlyForButtons_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("signedOut");
    QTest::addColumn<QString>("snack");
    QTest::newRow("button fails") << true << true << false << u"Failed to send action"_qs;
    QTest::newRow("button sent") << true << false << false << QString();
    QTest::newRow("signed out") << true << false << true << QString();
    QTest::newRow("select fails") << false << true << false << QString();
}

void TestPanelRenderer::failuresAreReportedOnlyForButtons()
{
    QFETCH(bool, button);
    QFETCH(bool, failing);
    QFETCH(bool, signedOut);
    QFETCH(QString, snack);
    ViewRig rig;
    rig.failing = failing;
    rig.signedOut = signedOut;
    rig.view->setExtension(u"e1"_qs);
    rig.view->setContent(ui::panels::panelContentFor(description(R"({"widgets": [{"type": "button", "id": "b"},
        {"type": "select", "id": "s", "options": [{"value": "a", "label": "A"}]}]})")));
    const QList<QWidget *> controls = rig.view->renderer()->controlWidgets();
    if (button) {
        QTest::mouseClick(qobject_cast<QAbstractButton *>(controls[0]), Qt::LeftButton);
    } else {
        auto *select = qobject_cast<QComboBox *>(controls[1]);
        select->setCurrentIndex(0);
        emit select->activated(0);
    }
    // Checked before the events are processed: the click or choice itself must call the action,
    // exactly once.
    QCOMPARE(rig.sent.size(), 1);
    // Gives work queued after the send a chance to finish, so that an unwanted message would be
    // seen as well.
    QCoreApplication::processEvents();
    QCOMPARE(rig.snacks->currentText(), snack);
    // The view has to deal with the failure itself, also for the select, where nothing is shown;
    // none of it may reach the error zone.
    QVERIFY(rig.errors.isEmpty());
}

// Typed values survive a new description from the same extension but not a switch to another one.
// Otherwise text entered for e1 would go out with the next event of e2.
void TestPanelRenderer::valuesBelongToTheirExtension()
{
    ViewRig rig;
    rig.view->setExtension(u"e1"_qs);
    const auto content
        = ui::panels::panelContentFor(description(R"({"widgets": [{"type": "input", "id": "q"}, {"type": "button",
        "id": "b"}]})"));
    rig.view->setContent(content);
    auto *field = rig.view->renderer()->controlWidgets().at(0)->findChild<QLineEdit *>();
    field->setFocus();
    QTest::keyClicks(field, u"secret for e1"_qs);
    // A new description keeps what was typed.
    rig.view->setContent(ui::panels::panelContentFor(description(R"({"widgets": [{"type": "input", "id": "q"},
        {"type": "button", "id": "b"}, {"type": "divider"}]})")));
    QCOMPARE(rig.view->values().value(u"q"_qs).toString(), u"secret for e1"_qs);
    // No new content is set after the switch, so setExtension() alone has to clear both the stored
    // values and the field on screen.
    rig.view->setExtension(u"e2"_qs);
    QVERIFY(rig.view->values().isEmpty());
    QCOMPARE(rig.view->renderer()->controlWidgets().at(0)->findChild<QLineEdit *>()->text(), QString());
    QTest::mouseClick(qobject_cast<QAbstractButton *>(rig.view->renderer()->controlWidgets().at(1)), Qt::LeftButton);
    QCOMPARE(rig.sent.size(), 1);
    // Checks what actually leaves the view, and not just what values() reports.
    QVERIFY(rig.sent[0].values.isEmpty());
}

void TestPanelRenderer::hostileDescriptionsRender()
{
    // Random nesting of every kind with wrong kinds and extreme numbers: the
    // column renders and renders again without growing beyond its controls.
    ViewRig rig;
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    const QStringList types { u"text"_qs, u"section"_qs, u"divider"_qs, u"badge"_qs, u"progress"_qs, u"image"_qs,
        u"button"_qs, u"input"_qs, u"select"_qs, u"slider"_qs, u"list"_qs, u"x"_qs };
    // None of these is an array holding objects, so a "list" entry built from them adds no
    // controls. The limit of 20 below rests on this: an array of objects added here could make one
    // entry yield several.
    const QJsonArray odd { QJsonValue(), 1e308, -1e308, u"<img src=x>"_qs, true, QJsonArray { 1 }, QJsonObject {} };
    const QStringList keys { u"content"_qs, u"label"_qs, u"value"_qs, u"min"_qs, u"max"_qs, u"height"_qs, u"url"_qs,
        u"options"_qs, u"items"_qs, u"id"_qs, u"multiline"_qs, u"style"_qs };
    // The same view takes all 40 descriptions in turn, so each round also tests reusing or
    // replacing the widgets left by the one before.
    for (int round = 0; round < 40; ++round) {
        QJsonArray widgets;
        for (int i = 0; i < 20; ++i) {
            QJsonObject control { { u"type"_qs, types[random.bounded(types.size())] } };
            for (const QString &key : keys) {
                // Each key is present about half the time, which mixes missing fields with fields
                // of the wrong kind.
                if (random.bounded(2))
                    control.insert(key, odd[random.bounded(odd.size())]);
            }
            widgets.append(control);
        }
        rig.view->setContent(ui::panels::panelContentFor(QJsonObject { { u"widgets"_qs, widgets } }));
        QVERIFY(rig.view->renderer()->controlWidgets().size() <= 20);
        // Direct children only, since controls have inner widgets of their own. Equal counts mean
        // that replaced widgets are gone by the time setContent() returns, and do not pile up
        // under the renderer.
        QCOMPARE(rig.view->renderer()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(),
            rig.view->renderer()->controlWidgets().size());
    }
}
