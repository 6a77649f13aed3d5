#pragma once

#include "providers/call_service.h"

#include <functional>
#include <memory>

namespace quenli::providers {

/// Holds the call service of the signed-in user: built on first use, built
/// again by rebuild() when another user signs in or out.
class CallServiceProvider {
public:
    using Factory = std::function<std::unique_ptr<CallService>()>;

    explicit CallServiceProvider(Factory make)
        : m_make(std::move(make))
    {
    }

    CallService &get()
    {
        if (!m_instance)
            m_instance = m_make();
        return *m_instance;
    }
    CallService &read() { return get(); }
    bool isBuilt() const { return m_instance != nullptr; }

    /// Drops the old service at once (its late results go nowhere) and
    /// builds the next one.
    void rebuild()
    {
        m_instance.reset();
        m_instance = m_make();
    }

private:
    Factory m_make;
    std::unique_ptr<CallService> m_instance;
};

} // namespace quenli::providers
