/*
 * Splits a list of subscribers into slices, has a database function judge each slice in one
 * statement, and maps the answers back by position. start() sends signed-in subscribers of a
 * stored row through the channel rule and the rest through their claims; a table that turns out
 * not to be under that rule is noted in m_byClaimsOnly, which steers later calls straight to the
 * claims. masked() works in the same slices but gets back a row, or nothing, instead of a flag.
 * Since position is the only link between subscriber and answer, each statement's count is
 * checked.
 */
#include "gateway/realtime/visibility_check.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace quenli::gateway::realtime {

namespace {

// Below this a slice costs more in round trips than it saves: a check by
// claims runs the policies for each subscriber, one by the channel rule is a
// join whose fixed cost is most of a small slice's.
constexpr qsizetype kMinSlice = 8;
constexpr qsizetype kMinChannelSlice = 256;

// The items must be valid JSON already, as they are joined without parsing. An empty list gives
// "[]".
QByteArray jsonArray(const QList<QByteArray> &items)
{
    QByteArray array = "[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            array += ',';
        array += items.at(i);
    }
    array += ']';
    return array;
}

} // namespace

VisibilityCheck::VisibilityCheck(db::DbPool &pool)
    : m_pool(pool)
{
}

// Divides by the pool's size, rounding up, but not below `least`. With 8 connections, 100 entries
// and a least of 8 the slice is (100 + 7) / 8 = 13; 20 entries would give 3, so 8 is used. The
// result is above zero even for no entries, which the loops stepping by it depend on.
qsizetype VisibilityCheck::sliceSize(qsizetype entries, qsizetype least) const
{
    const qsizetype connections = std::max(1, m_pool.size());
    return std::max(least, (entries + connections - 1) / connections);
}

std::vector<VisibilityCheck::Part> VisibilityCheck::start(
    TablePtr table, QJsonObject row, QList<Viewer> viewers, bool gone)
{
    const QByteArray rowJson = QJsonDocument(row).toJson(QJsonDocument::Compact);
    const unsigned int oid = table->oid;
    QList<qsizetype> signedIn; // indexes into viewers
    QList<qsizetype> others;
    for (qsizetype i = 0; i < viewers.size(); ++i) {
        // The channel statement has no form for deleted rows, so `gone` sends everyone to the
        // claims. A table not yet in m_byClaimsOnly reads as false and is tried by the channel
        // rule first.
        if (!gone && !viewers.at(i).signedInAs.isNull() && !m_byClaimsOnly.value(oid))
            signedIn.append(i);
        else
            others.append(i);
    }
    // Tasks run until their first wait: all parts are under way on return.
    std::vector<Part> parts;
    // Each group is cut on its own, so together they may make more parts than there are
    // connections. With 4 connections, 1000 signed-in viewers get slices of 256, 256, 256 and 232,
    // and 10 others get 8 and 2.
    const qsizetype channelSize = sliceSize(signedIn.size(), kMinChannelSlice);
    for (qsizetype from = 0; from < signedIn.size(); from += channelSize) {
        const QList<qsizetype> entries = signedIn.mid(from, channelSize);
        QStringList subs;
        QList<QByteArray> claims;
        for (const qsizetype i : entries) {
            subs.append(viewers.at(i).signedInAs);
            claims.append(viewers.at(i).claims);
        }
        // The claims go along in the same order as the subs, in case the channel rule does not
        // apply. The coroutines take their arguments by value because they go on after start() has
        // returned.
        parts.push_back({ entries, channelPart(oid, rowJson, std::move(subs), std::move(claims), gone) });
    }
    const qsizetype size = sliceSize(others.size(), kMinSlice);
    for (qsizetype from = 0; from < others.size(); from += size) {
        const QList<qsizetype> entries = others.mid(from, size);
        QList<QByteArray> claims;
        for (const qsizetype i : entries)
            claims.append(viewers.at(i).claims);
        parts.push_back({ entries, slice(oid, rowJson, std::move(claims), gone) });
    }
    return parts;
}

