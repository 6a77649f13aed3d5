/*
 * Lets a test play both sides of the platform contract. Code under test calls the overridden
 * methods; the test reads the fields and the log they leave behind, sets the answers they will
 * give, and sends events back through helpers such as emitEvent(), click() and change(). The fakes
 * that log share one CallLog, so calls to different services land in a single ordered list, while
 * the others only keep values. FakePlatform owns the log and the fakes and fills the table of
 * pointers to them.
 */
#pragma once

// Recording fakes of every host plug-in. Each call is appended to `calls`
// ("window.setTitle Quenli"); state the module reads back is kept.

#include "platform/host_contract.h"

#include <QList>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <utility>

class QWidget;

namespace quenli::testing {

struct CallLog {
    QStringList calls;
    /// A call starting with this text throws a PlainError after being recorded,
    /// as a failing platform request would.
    QString failOn;
    void record(const QString &call);
    // Compares whole entries, unlike failOn: after setTitle("A"), "window.setTitle A" is found and
    // "window.setTitle" is not.
    bool contains(const QString &call) const { return calls.contains(call); }
};

class FakeWindowManager final : public platform::WindowManager {
public:
    explicit FakeWindowManager(CallLog &log)
        : m_log(log)
    {
    }
    // Defined in the source file, because deleting m_window needs the full QWidget type and this
    // header only declares it.
    ~FakeWindowManager() override;

    QWidget *window() override;
    void setContent(QWidget *root) override;
    void setTitle(const QString &title) override
    {
        // Stored before logging, so title() gives the new text even when failOn makes this call
        // throw.
        m_title = title;
        m_log.record(QStringLiteral("window.setTitle ") + title);
    }
    QString title() const override { return m_title; }
    void setTitleBarHidden(bool hidden) override
    {
        // The bool is formatted as a number: hiding the bar logs "window.setTitleBarHidden 1",
        // showing it ends in 0.
        m_log.record(QStringLiteral("window.setTitleBarHidden %1").arg(hidden));
    }
    bool isFullScreen() const override { return fullScreen; }
    // Sends no event, unlike maximize(); a test that wants listeners to hear of the change calls
    // emitEvent() itself.
    void setFullScreen(bool value) override
    {
        fullScreen = value;
        m_log.record(QStringLiteral("window.setFullScreen %1").arg(value));
    }
    bool isMaximized() const override { return maximized; }
    void maximize() override;
    void unmaximize() override;
    bool isMinimized() const override { return minimized; }
    void minimize() override;
    void restore() override;
    bool isVisible() const override { return visible; }
    bool isFocused() const override { return focused; }
    void setSize(QSize size) override
    {
        m_size = size;
        m_log.record(QStringLiteral("window.setSize %1x%2").arg(size.width()).arg(size.height()));
    }
    QSize size() const override { return m_size; }
    void setPosition(QPoint p) override
    {
        // The position is not kept, so the log is its only trace: the point 10, 20 gives
        // "window.setPosition 10,20".
        m_log.record(QStringLiteral("window.setPosition %1,%2").arg(p.x()).arg(p.y()));
    }
    void center() override { m_log.record(QStringLiteral("window.center")); }
    void setMinimumSize(QSize s) override
    {
        m_log.record(QStringLiteral("window.setMinimumSize %1x%2").arg(s.width()).arg(s.height()));
    }
    void setSkipTaskbar(bool skip) override { m_log.record(QStringLiteral("window.setSkipTaskbar %1").arg(skip)); }
    /// Also shows the stand-in widget, so content inside it gets shown.
    void show() override;
    void hide() override;
    void focus() override
    {
        focused = true;
        m_log.record(QStringLiteral("window.focus"));
    }
    void destroy() override
    {
        destroyed = true;
        m_log.record(QStringLiteral("window.destroy"));
    }
    void setPreventClose(bool prevent) override
    {
        preventClose = prevent;
        m_log.record(QStringLiteral("window.setPreventClose %1").arg(prevent));
    }
    bool isPreventClose() const override { return preventClose; }
    void startDragging() override { m_log.record(QStringLiteral("window.startDragging")); }
    // Duplicates are kept: a listener added twice hears each event twice, and a single
    // removeListener() takes out both entries.
    void addListener(platform::WindowListener *listener) override { listeners.append(listener); }
    void removeListener(platform::WindowListener *listener) override { listeners.removeAll(listener); }

