// A module driven over standard input, for the host's process tests:
//   "title <text>", "hide", "minimize", "state" (answers "state <visible> <minimized>").
// It installs a content widget and prints "ready" once the host has shown the window.
#include "platform/host_contract.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

extern "C" Q_DECL_EXPORT int quenli_module_main(quenli::platform::HostContext *host)
{
    auto *window = host->services->window;
    window->setContent(new QWidget);
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window->window());
    QObject::connect(input, &QSocketNotifier::activated, window->window(), [window, input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        const QList<QByteArray> lines = QByteArray(buffer, static_cast<qsizetype>(n)).split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("title "))
                window->setTitle(QString::fromUtf8(line.mid(6)));
            else if (line == "hide")
                window->hide();
            else if (line == "minimize")
                window->minimize();
            else if (line == "state")
                say("state " + QByteArray::number(window->isVisible()) + ' '
                    + QByteArray::number(window->isMinimized()));
        }
    });
    // The host shows the window one loop pass after the content; report after that.
    QTimer::singleShot(0, window->window(), [] { QTimer::singleShot(0, [] { say("ready"); }); });
    return 0;
}
