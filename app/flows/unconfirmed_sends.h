#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace quenli::flows {

/// The sends of one composer whose outcome is unknown: the request failed,
/// and the backend may have stored the row all the same (its answer lost).
/// The same message sent again in that conversation takes the failed
/// attempt's id, so the backend stores it once however often it is sent.
class UnconfirmedSends {
public:
    /// The id for sending `text` with the files named `files` in
    /// `conversation`: the failed attempt's when it was this message, else a new one.
    QString idFor(const QString &conversation, const QString &text, const QStringList &files) const;
    void failed(const QString &conversation, const QString &text, const QStringList &files, const QString &id);
    /// The conversation's send was stored (or given up by another message).
    void settled(const QString &conversation);

private:
    struct Attempt {
        QString text;
        QStringList files;
        QString id;
    };
    QHash<QString, Attempt> m_attempts;
};

} // namespace quenli::flows
