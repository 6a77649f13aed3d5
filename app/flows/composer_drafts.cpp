/*
 * Keeps unsent drafts by conversation. The changing methods take the held draft, replace their own
 * parts and pass it to store(), which drops a draft that has become empty.
 */
#include "flows/composer_drafts.h"

#include <algorithm>

namespace quenli::flows {

void ComposerDrafts::store(const DraftKey &key, Draft draft)
{
    if (draft.isEmpty())
        m_drafts.remove(key);
    else
        m_drafts.insert(key, std::move(draft));
}

void ComposerDrafts::keepText(const DraftKey &key, const QString &text, int cursor, const QList<PendingFile> &files)
{
    // Starting from the held draft keeps the reply target, which this call doesn't carry.
    Draft draft = m_drafts.value(key);
    draft.text = text;
    // A cursor beyond the text is pulled back: 9 in a text of 5 characters becomes 5.
    draft.cursor = std::clamp(cursor, 0, int(text.size()));
    draft.files = files;
    store(key, std::move(draft));
}

void ComposerDrafts::keepReply(const DraftKey &key, const std::optional<models::Message> &reply)
{
    Draft draft = m_drafts.value(key);
    draft.reply = reply;
    store(key, std::move(draft));
}

void ComposerDrafts::keepDirectReply(const DraftKey &key, const std::optional<models::DirectMessage> &reply)
{
    Draft draft = m_drafts.value(key);
    draft.directReply = reply;
    store(key, std::move(draft));
}

void ComposerDrafts::putBack(const DraftKey &key, const QString &unsent, const QList<PendingFile> &files)
{
    if (unsent.isEmpty() && files.isEmpty())
        return;
    Draft draft = m_drafts.value(key);
    draft.text = restoredText(unsent, draft.text);
    // The cursor goes to the end of the joined text, since the restored part shifts the old
    // position.
    draft.cursor = int(draft.text.size());
    draft.files += files;
    store(key, std::move(draft));
    Q_EMIT restored(key);
}

} // namespace quenli::flows