QCoro::Task<QList<bool>> VisibilityCheck::channelPart(
    unsigned int table, QByteArray row, QStringList subs, QList<QByteArray> claims, bool gone)
{
    // `row` is copied here, not moved, because the fallback below still needs it.
    std::optional<QList<bool>> flags = co_await channelSlice(table, row, std::move(subs));
    if (flags)
        co_return *flags;
    // Then their claims decide, for them and from now on for everyone.
    m_byClaimsOnly.insert(table, true);
    // Cut again, since a channel part can be far larger than a slice by claims should be: 256
    // entries on 4 connections become four slices of 64. channelSlice() has finished by now, so
    // its lease is not held while these wait for theirs.
    co_return co_await byClaims(table, std::move(row), std::move(claims), gone);
}

QCoro::Task<QList<bool>> VisibilityCheck::byClaims(
    unsigned int table, QByteArray row, QList<QByteArray> claims, bool gone)
{
    const qsizetype size = sliceSize(claims.size(), kMinSlice);
    std::vector<QCoro::Task<QList<bool>>> slices;
    for (qsizetype from = 0; from < claims.size(); from += size)
        slices.push_back(slice(table, row, claims.mid(from, size), gone));
    QList<bool> answers;
    answers.reserve(claims.size());
    // Slices may finish in any order, but awaiting them in the order they were cut keeps flag i
    // with claims i. Unlike the parts of start(), nothing is returned until the last one is in.
    for (QCoro::Task<QList<bool>> &part : slices)
        answers += co_await std::move(part);
    co_return answers;
}

namespace {

// Quoted and escaped as an array literal takes any text. Subs are mostly
// ASCII (uuids): those are appended as they are, with no copy of their own.
void appendQuoted(QByteArray &list, const QString &text)
{
    // Inside the quotes commas, braces, an empty text and the word NULL are plain text to
    // Postgres; only the backslash and the quote need escaping, so a"b becomes "a\"b".
    list += '"';
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        for (const QChar c : text) {
            if (c == u'\\' || c == u'"')
                list += '\\';
            list += char(c.unicode());
        }
    } else {
        // Backslashes go first: done second, the replacement would double those just added before
        // the quotes.
        list += text.toUtf8().replace('\\', "\\\\").replace('"', "\\\"");
    }
    list += '"';
}

} // namespace

QCoro::Task<std::optional<QList<bool>>> VisibilityCheck::channelSlice(
    unsigned int table, QByteArray row, QStringList subs)
{
    db::DbLease lease = co_await m_pool.acquire();
    QByteArray subList = "{";
    // A uuid takes 36 characters, two quotes and a comma, 39 in all, so 40 a sub avoids regrowing
    // the buffer in the usual case.
    subList.reserve(subs.size() * 40 + 2);
    for (qsizetype i = 0; i < subs.size(); ++i) {
        if (i > 0)
            subList += ',';
        appendQuoted(subList, subs.at(i));
    }
    subList += '}';
    QList<db::PgParam> params { db::PgParam(QByteArray::number(table)), db::PgParam(row), db::PgParam(subList) };
    const db::PgResult result = co_await lease.connection()->exec(
        QByteArrayLiteral("select array_to_string(realtime.channel_visible_to($1::oid::regclass, $2::jsonb,"
                          " $3::text[]), ',')"),
        params);
    // A null array stays null through array_to_string, and that is how the function says that the
    // channel rule does not decide for this table.
    if (result.isNull(0, 0))
        co_return std::nullopt;
    QList<bool> answers;
    for (const QByteArray &flag : result.value(0, 0).split(','))
        answers.append(flag == "true" || flag == "t");
    // array_to_string leaves out null elements, so one unanswered sub would move the flags after
    // it onto the wrong subscribers.
    if (answers.size() != subs.size())
        throw db::PgError(QStringLiteral("XX000"), QStringLiteral("the visibility check answered for the wrong count"));
    co_return answers;
}

