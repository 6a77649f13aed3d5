#pragma once

#include "state/notifier.h"

#include <QCoroTask>
#include <QStringList>

namespace quenli::core {
class Preferences;
}

namespace quenli::providers {

/// The seven emoji of the quick-reaction bar, kept in the preferences.
class QuickReactionsNotifier : public state::Notifier<QStringList> {
public:
    static constexpr int kCount = 7;
    /// The list of a new user, and of a stored list that is not seven long.
    static QStringList defaults();

    explicit QuickReactionsNotifier(core::Preferences &preferences);

    /// Replaces slot `index` (0 to 6; others do nothing), shows the new list
    /// at once, then stores it. When storing fails the list stays shown for
    /// this run and the failure reaches the caller.
    [[nodiscard]] QCoro::Task<> set(int index, QString emoji);

private:
    core::Preferences &m_preferences;
};

} // namespace quenli::providers