    /// Delivers an event to every listener, as the real window would.
    template <class F> void emitEvent(F call)
    {
        // The copy lets a listener add or remove listeners during the round. One added now first
        // hears the next event; one removed now is still called if its turn was to come, so it
        // must live until the round ends.
        const auto copy = listeners;
        for (auto *l : copy)
            call(l);
    }

    // These are public so that a test can set the starting state. No method here turns `focused`
    // off again, so a test that needs the focus lost assigns it.
    bool fullScreen = false, maximized = false, minimized = false, visible = false, focused = false;
    bool destroyed = false, preventClose = false;
    QList<platform::WindowListener *> listeners;
    QWidget *content = nullptr;

private:
    CallLog &m_log;
    QString m_title = QStringLiteral("quenli_app");
    QSize m_size { 1280, 720 };
    std::unique_ptr<QWidget> m_window;
};

class FakeTray final : public platform::TrayService {
public:
    explicit FakeTray(CallLog &log)
        : m_log(log)
    {
    }
    bool isAvailable() const override { return available; }
    bool setIcon(const QString &path) override
    {
        // Logged even when the tray is unavailable; only the return value tells the caller.
        m_log.record(QStringLiteral("tray.setIcon ") + path);
        return available;
    }
    void setToolTip(const QString &tip) override { m_log.record(QStringLiteral("tray.setToolTip ") + tip); }
    void setMenu(const QList<platform::TrayMenuItem> &items) override;
    void popUpMenu() override { m_log.record(QStringLiteral("tray.popUpMenu")); }
    void destroy() override { m_log.record(QStringLiteral("tray.destroy")); }
    void addListener(platform::TrayListener *l) override { listeners.append(l); }
    void removeListener(platform::TrayListener *l) override { listeners.removeAll(l); }

    // What the desktop would report.
    void pressLeft();
    void pressRight();
    void clickItem(int id);
    /// The id of the current menu entry with `key`, or -1.
    int idOf(const QString &key) const;

    bool available = true;
    // Replaced whole by setMenu(), so idOf() searches the newest items only.
    QList<platform::TrayMenuItem> menu;
    QList<platform::TrayListener *> listeners;

private:
    CallLog &m_log;
};

class FakeToasts final : public platform::ToastService {
public:
    explicit FakeToasts(CallLog &log)
        : m_log(log)
    {
    }
    // Only the application name is logged; the other two arguments are ignored.
    bool initialize(const QString &appName, const QString &, const QString &) override
    {
        m_log.record(QStringLiteral("toasts.initialize ") + appName);
        return available;
    }
    void show(const platform::Toast &toast) override
    {
        // Kept whole, since the log holds only the tag. remove() leaves this list alone, so it is
        // a history of toasts and not what is still on screen.
        shown.append(toast);
        m_log.record(QStringLiteral("toasts.show ") + toast.tag);
    }
    void remove(const QString &tag) override { m_log.record(QStringLiteral("toasts.remove ") + tag); }
    void setClickHandler(std::function<void(const QString &)> handler) override { clickHandler = std::move(handler); }
    // Hands the payload out once: the exchange leaves nothing behind, so a second call returns no
    // value.
    std::optional<QString> takeLaunchPayload() override { return std::exchange(launchPayload, std::nullopt); }
    void click(const QString &payload)
    {
        // A click before a handler is set is dropped, not saved for later; calling an empty
        // function would throw.
        if (clickHandler)
            clickHandler(payload);
    }

