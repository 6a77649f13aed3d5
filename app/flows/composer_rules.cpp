/*
 * Turns what a composer holds into the strings and JSON that get stored or sent. A picked file's
 * name passes through objectFileName inside channelFileObject or directFileObject, which put the
 * folder and an upload stamp in front. A slash command is split by slashTextOf, and the result
 * feeds both slashMessageContent and slashCommandBody. Apart from the last stamp kept by
 * UploadStamps, the results depend on the arguments alone.
 */
#include "flows/composer_rules.h"

#include "core/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace quenli::flows {

namespace {

constexpr qsizetype kObjectNameLength = 100;

/// `text` as a JSON string literal.
QString jsonString(const QString &text)
{
    // A JSON document has an array or object at its root, so the text is wrapped in an array to
    // get Qt's escaping and the brackets are cut off again.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    // "[" + literal + "]"
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool keptInObjectName(QChar c)
{
    // Letters of other scripts count too, so "é" stays.
    return c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_';
}

} // namespace

QString attachmentTypeOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Without a dot the whole name is taken as the extension: "PNG" gives "image".
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    static const QStringList pictures { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("gif"), QStringLiteral("webp") };
    return pictures.contains(extension) ? QStringLiteral("image") : QStringLiteral("file");
}

QString objectFileName(const QString &fileName)
{
    QString name;
    name.reserve(fileName.size());
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        if (c.isHighSurrogate() && i + 1 < fileName.size() && fileName.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, fileName.at(i + 1));
            // A character stored as a surrogate pair is judged whole: a letter keeps both halves,
            // an emoji becomes one "_" rather than two.
            name += QChar::isLetterOrNumber(code) ? fileName.mid(i, 2) : QStringLiteral("_");
            ++i;
            continue;
        }
        name += keptInObjectName(c) && !c.isSurrogate() ? c : u'_';
    }
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.size() > kObjectNameLength) {
        const qsizetype dot = name.lastIndexOf(u'.');
        // An ending counts as an extension up to 16 units, dot included. With 120 units ending in
        // ".jpeg", 95 are kept and 5 added.
        const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        qsizetype keep = kObjectNameLength - extension.size();
        // Cutting between the halves of a pair would leave a broken character, so the result is
        // then 99 units long.
        if (name.at(keep - 1).isHighSurrogate())
            --keep;
        name = name.left(keep) + extension;
    }
    return name.isEmpty() ? QStringLiteral("file") : name;
}

qint64 UploadStamps::next()
{
    // Clock readings 1000, 1000, 990 give 1000, 1001, 1002.
    m_last = std::max(m_clock.now().milliseconds(), m_last + 1);
    return m_last;
}

QString channelFileObject(const QString &channelId, const QString &userId, qint64 millis, const QString &fileName)
{
    return channelId + u'/' + userId + u'/' + QString::number(millis) + u'-' + objectFileName(fileName);
}

QString directFileObject(const QString &userId, qint64 millis, const QString &fileName)
{
    return QStringLiteral("dm/") + userId + u'/' + QString::number(millis) + u'-' + objectFileName(fileName);
}

models::Attachment attachmentRecord(const QString &storedPath, const PendingFile &file)
{
    return models::Attachment { storedPath, file.type, file.name, std::nullopt };
}

QString SlashText::text() const
{
    return args.isEmpty() ? u'/' + command : u'/' + command + u' ' + args;
}

std::optional<SlashText> slashTextOf(const QString &trimmed)
{
    if (!trimmed.startsWith(u'/'))
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // "/roll  2   d6" gives the command "roll" and the arguments "2 d6"; line breaks collapse as
    // well.
    QStringList pieces = trimmed.split(blanks);
    const QString command = pieces.takeFirst().mid(1);
    if (command.isEmpty())
        return std::nullopt;
    return SlashText { command, pieces.join(u' ') };
}

QString slashMessageContent(const SlashText &slash)
{
    // The object is put together by hand because QJsonObject sorts its keys and would write "args"
    // first.
    return QStringLiteral(":::slash\n{\"command\":") + jsonString(slash.command) + QStringLiteral(",\"args\":")
        + jsonString(slash.args) + QStringLiteral("}\n:::");
}

QJsonObject slashCommandBody(const QString &serverId, const QString &extensionId, const SlashText &slash,
    const QString &channelId, const QString &userId)
{
    const QJsonObject data { { QStringLiteral("command"), slash.command }, { QStringLiteral("args"), slash.args },
        { QStringLiteral("channel_id"), channelId }, { QStringLiteral("user_id"), userId } };
    return QJsonObject { { QStringLiteral("event"), QStringLiteral("slash_command") },
        { QStringLiteral("server_id"), serverId }, { QStringLiteral("extension_id"), extensionId },
        { QStringLiteral("data"), data } };
}

QString restoredText(const QString &unsent, const QString &typedMeanwhile)
{
    if (unsent.isEmpty())
        return typedMeanwhile;
    if (typedMeanwhile.isEmpty())
        return unsent;
    return unsent + u'\n' + typedMeanwhile;
}

} // namespace quenli::flows
