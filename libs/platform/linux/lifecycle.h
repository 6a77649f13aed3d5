#pragma once

#include "platform/host_contract.h"

#include <QObject>

namespace quenli::platform::linuxos {

/// The application's lifecycle from QGuiApplication's state: active is resumed,
/// inactive is inactive, hidden or suspended is hidden, quitting is detached.
/// A desktop application is never paused.
class ApplicationLifecycle final : public QObject, public LifecycleSource {
public:
    ApplicationLifecycle();

    Lifecycle state() const override { return m_state; }
    int addListener(std::function<void(Lifecycle)> listener) override;
    void removeListener(int token) override;

    static Lifecycle fromApplicationState(Qt::ApplicationState state);

private:
    void set(Lifecycle state);

    Lifecycle m_state = Lifecycle::Resumed;
    QList<std::pair<int, std::function<void(Lifecycle)>>> m_listeners;
    int m_nextToken = 0;
};

} // namespace quenli::platform::linuxos