    QList<platform::Toast> shown;
    std::function<void(const QString &)> clickHandler;
    /// The click that started the process, as the host read it from its arguments.
    std::optional<QString> launchPayload;
    /// False: no notification server answers (no session bus).
    bool available = true;

private:
    CallLog &m_log;
};

/// Listener lists shared by the fakes that broadcast one value.
template <class T> struct FakeListeners {
    // Tokens start at 1 and are not reused after a removal: add, remove and add again gives 1 and
    // then 2. An old token therefore cannot remove a newer listener.
    int add(std::function<void(T)> listener)
    {
        items.append({ ++next, std::move(listener) });
        return next;
    }
    void remove(int token)
    {
        // An unknown token matches nothing and leaves the list as it was.
        items.removeIf([token](const auto &item) { return item.first == token; });
    }
    void emitValue(T value)
    {
        // Copying the functions too keeps the running one alive when it removes itself.
        const auto copy = items;
        for (const auto &item : copy)
            item.second(value);
    }
    QList<std::pair<int, std::function<void(T)>>> items;
    int next = 0;
};

class FakeConnectivity final : public platform::ConnectivityService {
public:
    using Kinds = QList<platform::ConnectionKind>;
    std::optional<Kinds> connectionKinds() const override { return current; }
    int addListener(std::function<void(Kinds)> l) override { return listeners.add(std::move(l)); }
    void removeListener(int token) override { listeners.remove(token); }
    void change(const Kinds &kinds)
    {
        // Stored before the listeners run, so one that asks connectionKinds() gets the new value.
        // They are told even when the kinds are the same as before. To go to the unknown state a
        // test assigns `current` directly, which notifies nobody.
        current = kinds;
        listeners.emitValue(kinds);
    }
    /// Nothing means the platform cannot tell.
    std::optional<Kinds> current = Kinds { platform::ConnectionKind::Wifi };
    FakeListeners<Kinds> listeners;
};

class FakeScreens final : public platform::ScreenService {
public:
    QList<platform::ScreenInfo> screens() const override
    {
        // The primary screen comes first, so the list is never empty, and primary() agrees with
        // its first entry.
        return QList<platform::ScreenInfo> { primaryScreen } + others;
    }
    platform::ScreenInfo primary() const override { return primaryScreen; }
    QPoint cursorPosition() const override { return cursor; }
    platform::ScreenInfo primaryScreen { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0 };
    QList<platform::ScreenInfo> others;
    QPoint cursor;
};

class FakeUrlLauncher final : public platform::UrlLauncher {
public:
    explicit FakeUrlLauncher(CallLog &log)
        : m_log(log)
    {
    }
    // Opens nothing and reports success. The log has the readable form from toString(); `opened`
    // keeps the URL itself for exact comparison.
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        m_log.record(QStringLiteral("urls.open ") + url.toString());
        return true;
    }
    QList<QUrl> opened;

private:
    CallLog &m_log;
};

class FakeFileDialogs final : public platform::FileDialogs {
public:
    void openFiles(const QString &, const QStringList &, bool, std::function<void(QStringList)> done) override
    {
        // Answers before openFiles() returns, unlike saveFile(), so the caller's state must be
        // ready before it asks.
        done(nextOpen);
    }
    /// Answers with `nextSave` on the next turn, as a real dialog would.
    void saveFile(const QString &title, const QString &suggestedName, const QStringList &nameFilters,
        std::function<void(QString)> done) override
    {
        saved.append({ title, suggestedName, nameFilters });
        // The path is copied now, so changing nextSave after the call does not alter this answer.
        // The timer needs a running event loop and is tied to no object, so whatever `done` refers
        // to must still exist on that turn.
        QTimer::singleShot(0, [done = std::move(done), path = nextSave] { done(path); });
    }
    struct SaveAsked {
        QString title;
        QString suggestedName;
        QStringList nameFilters;
    };
    QStringList nextOpen;
    QString nextSave;
    QList<SaveAsked> saved;
};

// One flag answers for every kind of permission, and request() calls back before it returns
// without changing the flag.
class FakePermissions final : public platform::PermissionService {
public:
    bool isGranted(Kind) const override { return granted; }
    void request(Kind, std::function<void(bool)> done) override { done(granted); }
    bool granted = true;
};

