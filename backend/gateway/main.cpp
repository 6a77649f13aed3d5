#include "core/logging.h"
#include "gateway/config.h"
#include "gateway/epoll_event_dispatcher.h"
#include "gateway/gateway.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QTextStream>

#include <csignal>

int main(int argc, char **argv)
{
    // Qt's own event dispatcher on the other threads: the GLib one does more
    // work on each wake-up for every socket and timer it watches. The main
    // thread, which watches every real-time client, waits in epoll.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication::setEventDispatcher(new quenli::gateway::EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    quenli::core::installStdoutLogHandler();
    // A line for every request costs a REST read a sixth of its time;
    // QT_LOGGING_RULES turns them back on.
    QLoggingCategory::setFilterRules(QStringLiteral("quenli.gateway.*.debug=false"));

    QString error;
    const auto config
        = quenli::gateway::Config::parse(app.arguments().mid(1), QProcessEnvironment::systemEnvironment(), &error);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!config) {
        err << "quenli_gateway: " << error << Qt::endl;
        return 2;
    }
    quenli::gateway::Gateway gateway(*config);
    if (!gateway.start(&error)) {
        err << "quenli_gateway: " << error << Qt::endl;
        return 1;
    }
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    out << "quenli_gateway listening on " << gateway.url().toString() << Qt::endl;
    return app.exec();
}
