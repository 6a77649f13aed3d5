#pragma once

// What the host (quenli_app) offers the application module (data/app.so).
// Plain abstract interfaces and listener structs only: no QObject crosses the
// boundary, so either side can be rebuilt alone as long as kAbi matches.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace quenli::platform {

inline constexpr int kAbi = 2;

/// The title the module gives the window once it runs; the host answers a
/// later instance's show request only while the window bears it.
inline constexpr QLatin1String kAppWindowTitle { "Quenli" };
/// The asset folder inside "data" beside the executable.
inline constexpr QLatin1String kAssetDir { "quenli_assets" };

// -- Window manager ---------------------------------------------------------

struct WindowListener {
    virtual ~WindowListener() = default;
    virtual void onFocus() { }
    virtual void onBlur() { }
    virtual void onMaximize() { }
    virtual void onUnmaximize() { }
    virtual void onMinimize() { }
    virtual void onRestore() { }
    /// A close request while closing is prevented.
    virtual void onClose() { }
};

struct WindowManager {
    virtual ~WindowManager() = default;
    virtual QWidget *window() = 0;
    /// Installs the module's root widget; the host shows the window after one loop pass.
    virtual void setContent(QWidget *root) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual QString title() const = 0;
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() const = 0;
    virtual void minimize() = 0;
    virtual void restore() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isFocused() const = 0;
    virtual void setSize(QSize size) = 0;
    virtual QSize size() const = 0;
    virtual void setPosition(QPoint position) = 0;
    virtual void center() = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    /// Ends the process's window (and with it the application) for good.
    virtual void destroy() = 0;
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    virtual void startDragging() = 0;
    virtual void addListener(WindowListener *listener) = 0;
    virtual void removeListener(WindowListener *listener) = 0;
};

// -- Tray -------------------------------------------------------------------

/// One entry of the tray menu. The module gives every entry, separators
/// included, an id; clicks come back by that id.
struct TrayMenuItem {
    int id = 0;
    QString key;
    QString label;
    bool separator = false;
    bool enabled = true;
};

struct TrayListener {
    virtual ~TrayListener() = default;
    virtual void onTrayIconMouseDown() { }
    virtual void onTrayIconRightMouseDown() { }
    virtual void onTrayMenuItemClick(int /*id*/) { }
};

struct TrayService {
    virtual ~TrayService() = default;
    /// False when the desktop has no system tray.
    virtual bool isAvailable() const = 0;
    virtual bool setIcon(const QString &iconPath) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    virtual void setMenu(const QList<TrayMenuItem> &items) = 0;
    virtual void popUpMenu() = 0;
    virtual void destroy() = 0;
    virtual void addListener(TrayListener *listener) = 0;
    virtual void removeListener(TrayListener *listener) = 0;
};

// -- Toasts -----------------------------------------------------------------

struct Toast {
    QString tag;
    QString title;
    QString body;
    QString imagePath;
    QString payload;
    bool silent = false;
};

struct ToastService {
    virtual ~ToastService() = default;
    virtual bool initialize(const QString &appName, const QString &appId, const QString &activatorId) = 0;
    /// Shows or replaces (same tag) a toast.
    virtual void show(const Toast &toast) = 0;
    virtual void remove(const QString &tag) = 0;
    /// Called with the toast's payload when the user clicks it.
    virtual void setClickHandler(std::function<void(const QString &payload)> handler) = 0;
    /// The payload of the toast whose click started this process: once, then
    /// none (also when no click started it).
    virtual std::optional<QString> takeLaunchPayload() = 0;
};

/// The launch argument that tells a process a toast click started it; the
/// toast's payload follows the "=".
inline constexpr QLatin1String kToastLaunchArgument("--toast-activated=");

// -- Connectivity, screens, URLs, files, permissions --------------------------

enum class ConnectionKind { None, Wifi, Ethernet, Mobile, Bluetooth, Vpn, Other };

struct ConnectivityService {
    virtual ~ConnectivityService() = default;
    /// The kinds of connection the machine has now ([None] when offline), or
    /// nothing when the platform cannot tell.
    virtual std::optional<QList<ConnectionKind>> connectionKinds() const = 0;
    /// Called with each new list; equal consecutive lists arrive once.
    /// Returns a token for removeListener.
    virtual int addListener(std::function<void(QList<ConnectionKind>)> listener) = 0;
    virtual void removeListener(int token) = 0;
};