class FakeLaunchAtLogin final : public platform::LaunchAtLogin {
public:
    explicit FakeLaunchAtLogin(CallLog &log)
        : m_log(log)
    {
    }
    // The argument list is neither kept nor logged, and `enabled` stays as it is.
    void setup(const QString &name, const QString &path, const QStringList &) override
    {
        m_log.record(QStringLiteral("launchAtLogin.setup %1 %2").arg(name, path));
    }
    bool isEnabled() const override { return enabled; }
    bool enable() override
    {
        // Set before logging, so a call made to fail through failOn still leaves the flag changed.
        enabled = true;
        m_log.record(QStringLiteral("launchAtLogin.enable"));
        return true;
    }
    bool disable() override
    {
        enabled = false;
        m_log.record(QStringLiteral("launchAtLogin.disable"));
        return true;
    }
    bool enabled = false;

private:
    CallLog &m_log;
};

class FakeProcessRunner final : public platform::ProcessRunner {
public:
    explicit FakeProcessRunner(CallLog &log)
        : m_log(log)
    {
    }
    void run(
        const QString &program, const QStringList &args, std::function<void(platform::ProcessResult)> done) override
    {
        // Arguments are joined by spaces, so one argument "a b" and two arguments "a" and "b"
        // leave the same entry. When failOn matches, the throw comes before `done` is called.
        m_log.record(QStringLiteral("process.run ") + program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        done(nextResult);
    }
    bool startDetached(const QString &program, const QStringList &args) override
    {
        m_log.record(
            QStringLiteral("process.startDetached ") + program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        return startSucceeds;
    }
    // Given to each run() until a test replaces it; no program is started.
    platform::ProcessResult nextResult { 0, {}, {}, true };
    bool startSucceeds = true;

private:
    CallLog &m_log;
};

class FakeSystemTheme final : public platform::SystemThemeProbe {
public:
    bool isDark() const override { return dark; }
    int addListener(std::function<void(bool)> l) override { return listeners.add(std::move(l)); }
    void removeListener(int token) override { listeners.remove(token); }
    void setDark(bool value)
    {
        // As in the other broadcasting fakes, the value is stored first and sent even when it has
        // not changed.
        dark = value;
        listeners.emitValue(value);
    }
    bool dark = true;
    FakeListeners<bool> listeners;
};

class FakeLifecycle final : public platform::LifecycleSource {
public:
    platform::Lifecycle state() const override { return current; }
    int addListener(std::function<void(platform::Lifecycle)> l) override { return listeners.add(std::move(l)); }
    void removeListener(int token) override { listeners.remove(token); }
    void set(platform::Lifecycle value)
    {
        current = value;
        listeners.emitValue(value);
    }
    platform::Lifecycle current = platform::Lifecycle::Resumed;
    FakeListeners<platform::Lifecycle> listeners;
};

class FakeProcessControl final : public platform::ProcessControl {
public:
    explicit FakeProcessControl(CallLog &log)
        : m_log(log)
    {
    }
    // Follows appDir: setting that to "/x" makes this "/x/quenli_app".
    QString executablePath() const override { return appDir + QStringLiteral("/quenli_app"); }
    QString applicationDir() const override { return appDir; }
    QString tempDir() const override { return temp; }
    // Returns to the caller and the test process lives on, so code placed after an exit call does
    // run here.
    void exit(int code) override
    {
        exitCode = code;
        m_log.record(QStringLiteral("process.exit %1").arg(code));
    }
    QString appDir = QStringLiteral("/opt/quenli");
    QString temp = QStringLiteral("/tmp");
    // Stays -1 until exit() is called, which tells "not called" from an exit with code 0.
    int exitCode = -1;

private:
    CallLog &m_log;
};

/// The whole set, wired into one PlatformServices.
struct FakePlatform {
    FakePlatform();
    // Declared before the fakes that keep a reference to it: members are built in this order and
    // destroyed in reverse, so the log outlives them.
    CallLog log;
    FakeWindowManager window { log };
    FakeTray tray { log };
    FakeToasts toasts { log };
    FakeConnectivity connectivity;
    FakeScreens screens;
    FakeUrlLauncher urls { log };
    FakeFileDialogs files;
    FakePermissions permissions;
    FakeLaunchAtLogin launchAtLogin { log };
    FakeProcessRunner processes { log };
    FakeSystemTheme systemTheme;
    FakeLifecycle lifecycle;
    FakeProcessControl process { log };
    platform::PlatformServices services;
};

} // namespace quenli::testing
