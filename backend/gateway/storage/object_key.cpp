/*
 * Checks bucket ids and object names and maps them to a file path under the storage root.
 * decodeObjectKey() decodes first and then applies isValidObjectKey(), so "%2e%2e" is judged as
 * "..". objectFilePath() repeats both name checks itself before it touches the disk, and returns
 * an empty string on refusal.
 */
#include "gateway/storage/object_key.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace quenli::gateway::storage {

std::optional<QString> decodeObjectKey(QByteArrayView encoded)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toByteArray());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString key = decoder(bytes);
    // hasError() must come after the assignment to `key`, which is what runs the conversion.
    if (decoder.hasError() || !isValidObjectKey(key))
        return std::nullopt;
    return key;
}

bool isValidObjectKey(const QString &key)
{
    // The limit counts UTF-16 units, not bytes.
    if (key.isEmpty() || key.size() > 1024 || key.startsWith(u'/'))
        return false;
    if (key.contains(QChar(0)) || key.contains(u'\\'))
        return false;
    for (QStringView segment : QStringView(key).split(u'/')) {
        // An empty segment also covers "a//b" and a trailing slash as in "a/".
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

bool isValidBucketId(const QString &bucket)
{
    if (bucket.isEmpty() || bucket.size() > 63)
        return false;
    for (QChar c : bucket) {
        // isLetterOrNumber() accepts letters of other scripts, so the range check narrows it to
        // ASCII.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return false;
    }
    return true;
}

namespace {

bool isInside(const QString &path, const QString &folder)
{
    // The added slash keeps "/data/b2/x" from counting as inside "/data/b".
    return path.startsWith(folder + u'/');
}

} // namespace

QString objectFilePath(const QString &root, const QString &bucket, const QString &key)
{
    if (!isValidBucketId(bucket) || !isValidObjectKey(key))
        return {};
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    if (rootPath.isEmpty())
        return {};
    const QString bucketDir = rootPath + u'/' + bucket;
    const QString path = QDir::cleanPath(bucketDir + u'/' + key);
    if (!isInside(path, bucketDir))
        return {};
    // A link planted anywhere on the way must not lead out of the bucket.
    QString existing = path;
    // A new object has no file yet, and canonicalFilePath() is empty for a missing path, so this
    // climbs to the nearest existing parent. For "a/b/c.txt" with only "a" on disk it stops at
    // "a".
    while (!QFileInfo::exists(existing) && isInside(existing, bucketDir))
        existing = QFileInfo(existing).path();
    if (existing != bucketDir && QFileInfo::exists(existing)) {
        const QString resolved = QFileInfo(existing).canonicalFilePath();
        const QString resolvedBucket = QFileInfo(bucketDir).canonicalFilePath();
        if (resolvedBucket.isEmpty() || !isInside(resolved, resolvedBucket))
            return {};
    }
    return path;
}

} // namespace quenli::gateway::storage