struct ScreenInfo {
    QRect geometry;
    QRect availableGeometry;
    double devicePixelRatio = 1.0;
};

struct ScreenService {
    virtual ~ScreenService() = default;
    virtual QList<ScreenInfo> screens() const = 0;
    virtual ScreenInfo primary() const = 0;
    virtual QPoint cursorPosition() const = 0;
};

struct UrlLauncher {
    virtual ~UrlLauncher() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

struct FileDialogs {
    virtual ~FileDialogs() = default;
    /// Asynchronous: `done` receives the chosen paths, or none when cancelled.
    virtual void openFiles(
        const QString &title, const QStringList &nameFilters, bool multiple, std::function<void(QStringList)> done)
        = 0;
    /// Asynchronous: `done` receives the chosen path, or an empty one when cancelled.
    virtual void saveFile(const QString &title, const QString &suggestedName, const QStringList &nameFilters,
        std::function<void(QString)> done)
        = 0;
};

struct PermissionService {
    virtual ~PermissionService() = default;
    enum class Kind { Microphone, Camera, Notifications };
    virtual bool isGranted(Kind kind) const = 0;
    virtual void request(Kind kind, std::function<void(bool granted)> done) = 0;
};

// -- Start-up, processes, theme, lifecycle ----------------------------------

struct LaunchAtLogin {
    virtual ~LaunchAtLogin() = default;
    virtual void setup(const QString &appName, const QString &appPath, const QStringList &args) = 0;
    virtual bool isEnabled() const = 0;
    virtual bool enable() = 0;
    virtual bool disable() = 0;
};

struct ProcessResult {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    bool started = false;
};

struct ProcessRunner {
    virtual ~ProcessRunner() = default;
    /// Runs a program with its arguments passed directly (no shell).
    virtual void run(const QString &program, const QStringList &arguments, std::function<void(ProcessResult)> done) = 0;
    /// Starts a program and does not wait for it.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

struct SystemThemeProbe {
    virtual ~SystemThemeProbe() = default;
    virtual bool isDark() const = 0;
    virtual int addListener(std::function<void(bool dark)> listener) = 0;
    virtual void removeListener(int token) = 0;
};

enum class Lifecycle { Resumed, Inactive, Hidden, Paused, Detached };

struct LifecycleSource {
    virtual ~LifecycleSource() = default;
    virtual Lifecycle state() const = 0;
    virtual int addListener(std::function<void(Lifecycle)> listener) = 0;
    virtual void removeListener(int token) = 0;
};

struct ProcessControl {
    virtual ~ProcessControl() = default;
    virtual QString executablePath() const = 0;
    /// The folder of the executable, where its resources live.
    virtual QString applicationDir() const = 0;
    virtual QString tempDir() const = 0;
    virtual void exit(int code) = 0;
};

/// Every plug-in the host registers, filled in its fixed order.
struct PlatformServices {
    WindowManager *window = nullptr;
    TrayService *tray = nullptr;
    ToastService *toasts = nullptr;
    ConnectivityService *connectivity = nullptr;
    ScreenService *screens = nullptr;
    UrlLauncher *urls = nullptr;
    FileDialogs *files = nullptr;
    PermissionService *permissions = nullptr;
    LaunchAtLogin *launchAtLogin = nullptr;
    ProcessRunner *processes = nullptr;
    SystemThemeProbe *systemTheme = nullptr;
    LifecycleSource *lifecycle = nullptr;
    ProcessControl *process = nullptr;
};

/// Handed to quenli_module_main. The module fills `unhandled` (where the host
/// forwards exceptions from event handlers) and `shutdown` (run before the
/// window and the application are torn down).
struct HostContext {
    int abi = kAbi;
    PlatformServices *services = nullptr;
    QStringList launchArgs;
    std::function<void(std::exception_ptr)> unhandled;
    std::function<void()> shutdown;
};

} // namespace quenli::platform

extern "C" {
/// The module's entry. Returns 0 when the module started.
using QuenliModuleMain = int (*)(quenli::platform::HostContext *);
}
