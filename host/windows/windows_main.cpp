#include "host_application.h"
#include "host_window.h"
#include "module_loader.h"
#include "windows/native_messages.h"
#include "windows/windows_plugins.h"

#include "core/errors.h"
#include "win32/console.h"
#include "win32/host_names.h"
#include "win32/single_instance.h"
#include "win32/system_theme.h"
#include "win32/wide_text.h"

#include <QLibraryInfo>
#include <QStyle>

#include <objbase.h>

#include <cstdio>

using namespace quenli;

namespace {

/// The names of this host: the mutex and show request of every Windows
/// build, and the class Qt registers for a top-level window, so that a
/// second start finds the window that bears the application's title.
win32::HostNames windowsHostNames()
{
    win32::HostNames names = win32::DefaultHostNames();
    names.windowClass = QStringLiteral("Qt%1%2%3%4QWindowIcon")
                            .arg(QT_VERSION_MAJOR)
                            .arg(QT_VERSION_MINOR)
                            .arg(QT_VERSION_PATCH)
                            .arg(QLibraryInfo::isDebugBuild() ? QStringLiteral("d") : QString())
                            .toStdWString();
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    // Decided before anything else: a second start only asks the first to
    // show its window and ends, touching neither console nor COM.
    const win32::HostNames names = windowsHostNames();
    win32::InstanceMutex mutex(names);
    if (mutex.AnotherInstanceRuns()) {
        win32::SignalRunningInstance(names);
        return 0;
    }
    win32::SetUpConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    QStringList launchArgs;
    for (const std::string &argument : win32::CollectLaunchArguments())
        launchArgs.append(QString::fromStdString(argument));

    // Text goes through DirectWrite, which draws colour emoji fonts at the
    // size asked for; GDI's engine read freed memory in font fallback under
    // Wine, and FreeType's drew bitmap emoji at their own, far larger, size.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");

    int code = 1;
    {
        host::HostApplication app(argc, argv);
        // The module's themes colour every control through the palette, which
        // Windows' native style leaves out for some (line edits, buttons).
        app.setStyle(QStringLiteral("fusion"));
        host::ModuleLoader module(QCoreApplication::applicationDirPath());
        if (!module.load()) {
            std::fprintf(stderr, "quenli_app: %s\n", qPrintable(module.errorString()));
            CoUninitialize();
            return 1;
        }

        host::HostWindow window;
        host::windows::WindowsPlugins plugins(window, launchArgs);
        host::windows::NativeMessages messages(win32::RegisterShowRequest(names),
            { [&window] { window.answerShowRequest(); },
                [&window, &plugins] {
                    win32::ApplySystemTheme(reinterpret_cast<HWND>(window.winId()));
                    plugins.systemTheme().refresh();
                } });
        app.installNativeEventFilter(&messages);
        win32::ApplySystemTheme(reinterpret_cast<HWND>(window.winId()));

        platform::PlatformServices services;
        plugins.registerInto(services);
        platform::HostContext context;
        context.services = &services;
        context.launchArgs = launchArgs;
        app.setUnhandledHandler(&context.unhandled);

        int started = 1;
        try {
            started = module.entry()(&context);
        } catch (...) {
            std::fprintf(stderr, "quenli_app: %s\n", qPrintable(core::describeException(std::current_exception())));
        }
        if (started != 0) {
            std::fprintf(stderr, "quenli_app: the module failed to start\n");
            CoUninitialize();
            return 1;
        }
        code = app.exec();
        app.setUnhandledHandler(nullptr);
        if (context.shutdown)
            context.shutdown();
        app.removeNativeEventFilter(&messages);
    }
    CoUninitialize();
    return code;
}
