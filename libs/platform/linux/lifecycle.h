#pragma once

#include "platform/host_contract.h"
#include "platform/listener_list.h"

#include <QObject>

namespace quenli::platform::linuxos {

/// The application's lifecycle from QGuiApplication's state: active is resumed,
/// inactive is inactive, hidden or suspended is hidden, quitting is detached.
/// A desktop application is never paused.
class ApplicationLifecycle final : public QObject, public LifecycleSource {
public:
    ApplicationLifecycle();

    Lifecycle state() const override { return m_state; }
    int addListener(std::function<void(Lifecycle)> listener) override { return m_listeners.add(std::move(listener)); }
    void removeListener(int token) override { m_listeners.remove(token); }

    static Lifecycle fromApplicationState(Qt::ApplicationState state);

private:
    void set(Lifecycle state);

    Lifecycle m_state = Lifecycle::Resumed;
    ListenerList<Lifecycle> m_listeners;
};

} // namespace quenli::platform::linuxos
