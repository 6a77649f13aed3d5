#include "gateway/realtime/channel.h"

#include <QHash>
#include <QJsonDocument>

namespace quenli::gateway::realtime {

bool ChangeBinding::listensTo(const Change &change) const
{
    return (event == u"*" || event == change.type) && schema == change.table->schema
        && (table.isEmpty() || table == change.table->name);
}

bool ChangeBinding::accepts(const Change &change) const
{
    if (!listensTo(change))
        return false;
    if (change.type == u"DELETE")
        return filter.matches(change.oldRecord);
    // An update that moves a row out of the filter reaches it too, so its
    // watchers see the row leave.
    return filter.matches(change.record) || (change.type == u"UPDATE" && filter.matches(change.oldRecord));
}

qint64 ChangeBinding::idFor(const QString &event, const QString &schema, const QString &table, const QString &filter)
{
    // FNV-1a over the parameters, kept to 27 bits so every client reads it as
    // an exact integer.
    const QByteArray key = (event + u'\x1f' + schema + u'\x1f' + table + u'\x1f' + filter).toUtf8();
    quint32 hash = 2166136261u;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return qint64(hash & 0x7ffffff);
}

namespace {

// A change's pass over its subscribers compares their roles many times: the
// usual ones share one string, which compares by its address.
QString sharedRole(const QString &role)
{
    static const QString kRoles[] { QStringLiteral("authenticated"), QStringLiteral("anon"),
        QStringLiteral("service_role") };
    for (const QString &known : kRoles) {
        if (role == known)
            return known;
    }
    return role;
}

} // namespace

void Channel::follow(const Caller &next)
{
    caller = next;
    caller.role = sharedRole(caller.role);
    claimsJson = QJsonDocument(caller.claims).toJson(QJsonDocument::Compact);
    const QJsonValue sub = caller.claims.value(u"sub");
    signedInAs
        = caller.claims.value(u"role").toString() == u"authenticated" && sub.isString() ? sub.toString() : QString();
    QJsonObject rights = caller.claims;
    for (const QLatin1String key : { QLatin1String("exp"), QLatin1String("iat"), QLatin1String("nbf") })
        rights.remove(key);
    rightsKey = caller.role.toUtf8() + ' ' + QJsonDocument(rights).toJson(QJsonDocument::Compact);
    rightsHash = qHash(rightsKey, QHashSeed::globalSeed());
}

} // namespace quenli::gateway::realtime