QCoro::Task<QList<bool>> VisibilityCheck::slice(unsigned int table, QByteArray row, QList<QByteArray> claims, bool gone)
{
    db::DbLease lease = co_await m_pool.acquire();
    QList<db::PgParam> params { db::PgParam(QByteArray::number(table)), db::PgParam(row),
        db::PgParam(jsonArray(claims)) };
    // A deleted row can no longer be looked up by its key, so another function judges it from the
    // old values in `row`.
    const QByteArray probe
        = gone ? QByteArrayLiteral("realtime.was_visible_to") : QByteArrayLiteral("realtime.visible_to");
    // A statement of its own: the roles and claims the probe takes last until its end.
    const db::PgResult result = co_await lease.connection()->exec("select array_to_string(" + probe
            + "($1::oid::regclass, $2::jsonb, array(select jsonb_array_elements($3::jsonb))), ',')",
        params);
    QList<bool> answers;
    for (const QByteArray &flag : result.value(0, 0).split(','))
        answers.append(flag == "true" || flag == "t");
    // A short answer would shift every later subscriber's flag.
    if (answers.size() != claims.size())
        throw db::PgError(QStringLiteral("XX000"), QStringLiteral("the visibility check answered for the wrong count"));
    co_return answers;
}

QCoro::Task<QList<std::optional<QJsonObject>>> VisibilityCheck::masked(
    TablePtr table, QJsonObject record, QJsonObject oldValues, QList<QByteArray> claims)
{
    const QByteArray recordJson = QJsonDocument(record).toJson(QJsonDocument::Compact);
    // An insert has no old values: the null QByteArray becomes an SQL null in maskedSlice(), where
    // an empty object would have been sent as "{}".
    const QByteArray oldJson
        = oldValues.isEmpty() ? QByteArray() : QJsonDocument(oldValues).toJson(QJsonDocument::Compact);
    const qsizetype size = sliceSize(claims.size(), kMinSlice);
    std::vector<QCoro::Task<QList<std::optional<QJsonObject>>>> slices;
    for (qsizetype from = 0; from < claims.size(); from += size)
        slices.push_back(maskedSlice(table->oid, recordJson, oldJson, claims.mid(from, size)));
    QList<std::optional<QJsonObject>> answers;
    answers.reserve(claims.size());
    for (auto &part : slices)
        answers += co_await std::move(part);
    co_return answers;
}

QCoro::Task<QList<std::optional<QJsonObject>>> VisibilityCheck::maskedSlice(
    unsigned int table, QByteArray record, QByteArray oldValues, QList<QByteArray> claims)
{
    db::DbLease lease = co_await m_pool.acquire();
    QList<db::PgParam> params { db::PgParam(QByteArray::number(table)), db::PgParam(record),
        oldValues.isNull() ? db::PgParam() : db::PgParam(oldValues), db::PgParam(jsonArray(claims)) };
    // One JSON array back, null where nothing is sent.
    const db::PgResult result = co_await lease.connection()->exec(
        QByteArrayLiteral("select array_to_json(realtime.masked_for($1::oid::regclass, $2::jsonb, $3::jsonb,"
                          "    array(select jsonb_array_elements($4::jsonb))))::text"),
        params);
    // array_to_json keeps a null in its place, so the positions still match the claims. Text that
    // does not parse as an array gives an empty one, which the count check then rejects.
    const QJsonArray rows = QJsonDocument::fromJson(result.value(0, 0)).array();
    if (rows.size() != claims.size())
        throw db::PgError(QStringLiteral("XX000"), QStringLiteral("the mask answered for the wrong count"));
    QList<std::optional<QJsonObject>> answers;
    answers.reserve(rows.size());
    for (const QJsonValue &row : rows)
        answers.append(row.isObject() ? std::optional<QJsonObject>(row.toObject()) : std::nullopt);
    co_return answers;
}

} // namespace quenli::gateway::realtime
