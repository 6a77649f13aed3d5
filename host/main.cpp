/*
 * Runs the host process from start to exit. The instance lock comes first; then the module is
 * loaded, the window, the show-request server and the plug-ins are built, and the module's entry
 * receives a context that carries the services and launch arguments. The event loop runs only if
 * that entry returns 0, and the module's shutdown callback runs after the loop while window and
 * services still exist.
 */
#include "host_application.h"
#include "host_plugins.h"
#include "host_window.h"
#include "launch_arguments.h"
#include "module_loader.h"
#include "show_request_server.h"
#include "single_instance.h"

#include "core/errors.h"

#include <cstdio>

using namespace quenli;

int main(int argc, char **argv)
{
    // Decided before any display is opened: a second start only asks the
    // first to show itself and ends.
    host::SingleInstance instance;
    if (!instance.acquire()) {
        instance.sendShowRequest();
        return 0;
    }
    const QStringList launchArgs = host::collectLaunchArguments(argc, argv);

    host::HostApplication app(argc, argv);

    host::ModuleLoader module(QCoreApplication::applicationDirPath());
    if (!module.load()) {
        std::fprintf(stderr, "quenli_app: %s\n", qPrintable(module.errorString()));
        return 1;
    }

    host::HostWindow window;
    host::ShowRequestServer showRequests(instance.showRequestPath(), [&window] { window.answerShowRequest(); });
    host::HostPlugins plugins(window, launchArgs);
    platform::PlatformServices services;
    plugins.registerInto(services);

    platform::HostContext context;
    context.services = &services;
    context.launchArgs = launchArgs;
    app.setUnhandledHandler(&context.unhandled);

    // Stays 1 when the entry throws, so an exception ends in the same failure exit as a non-zero
    // return.
    int started = 1;
    try {
        started = module.entry()(&context);
    } catch (...) {
        std::fprintf(stderr, "quenli_app: %s\n", qPrintable(core::describeException(std::current_exception())));
    }
    if (started != 0) {
        std::fprintf(stderr, "quenli_app: the module failed to start\n");
        return 1;
    }
    const int code = app.exec();
    // The handler is a member of context, which is destroyed before app.
    app.setUnhandledHandler(nullptr);
    if (context.shutdown)
        context.shutdown();
    return code;
}
