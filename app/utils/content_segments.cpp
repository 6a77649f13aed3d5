/*
 * Finds ":::" blocks in a message and offers two readings of them: parseContentSegments yields
 * structured segments through EmbedData::tryParse, stripEmbedBlocks plain text with labels. Both
 * walk the matches of one shared pattern, keep a cursor at the end of the last block they handled,
 * and add the remaining text after the loop. The label functions read the body themselves and
 * check just the key they need, so a block that fails to parse can still have a label.
 */
#include "utils/content_segments.h"

#include "utils/json_object_p.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace quenli::utils {
namespace {

// Compiled once, on first use. The body needs a line feed on both sides, so ":::card\n:::" alone
// is no block.
const QRegularExpression &blockPattern()
{
    // Case-sensitive; the body ends at the first line feed followed by ":::".
    static const QRegularExpression pattern(QStringLiteral(":::(embed|slash|card)\\n([\\s\\S]*?)\\n:::"));
    return pattern;
}

void appendText(QList<ContentSegment> &segments, QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        segments.append(TextSegment { trimmed.toString() });
}

// A JSON block's label reads one text key. An unreadable body, or that key
// holding something other than a text, gives no label: the block disappears.
std::optional<QJsonValue> labelKey(QStringView body, QLatin1String key)
{
    const auto object = detail::decodeObject(body);
    if (!object)
        return std::nullopt;
    const QJsonValue value = object->value(key);
    if (!value.isUndefined() && !value.isNull() && !value.isString())
        return std::nullopt;
    // A missing or null key is returned as it is; the callers answer it with their generic label,
    // such as "[used /command]".
    return value;
}

QString slashLabel(QStringView body)
{
    const auto command = labelKey(body, QLatin1String("command"));
    if (!command)
        return {};
    return QStringLiteral("[used /") + (command->isString() ? command->toString() : QStringLiteral("command"))
        + QLatin1Char(']');
}

QString embedLabel(QStringView body)
{
    const auto title = labelKey(body, QLatin1String("title"));
    if (!title)
        return {};
    return title->isString() ? QStringLiteral("[embed: ") + title->toString() + QLatin1Char(']')
                             : QStringLiteral("[embed]");
}

QString cardLabel(QStringView body)
{
    // Unlike the card record, which keeps the last title line, the label takes the first.
    for (QStringView line : body.split(QLatin1Char('\n'))) {
        // Splits at the first colon, so "Title: A: B" gives "[card: A: B]".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0 && line.left(colon).trimmed().toString().toLower() == u"title")
            return QStringLiteral("[card: ") + line.mid(colon + 1).trimmed().toString() + QLatin1Char(']');
    }
    return QStringLiteral("[card]");
}

QString blockLabel(QStringView kind, QStringView body)
{
    if (kind == u"slash")
        return slashLabel(body);
    if (kind == u"embed")
        return embedLabel(body);
    // The pattern admits three kind words, so only "card" is left here.
    return cardLabel(body);
}

} // namespace

QList<ContentSegment> parseContentSegments(const QString &text)
{
    QList<ContentSegment> segments;
    if (!text.contains(QLatin1String(":::"))) {
        appendText(segments, text);
        return segments;
    }
    qsizetype cursor = 0;
    auto matches = blockPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        auto data = EmbedData::tryParse(match.capturedView(1), match.captured(2));
        if (!data)
            continue; // the failed block stays in the text that follows
        // Takes everything since the last readable block: "hi", a card and "bye" on separate lines
        // become text, embed, text.
        appendText(segments, QStringView(text).mid(cursor, match.capturedStart() - cursor));
        segments.append(EmbedSegment { std::move(*data) });
        cursor = match.capturedEnd();
    }
    appendText(segments, QStringView(text).mid(cursor));
    return segments;
}

bool hasEmbedBlocks(const QString &text)
{
    // The plain search comes first and spares ordinary messages the pattern match.
    return text.contains(QLatin1String(":::")) && blockPattern().match(text).hasMatch();
}

QString stripEmbedBlocks(const QString &text)
{
    QString result;
    qsizetype cursor = 0;
    auto matches = blockPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(cursor, match.capturedStart() - cursor);
        result += blockLabel(match.capturedView(1), match.capturedView(2));
        cursor = match.capturedEnd();
    }
    result += QStringView(text).mid(cursor);
    // Only the ends are trimmed, so the line feeds around a removed block stay: one between "a"
    // and "b" leaves "a\n\nb".
    return result.trimmed();
}

} // namespace quenli::utils
