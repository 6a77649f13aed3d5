// What the painted message list costs for an open channel of 10,000
// synthetic messages (mixed lengths, markup, some images and reactions) in a
// real window: the first frame, frames while scrolling through all of it,
// one row's layout and paint, the memory a held row costs, paging the whole
// channel in and one real-time insert at the end of lists of 1,000, 10,000
// and 50,000 messages.

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/preferences.h"
#include "providers/user_map.h"
#include "ui/messages/message_delegate.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/message_list_view.h"
#include "ui/messages/row_layout.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <ctime>
#include <malloc.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quenli;
using ui::messages::RowMessage;

namespace {

constexpr int kMessages = 10'000;
const QStringList kTexts {
    QStringLiteral("ok"),
    QStringLiteral("sounds good, the build is **green** again, see you all at ten"),
    QStringLiteral("Has anyone looked at https://example.org/issues/1234 yet? @user3 said it was `flaky`"),
    QStringLiteral("# Release notes\n- faster start\n- *smaller* memory use\n- ~~old~~ new icons"),
    QStringLiteral("Long one: Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                   "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation "
                   "ullamco laboris nisi ut aliquip ex ea commodo consequat."),
};

RowMessage message(int n)
{
    RowMessage row;
    row.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    row.authorId = QStringLiteral("user%1").arg((n / 4) % 12);
    row.content = kTexts.at(n % kTexts.size());
    row.createdAt = core::UtcTime::fromMicroseconds(1'767'225'600'000'000 + qint64(n) * 61'000'000);
    if (n % 50 == 0)
        row.attachments = { { QStringLiteral("messages/c/u/%1-photo.png").arg(n), QStringLiteral("image"),
            QStringLiteral("photo.png"), std::nullopt } };
    return row;
}

std::shared_ptr<providers::UserMap> users()
{
    auto map = std::make_shared<providers::UserMap>();
    for (int i = 0; i < 12; ++i) {
        models::User user;
        user.id = QStringLiteral("user%1").arg(i);
        user.username = QStringLiteral("user%1").arg(i);
        user.displayName = QStringLiteral("User %1").arg(i);
        user.isBot = i == 11;
        map->insert(user.id, user);
    }
    return map;
}

providers::ReactionMap reactions(const QList<RowMessage> &rows)
{
    providers::ReactionMap map;
    for (qsizetype i = 0; i < rows.size(); i += 7) {
        models::MessageReaction reaction;
        reaction.id = QStringLiteral("r%1").arg(i);
        reaction.messageId = rows.at(i).id;
        reaction.userId = QStringLiteral("user%1").arg(i % 12);
        reaction.emoji = QStringLiteral("+1");
        map.insert(reaction.messageId, { reaction });
    }
    return map;
}

QList<RowMessage> channel(int length = kMessages)
{
    QList<RowMessage> rows;
    rows.reserve(length);
    for (int n = 0; n < length; ++n)
        rows.append(message(n));
    return rows;
}

/// The pixels painted into a widget, frame after frame.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget *widget) { widget->installEventFilter(this); }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return QObject::eventFilter(watched, event);
    }
};

// This thread's CPU time: on a loaded machine it leaves out the time other processes had.
double threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

/// A list in a 1200 × 800 window, as the dashboard shows it.
struct Screen {
    explicit Screen(ui::messages::MessageListActions actions = {})
        : preferences(dir.filePath(QStringLiteral("p.json")))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
        , view(theme, std::move(actions))
    {
        model = new ui::messages::MessageListModel({});
        model->setParent(&view);
        model->setUsers(users());
        view.setMessageModel(model);
        view.resize(900, 800);
    }

