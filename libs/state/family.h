#pragma once

#include "state/node.h"

#include <functional>
#include <map>
#include <memory>

namespace quenli::state {

enum class Disposal { Kept, AutoDispose };

/// One holder per key, built on first use. Kept members live for the run;
/// auto-disposed ones end one event-loop turn after their last watcher left,
/// and the next use of the key builds a fresh one.
///
///     state::Family<PanelKey, PanelStateNotifier> panelState{
///         [this](const PanelKey &key) { return std::make_unique<PanelStateNotifier>(..., key); },
///         state::Disposal::AutoDispose};
///     state::watch(panel, panelState({sid, eid}), [panel](const QJsonObject &s) { panel->show(s); });
///
/// Keys need `operator<`. Derived values and asynchronous values make families too.
template <class K, class H> class Family {
public:
    using Factory = std::function<std::unique_ptr<H>(const K &)>;

    explicit Family(Factory make, Disposal disposal = Disposal::Kept)
        : m_make(std::move(make))
        , m_disposal(disposal)
    {
    }
    Family(const Family &) = delete;
    Family &operator=(const Family &) = delete;
    ~Family()
    {
        for (auto &[key, member] : m_members)
            member->dispose();
    }

    H &operator()(const K &key)
    {
        auto it = m_members.find(key);
        if (it == m_members.end()) {
            it = m_members.emplace(key, m_make(key)).first;
            H *member = it->second.get();
            if (m_disposal == Disposal::AutoDispose) {
                QObject::connect(member, &Node::autoDisposed, member, [this, key] { forget(key); });
                member->setAutoDispose(true);
            }
        }
        return *it->second;
    }

    bool contains(const K &key) const { return m_members.contains(key); }
    std::size_t size() const { return m_members.size(); }

private:
    void forget(const K &key)
    {
        auto node = m_members.extract(key);
        // The member is the one announcing its end.
        if (!node.empty())
            node.mapped().release()->deleteLater();
    }

    Factory m_make;
    Disposal m_disposal;
    std::map<K, std::unique_ptr<H>> m_members;
};

} // namespace quenli::state
