/*
 * Holds the longer bodies of the recording fakes and wires the set into one services table. Window
 * calls first change the fake's state, then log, then act on the widget or notify listeners. Since
 * logging can throw, a call made to fail leaves its state changed but sends no event.
 */
#include "support/fake_platform.h"

#include "core/errors.h"

#include <QVBoxLayout>
#include <QWidget>

namespace quenli::testing {

// Appends first, so a failing call still shows in the log. The match is by prefix: failOn
// "window.set" stops both window.setTitle and window.setSize. The empty text would be a prefix of
// any call, hence the separate test.
void CallLog::record(const QString &call)
{
    calls.append(call);
    if (!failOn.isEmpty() && call.startsWith(failOn))
        throw core::PlainError(QStringLiteral("platform request failed: ") + call);
}

FakeWindowManager::~FakeWindowManager() = default;

QWidget *FakeWindowManager::window()
{
    // Created on first use, so a test that never touches the window needs no QApplication.
    if (!m_window)
        m_window = std::make_unique<QWidget>();
    return m_window.get();
}

void FakeWindowManager::setContent(QWidget *root)
{
    content = root;
    QWidget *host = window();
    if (!host->layout())
        new QVBoxLayout(host);
    // Adding to the layout also makes the window the parent of root, so root is deleted with it.
    host->layout()->addWidget(root);
    m_log.record(QStringLiteral("window.setContent"));
}

void FakeWindowManager::show()
{
    visible = true;
    m_log.record(QStringLiteral("window.show"));
    window()->show();
}

void FakeWindowManager::hide()
{
    visible = false;
    m_log.record(QStringLiteral("window.hide"));
    window()->hide();
}

void FakeWindowManager::maximize()
{
    maximized = true;
    m_log.record(QStringLiteral("window.maximize"));
    // The flag is already set here, so a listener that asks isMaximized() gets the new value.
    emitEvent([](platform::WindowListener *l) { l->onMaximize(); });
}

void FakeWindowManager::unmaximize()
{
    maximized = false;
    m_log.record(QStringLiteral("window.unmaximize"));
    emitEvent([](platform::WindowListener *l) { l->onUnmaximize(); });
}

void FakeWindowManager::minimize()
{
    minimized = true;
    m_log.record(QStringLiteral("window.minimize"));
    emitEvent([](platform::WindowListener *l) { l->onMinimize(); });
}

void FakeWindowManager::restore()
{
    minimized = false;
    visible = true;
    m_log.record(QStringLiteral("window.restore"));
    emitEvent([](platform::WindowListener *l) { l->onRestore(); });
}

void FakeTray::setMenu(const QList<platform::TrayMenuItem> &items)
{
    menu = items;
    QStringList labels;
    for (const auto &item : items)
        labels.append(item.label);
    m_log.record(QStringLiteral("tray.setMenu ") + labels.join(QLatin1Char('|')));
}

void FakeTray::pressLeft()
{
    // Walks a copy, as a listener may add or remove listeners while it handles the press.
    const auto copy = listeners;
    for (auto *l : copy)
        l->onTrayIconMouseDown();
}

void FakeTray::pressRight()
{
    const auto copy = listeners;
    for (auto *l : copy)
        l->onTrayIconRightMouseDown();
}

void FakeTray::clickItem(int id)
{
    const auto copy = listeners;
    for (auto *l : copy)
        l->onTrayMenuItemClick(id);
}

int FakeTray::idOf(const QString &key) const
{
    for (const auto &item : menu) {
        if (!item.separator && item.key == key)
            return item.id;
    }
    return -1;
}

FakePlatform::FakePlatform()
{
    // These are plain pointers to members of this object, so the table must not be used after the
    // FakePlatform is gone.
    services.window = &window;
    services.tray = &tray;
    services.toasts = &toasts;
    services.connectivity = &connectivity;
    services.screens = &screens;
    services.urls = &urls;
    services.files = &files;
    services.permissions = &permissions;
    services.launchAtLogin = &launchAtLogin;
    services.processes = &processes;
    services.systemTheme = &systemTheme;
    services.lifecycle = &lifecycle;
    services.process = &process;
}

} // namespace quenli::testing
