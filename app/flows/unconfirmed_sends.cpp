/*
 * Keeps the last failed send of each conversation, so that an identical retry can reuse its id.
 */
#include "flows/unconfirmed_sends.h"

#include <QUuid>

namespace quenli::flows {

QString UnconfirmedSends::idFor(const QString &conversation, const QString &text, const QStringList &files) const
{
    const auto found = m_attempts.constFind(conversation);
    // Text and file list must both match, file order included; an edited message gets a new id.
    if (found != m_attempts.cend() && found->text == text && found->files == files)
        return found->id;
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void UnconfirmedSends::failed(
    const QString &conversation, const QString &text, const QStringList &files, const QString &id)
{
    // Replaces the conversation's earlier attempt, if any.
    m_attempts.insert(conversation, Attempt { text, files, id });
}

void UnconfirmedSends::settled(const QString &conversation)
{
    m_attempts.remove(conversation);
}

} // namespace quenli::flows
