/*
 * Checks how OverlayLayer opens modals over a page, stacks them and hands back their answers. Each
 * test builds a LayerPage, a shown 800 by 600 window with a layer on it. Where an answer matters,
 * awaitAnswer leaves ask() running and has its result put into a shared LayerAnswer, so the test
 * can send keys and clicks meanwhile and then use waitUntil to see the modal end.
 */
#include "tst_overlay_layer.h"

#include "support/coro_test.h"
#include "support/window_input.h"
#include "ui/kit/overlay_layer.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace quenli;
using namespace quenli::testing;
using ui::kit::ModalOptions;
using ui::kit::OverlayLayer;

namespace {

/// What a modal answered, once it has ended; shared with the awaiting task,
/// which may resume after the test's page is gone.
using LayerAnswer = std::shared_ptr<std::optional<std::optional<int>>>;

// Starts a coroutine that stores the task's result and returns without waiting for it. The outer
// optional stays empty while the modal is open; once it has ended, the inner one holds the value,
// or nothing if it closed without one. Task and answer are passed as parameters, not captured,
// because parameters live in the coroutine's frame while the lambda is gone after this statement.
// QCoro lets the coroutine run on after its Task object is dropped.
LayerAnswer awaitAnswer(QCoro::Task<std::optional<int>> task)
{
    auto answer = std::make_shared<std::optional<std::optional<int>>>();
    [[maybe_unused]] auto running = [](QCoro::Task<std::optional<int>> task, LayerAnswer out) -> QCoro::Task<> {
        *out = co_await std::move(task);
    }(std::move(task), answer);
    return answer;
}

// The box ignores the page size it is offered, so a test knows exactly which points lie beside the
// content. The name ends up as the modal's objectName.
ModalOptions boxAt(const QRect &box, const char *name)
{
    ModalOptions options;
    options.name = QString::fromLatin1(name);
    options.place = [box](QSize) { return box; };
    return options;
}

struct LayerPage {
    LayerPage()
    {
        widget->resize(800, 600);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    }
    // Must stay the first member: layer and input are initialised from it, and members are
    // initialised in the order they are declared.
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    OverlayLayer *layer = new OverlayLayer(widget.get());
    WindowInput input { widget.get() };
};

} // namespace

void TestOverlayLayer::escapeEndsTheTopModalFirst()
{
    LayerPage page;
    auto *first = new QPushButton(QStringLiteral("seven"));
    const LayerAnswer firstAnswer = awaitAnswer(page.layer->ask<int>(first, boxAt({ 100, 100, 300, 200 }, "first")));
    auto *bottom = page.layer->top();
    // bottom was taken before the second modal opened, since top() changes then. It is also the
    // connection's context, so the click handler can't outlive the modal it finishes.
    QObject::connect(first, &QPushButton::clicked, bottom, [bottom] { bottom->finish(7); });
    const LayerAnswer secondAnswer
        = awaitAnswer(page.layer->ask<int>(new QWidget, boxAt({ 150, 150, 200, 100 }, "second")));
    QCOMPARE(page.layer->modals().size(), 2);
    QCOMPARE(page.layer->top()->objectName(), QStringLiteral("second"));

    page.input.key(Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return secondAnswer->has_value(); }));
    QCOMPARE(**secondAnswer, std::optional<int>());
    // The one below is still open and waiting.
    QCOMPARE(page.layer->modals(), QList<ui::kit::Modal *> { bottom });
    QVERIFY(!firstAnswer->has_value());

    page.input.click(first);
    QVERIFY(waitUntil([&] { return firstAnswer->has_value(); }));
    QCOMPARE(**firstAnswer, std::optional<int>(7));
    QVERIFY(page.layer->modals().isEmpty());
}

// In both rows the button under the barrier must get nothing; they differ only in whether the
// modal ends.
void TestOverlayLayer::barrierTakesClicksBesideTheContent_data()
{
    QTest::addColumn<bool>("closeOnBarrierClick");
    QTest::newRow("a click beside closes") << true;
    QTest::newRow("a click beside is only swallowed") << false;
}

