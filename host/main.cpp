#include "host_application.h"
#include "host_window.h"
#include "module_loader.h"

#include <cstdio>

using namespace quenli;

int main(int argc, char **argv)
{
    host::HostApplication app(argc, argv);

    host::ModuleLoader module(QCoreApplication::applicationDirPath());
    if (!module.load()) {
        std::fprintf(stderr, "quenli_app: %s\n", qPrintable(module.errorString()));
        return 1;
    }

    host::HostWindow window;
    platform::PlatformServices services;
    services.window = &window;

    platform::HostContext context;
    context.services = &services;
    context.launchArgs = QCoreApplication::arguments().mid(1);
    app.setUnhandledHandler(&context.unhandled);

    if (module.entry()(&context) != 0) {
        std::fprintf(stderr, "quenli_app: the module failed to start\n");
        return 1;
    }
    const int code = app.exec();
    app.setUnhandledHandler(nullptr);
    if (context.shutdown)
        context.shutdown();
    return code;
}
