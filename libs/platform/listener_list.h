#pragma once

#include <QList>

#include <functional>
#include <utility>

namespace quenli::platform {

/// The call-backs a plug-in's addListener took, by the token it handed out.
template <class Event> class ListenerList {
public:
    int add(std::function<void(Event)> listener)
    {
        m_entries.append({ ++m_nextToken, std::move(listener) });
        return m_nextToken;
    }

    void remove(int token)
    {
        m_entries.removeIf([token](const auto &entry) { return entry.first == token; });
    }

    /// Each listener hears `event`. It may add or remove listeners meanwhile:
    /// the round goes on over those there when it began.
    void notify(const Event &event) const
    {
        const auto entries = m_entries;
        for (const auto &entry : entries)
            entry.second(event);
    }

private:
    QList<std::pair<int, std::function<void(Event)>>> m_entries;
    int m_nextToken = 0;
};

} // namespace quenli::platform
