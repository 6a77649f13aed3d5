#pragma once

#include <functional>
#include <memory>

namespace quenli::state {

/// One service instance, built on first use. It publishes nothing.
///
///     state::Service<ServerService> serverService{[this] { return std::make_unique<ServerService>(client); }};
///     co_await serverService.get().renameServer(id, name);
template <class T> class Service {
public:
    explicit Service(std::function<std::unique_ptr<T>()> make)
        : m_make(std::move(make))
    {
    }

    T &get()
    {
        if (!m_instance)
            m_instance = m_make();
        return *m_instance;
    }
    T &read() { return get(); }

private:
    std::function<std::unique_ptr<T>()> m_make;
    std::unique_ptr<T> m_instance;
};

} // namespace quenli::state