void TestOverlayLayer::barrierTakesClicksBesideTheContent()
{
    QFETCH(bool, closeOnBarrierClick);
    LayerPage page;
    auto *under = new QPushButton(QStringLiteral("under"), page.widget.get());
    under->setGeometry(10, 10, 80, 30);
    under->show();
    int pressed = 0;
    QObject::connect(under, &QPushButton::clicked, [&pressed] { ++pressed; });
    ModalOptions options = boxAt({ 200, 200, 200, 100 }, "modal");
    options.closeOnBarrierClick = closeOnBarrierClick;
    const LayerAnswer answer = awaitAnswer(page.layer->ask<int>(new QWidget, std::move(options)));

    const QPoint beside(20, 20);
    // The point (20, 20) is on the button but outside the modal's box, so finding the modal there
    // shows that it covers the page beyond its content.
    QWidget *hit = page.widget->childAt(beside);
    QCOMPARE(hit, page.layer->top());
    page.input.click(WindowInput::at(page.widget.get(), beside));
    QCOMPARE(pressed, 0);
    if (closeOnBarrierClick)
        QVERIFY(waitUntil([&] { return answer->has_value(); }));
    else
        QVERIFY(page.layer->top()); // closing would have hidden it at once
}

void TestOverlayLayer::pageGoingEndsTheWait()
{
    LayerPage page;
    const LayerAnswer answer = awaitAnswer(page.layer->ask<int>(new QWidget, boxAt({ 0, 0, 10, 10 }, "modal")));
    // Destroys the page with the modal still open, which must end the wait with no value. From
    // here on only the shared answer is read, not page.layer.
    page.widget.reset();
    QVERIFY(waitUntil([&] { return answer->has_value(); }));
    QCOMPARE(**answer, std::optional<int>());
}

// Qt puts a newly made sibling on top, so the panel would hide the card if the layer didn't keep
// it raised. The point (400, 30) lies in the card, which spans x 300 to 499 and y 0 to 59, while
// (100, 300) lies only in the panel.
void TestOverlayLayer::stackingOverLaterWidgets()
{
    LayerPage page;
    auto *card = new QWidget(page.widget.get());
    card->setGeometry(300, 0, 200, 60);
    page.layer->addFloating(card);
    card->show();
    // A panel the page lays out later covers the whole page.
    auto *panel = new QWidget(page.widget.get());
    panel->setGeometry(page.widget->rect());
    panel->show();
    QCOMPARE(page.widget->childAt(QPoint(400, 30)), card);
    QCOMPARE(page.widget->childAt(QPoint(100, 300)), panel);
    // A modal stands over the floating card, its barrier over everything.
    const LayerAnswer answer = awaitAnswer(page.layer->ask<int>(new QWidget, boxAt({ 200, 200, 100, 100 }, "modal")));
    QCOMPARE(page.widget->childAt(QPoint(400, 30)), page.layer->top());
    page.layer->top()->close();
    QVERIFY(waitUntil([&] { return answer->has_value(); }));
    QCOMPARE(page.widget->childAt(QPoint(400, 30)), card);
}

void TestOverlayLayer::contentSitsCentredAtItsFixedWidth()
{
    LayerPage page;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("short")));
    content->setFixedWidth(400);
    // With no place function given, the layer centres the content itself. The geometry is read
    // without turning the event loop, so open() must have laid it out already.
    ui::kit::Modal *modal = page.layer->open(content, ModalOptions { QStringLiteral("fixed"), {} });
    QCOMPARE(content->width(), 400);
    // On a page 800 wide, content of 400 spans x 200 to 599; its centre and the page's both round
    // down to 399.
    QCOMPARE(content->geometry().center().x(), page.widget->rect().center().x());
    modal->close();
}
