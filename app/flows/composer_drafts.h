#pragma once

#include "flows/composer_rules.h"
#include "models/message.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quenli::flows {

/// The conversation a composer writes in.
struct DraftKey {
    enum class Kind { Channel, Direct };
    Kind kind = Kind::Channel;
    /// The channel id, or the friend's users id.
    QString id;

    bool operator==(const DraftKey &) const = default;
};

inline size_t qHash(const DraftKey &key, size_t seed = 0)
{
    return ::qHash(key.id, seed) ^ size_t(key.kind);
}

/// What a composer holds that is not sent yet.
struct Draft {
    QString text;
    int cursor = 0;
    QList<PendingFile> files;
    /// The answered message of a channel draft.
    std::optional<models::Message> reply;
    /// The answered message of a direct draft.
    std::optional<models::DirectMessage> directReply;

    bool isEmpty() const { return text.isEmpty() && files.isEmpty() && !reply && !directReply; }
};

/// The unsent text, cursor, files and reply target of every conversation
/// the user wrote in, kept while the dashboard lives (never stored): a
/// composer is rebuilt for each conversation it opens, and what was typed in
/// the last one must be there on coming back. A send that fails after its
/// composer is gone puts its text back here too.
class ComposerDrafts final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// An empty draft for a conversation nothing was kept of.
    Draft draft(const DraftKey &key) const { return m_drafts.value(key); }
    /// The composer's own text and files, as it shows them.
    void keepText(const DraftKey &key, const QString &text, int cursor, const QList<PendingFile> &files);
    void keepReply(const DraftKey &key, const std::optional<models::Message> &reply);
    void keepDirectReply(const DraftKey &key, const std::optional<models::DirectMessage> &reply);
    /// A failed send: its text goes in front of what was typed since, its
    /// files after the ones picked since. Told through restored().
    void putBack(const DraftKey &key, const QString &unsent, const QList<PendingFile> &files);

Q_SIGNALS:
    /// The draft of `key` changed other than through its composer.
    void restored(const quenli::flows::DraftKey &key);

private:
    void store(const DraftKey &key, Draft draft);

    QHash<DraftKey, Draft> m_drafts;
};

} // namespace quenli::flows
