/*
 * Loads the quick reactions from the preferences when constructed, and publishes and stores a
 * changed copy of the whole list on each valid set().
 */
#include "providers/quick_reactions_notifier.h"

#include "core/errors.h"
#include "core/preferences.h"

namespace quenli::providers {

namespace {

const QString kPreference = QStringLiteral("quenli-quick-reactions");

QStringList initialList(const core::Preferences &preferences)
{
    // The length is checked here because set() tests the index against kCount, not against the
    // list's real size.
    const std::optional<QStringList> stored = preferences.getStringList(kPreference);
    if (stored && stored->size() == QuickReactionsNotifier::kCount)
        return *stored;
    return QuickReactionsNotifier::defaults();
}

} // namespace

QStringList QuickReactionsNotifier::defaults()
{
    return { QString::fromUtf16(u"\U0001F44D"), QString::fromUtf16(u"\u2764\uFE0F"), QString::fromUtf16(u"\U0001F602"),
        QString::fromUtf16(u"\U0001F62E"), QString::fromUtf16(u"\U0001F622"), QString::fromUtf16(u"\U0001F525"),
        QString::fromUtf16(u"\U0001F389") };
}

QuickReactionsNotifier::QuickReactionsNotifier(core::Preferences &preferences)
    : state::Notifier<QStringList>(initialList(preferences))
    , m_preferences(preferences)
{
}

QCoro::Task<> QuickReactionsNotifier::set(int index, QString emoji)
{
    if (index < 0 || index >= kCount)
        co_return;
    // The published list is not edited in place: the copy is changed, then published.
    QStringList next = state();
    next[index] = emoji;
    publish(next);
    if (!m_preferences.setStringList(kPreference, next))
        throw core::PlainError(QStringLiteral("The quick reactions could not be saved"));
}

} // namespace quenli::providers
