/*
 * Splits a multipart/form-data body into its parts, using the boundary from the Content-Type
 * header. parseMultipartForm() walks the body with one position: past a delimiter, through the
 * part's header lines, then to the next delimiter, which ends the part's bytes. The helpers above
 * it read `key=value` parameters and serve both the request header and each part's
 * Content-Disposition. A malformed part refuses the whole form; no partial list is returned.
 */
#include "gateway/storage/multipart_form.h"

namespace quenli::gateway::storage {

namespace {

constexpr qsizetype kMaxParts = 100;

// Header parameters: `; key=value` or `; key="quoted \" value"`.
QList<std::pair<QByteArray, QByteArray>> headerParameters(const QByteArray &value)
{
    QList<std::pair<QByteArray, QByteArray>> result;
    qsizetype i = value.indexOf(';');
    while (i >= 0 && i < value.size()) {
        ++i;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        const qsizetype eq = value.indexOf('=', i);
        if (eq < 0)
            break;
        // Only the key is lower-cased. The value keeps its case, which matters for a boundary that
        // is compared byte by byte.
        const QByteArray key = value.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray text;
        if (i < value.size() && value[i] == '"') {
            // Inside quotes a ";" is plain text, so filename="a;b.txt" stays whole, and a
            // backslash makes the next character literal.
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                text.append(value[i]);
            }
            // Resumes at the next ";" after the closing quote. With none left, i becomes -1 and
            // the loop ends.
            i = value.indexOf(';', i);
        } else {
            const qsizetype next = value.indexOf(';', i);
            text = value.mid(i, next < 0 ? -1 : next - i).trimmed();
            i = next;
        }
        result.append({ key, text });
    }
    return result;
}

// `key` must be given in lower case, as the names were lowered. The first of repeated parameters
// wins.
std::optional<QByteArray> parameter(const QByteArray &value, QByteArrayView key)
{
    for (const auto &[name, text] : headerParameters(value)) {
        if (name == key)
            return text;
    }
    return std::nullopt;
}

QByteArray mediaType(const QByteArray &value)
{
    const qsizetype semicolon = value.indexOf(';');
    return (semicolon < 0 ? value : value.left(semicolon)).trimmed().toLower();
}

} // namespace

bool isMultipartForm(const QByteArray &contentType)
{
    return mediaType(contentType) == "multipart/form-data";
}

std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType, const QByteArray &body)
{
    const std::optional<QByteArray> boundary = parameter(contentType, "boundary");
    if (!isMultipartForm(contentType) || !boundary || boundary->isEmpty() || boundary->size() > 200)
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    const QByteArray closing = "\r\n" + delimiter;
    // The first delimiter may open the body with no line break before it. Otherwise it must follow
    // one, and whatever comes before it is skipped.
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf(closing);
    if (pos < 0)
        return std::nullopt;
    pos += body.startsWith(delimiter) ? delimiter.size() : closing.size();

    QList<FormPart> parts;
    for (;;) {
        // "--" right after a delimiter ends the form, and the rest of the body is ignored. This is
        // tested before the part limit, so a form of exactly 100 parts is still accepted.
        if (QByteArrayView(body).sliced(pos).startsWith("--"))
            return parts;
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        if (!QByteArrayView(body).sliced(pos).startsWith("\r\n") || parts.size() == kMaxParts)
            return std::nullopt;
        pos += 2;

        FormPart part;
        bool named = false;
        // Header lines up to a blank one.
        for (;;) {
            const qsizetype lineEnd = body.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return std::nullopt;
            const QByteArray line = body.mid(pos, lineEnd - pos);
            pos = lineEnd + 2;
            if (line.isEmpty())
                break;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return std::nullopt;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                if (mediaType(value) != "form-data")
                    return std::nullopt;
                const std::optional<QByteArray> field = parameter(value, "name");
                // name="" counts as named; only a missing name parameter refuses the form.
                named = field.has_value();
                part.name = QString::fromUtf8(field.value_or(QByteArray()));
                if (const std::optional<QByteArray> file = parameter(value, "filename"))
                    part.fileName = QString::fromUtf8(*file);
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        if (!named)
            return std::nullopt;
        // The line break before a delimiter belongs to the delimiter: "hi\r\n--X" with boundary X
        // gives the body "hi". A body cut off before its next delimiter is refused.
        const qsizetype end = body.indexOf(closing, pos);
        if (end < 0)
            return std::nullopt;
        part.body = body.mid(pos, end - pos);
        parts.append(std::move(part));
        pos = end + closing.size();
    }
}

} // namespace quenli::gateway::storage