    void frame()
    {
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    ui::messages::MessageListView view;
    ui::messages::MessageListModel *model = nullptr;
};

void FirstFrame10000(benchmark::State &state)
{
    const QList<RowMessage> rows = channel();
    const auto reacted = reactions(rows);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        state.ResumeTiming();
        screen->model->resetRows(rows);
        screen->model->setReactions(reacted);
        screen->view.show();
        screen->view.scrollToNewest();
        screen->frame();
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
}

void ScrollThroughEverything(benchmark::State &state)
{
    const QList<RowMessage> rows = channel();
    Screen screen;
    screen.model->resetRows(rows);
    screen.model->setReactions(reactions(rows));
    screen.view.show();
    screen.view.scrollToNewest();
    screen.frame();
    QScrollBar *bar = screen.view.verticalScrollBar();
    QList<double> frames;
    QList<double> cpuFrames;
    for (auto _ : state) {
        frames.clear();
        cpuFrames.clear();
        // From the newest to the oldest, a wheel step of 120 px per frame.
        for (int value = bar->maximum(); value > 0; value -= 120) {
            QElapsedTimer timer;
            timer.start();
            const double cpu = threadCpuNs();
            bar->setValue(value);
            screen.frame();
            frames.append(double(timer.nsecsElapsed()) / 1e6);
            cpuFrames.append((threadCpuNs() - cpu) / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpuFrames.begin(), cpuFrames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["frame_median_ms"] = frames.value(frames.size() / 2);
    state.counters["frame_p99_ms"] = frames.value(frames.size() * 99 / 100);
    state.counters["frame_worst_ms"] = frames.isEmpty() ? 0 : frames.last();
    // The same frames in this thread's CPU time, which leaves out other processes' turns.
    state.counters["frame_cpu_median_ms"] = cpuFrames.value(cpuFrames.size() / 2);
    state.counters["frame_cpu_p99_ms"] = cpuFrames.value(cpuFrames.size() * 99 / 100);
    state.counters["frame_cpu_worst_ms"] = cpuFrames.isEmpty() ? 0 : cpuFrames.last();
}

void RowLayoutAndPaint(benchmark::State &state)
{
    const QList<RowMessage> rows = channel().mid(0, 200);
    QImage target(900, 400, QImage::Format_ARGB32_Premultiplied);
    double layoutNs = 0;
    double layoutCpuNs = 0;
    // A row's first paint draws it; the second draws it into the picture
    // kept of it; later ones copy that.
    double firstNs = 0;
    double firstCpuNs = 0;
    double againNs = 0;
    double againCpuNs = 0;
    double keptNs = 0;
    double keptCpuNs = 0;
    qint64 count = 0;
    // The first list's first paints also learn every glyph; the client has
    // learnt them once its first list has drawn (the lists share them while
    // one is alive, as this one stands for the other conversation view).
    double unlearntNs = 0;
    double unlearntCpuNs = 0;
    qint64 unlearntCount = 0;
    Screen other;
    bool learnt = false;
    for (auto _ : state) {
        // A list of its own each time, so that every first paint draws.
        Screen screen;
        screen.model->resetRows(rows);
        screen.view.show();
        auto *delegate = screen.view.messageDelegate();
        for (int row = 0; row < rows.size(); ++row) {
            const QModelIndex index = screen.model->index(row);
            QElapsedTimer timer;
            timer.start();
            double cpu = threadCpuNs();
            const auto layout = ui::messages::layoutRow(
                screen.model->rowModel(row), {}, 880, { screen.view.font(), screen.theme.current() });
            layoutNs += double(timer.nsecsElapsed());
            layoutCpuNs += threadCpuNs() - cpu;
            benchmark::DoNotOptimize(layout.height);
            delegate->layoutFor(index);
            QPainter painter(&target);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 880, layout.height);
            timer.restart();
            cpu = threadCpuNs();
            delegate->paint(&painter, option, index);
            (learnt ? firstNs : unlearntNs) += double(timer.nsecsElapsed());
            (learnt ? firstCpuNs : unlearntCpuNs) += threadCpuNs() - cpu;
            if (!learnt)
                ++unlearntCount;
            timer.restart();
            cpu = threadCpuNs();
            delegate->paint(&painter, option, index);
            againNs += double(timer.nsecsElapsed());
            againCpuNs += threadCpuNs() - cpu;
            timer.restart();
            cpu = threadCpuNs();
            delegate->paint(&painter, option, index);
            keptNs += double(timer.nsecsElapsed());
            keptCpuNs += threadCpuNs() - cpu;
            ++count;
        }
        learnt = true;
    }
    // What the delegate keeps of a row's layout.
    Screen screen;
    screen.model->resetRows(rows);
    std::vector<ui::messages::RowLayout> held;
    held.reserve(rows.size());
    const std::size_t before = heapInUse();
    for (int row = 0; row < rows.size(); ++row)
        held.push_back(ui::messages::layoutRow(
            screen.model->rowModel(row), {}, 880, { screen.view.font(), screen.theme.current() }));
    state.counters["heap_bytes_per_cached_layout"] = double(heapInUse() - before) / double(rows.size());
    state.counters["layout_us"] = layoutNs / double(count) / 1000;
    state.counters["layout_cpu_us"] = layoutCpuNs / double(count) / 1000;
    state.counters["paint_first_us"] = firstNs / double(count - unlearntCount) / 1000;
    state.counters["paint_first_cpu_us"] = firstCpuNs / double(count - unlearntCount) / 1000;
    state.counters["paint_first_unlearnt_us"] = unlearntNs / double(unlearntCount) / 1000;
    state.counters["paint_first_unlearnt_cpu_us"] = unlearntCpuNs / double(unlearntCount) / 1000;
    state.counters["paint_again_us"] = againNs / double(count) / 1000;
    state.counters["paint_again_cpu_us"] = againCpuNs / double(count) / 1000;
    state.counters["paint_kept_us"] = keptNs / double(count) / 1000;
    state.counters["paint_kept_cpu_us"] = keptCpuNs / double(count) / 1000;
}

void HeldRowMemory(benchmark::State &state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<RowMessage> rows = channel();
        auto screen = std::make_unique<Screen>();
        screen->view.show();
        // The window's backing store is the window's, not the rows'.
        screen->frame();
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        screen->model->resetRows(rows);
        screen->view.scrollToNewest();
        screen->frame();
        state.PauseTiming();
        bytes = heapInUse() - before;
        screen.reset();
        state.ResumeTiming();
    }
    // The rows' own strings are shared with the holder's messages; this is what the list adds.
    state.counters["heap_bytes_per_row"] = double(bytes) / kMessages;
}

void InsertAtTheEnd(benchmark::State &state)
{
    const int length = int(state.range(0));
    const QList<RowMessage> rows = channel(length);
    Screen screen;
    screen.model->resetRows(rows);
    screen.view.show();
    screen.view.scrollToNewest();
    screen.frame();
    QCoreApplication::processEvents();
    PaintedArea painted(screen.view.viewport());
    int n = length;
    for (auto _ : state) {
        screen.model->appendRows({ message(n++) });
        // The re-layout and the frame that shows it: the list scrolls up by
        // the new row and paints what that uncovers.
        QCoreApplication::processEvents();
    }
    if (screen.view.distanceFromBottom() != 0)
        state.SkipWithError("the list did not follow the new messages");
    state.counters["painted_px_per_insert"] = double(painted.pixels) / double(state.iterations());
}

void PagingInAChannel(benchmark::State &state)
{
    constexpr int kPage = 50;
    const QList<RowMessage> rows = channel();
    double firstPagesNs = 0;
    double lastPagesNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The list asks for each page itself, as the user's wheel at the top makes it.
        int asked = 0;
        ui::messages::MessageListModel *model = nullptr;
        ui::messages::MessageListActions actions;
        actions.canLoadMore = [&model] { return model && !model->isLoadingMore(); };
        actions.loadMore = [&asked, &model] {
            ++asked;
            model->setLoadingMore(true);
        };
        Screen screen(std::move(actions));
        model = screen.model;
        screen.model->resetRows(rows.mid(rows.size() - kPage));
        screen.view.show();
        screen.frame();
        const QPointF middle = QRectF(screen.view.viewport()->rect()).center();
        state.ResumeTiming();
        // The wheel turned towards older messages: near the top the list asks
        // for the next page, which lands above the row being read, laid out
        // and painted before the wheel turns on.
        for (qsizetype end = rows.size() - kPage; end > 0; end -= kPage) {
            // Notches until the list asks, each painted as the user would see it.
            const int before = asked;
            for (int notch = 0; notch < 1000 && asked == before; ++notch) {
                QWheelEvent wheel(middle, screen.view.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(screen.view.viewport(), &wheel);
                QCoreApplication::processEvents();
            }
            if (asked == before) {
                state.SkipWithError("the list asked for no page at its top");
                return;
            }
            // From the ask to the page shown: what paging costs, apart from scrolling there.
            QElapsedTimer timer;
            timer.start();
            screen.model->prependRows(rows.mid(end - kPage, kPage));
            screen.model->setLoadingMore(false);
            QCoreApplication::processEvents();
            const double ns = double(timer.nsecsElapsed());
            if (end > rows.size() - 11 * kPage)
                firstPagesNs += ns;
            if (end <= 10 * kPage)
                lastPagesNs += ns;
        }
        if (screen.model->messageCount() != kMessages)
            state.SkipWithError("the pages did not all land");
    }
    // Flat when a page costs its own length, not the list's.
    state.counters["first_10_pages_us_per_page"] = firstPagesNs / 10 / 1000 / double(state.iterations());
    state.counters["last_10_pages_us_per_page"] = lastPagesNs / 10 / 1000 / double(state.iterations());
}

} // namespace

BENCHMARK(FirstFrame10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScrollThroughEverything)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RowLayoutAndPaint)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(HeldRowMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(PagingInAChannel)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(InsertAtTheEnd)->Unit(benchmark::kMicrosecond)->Iterations(200)->Arg(1'000)->Arg(kMessages)->Arg(50'000);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    quenli::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
