#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quenli::gateway::storage {

/// Percent-decodes an object name taken from a request path and checks it:
/// UTF-8, not empty, not absolute, no NUL or backslash, and no empty, "." or
/// ".." segment. Returns nullopt for anything else.
std::optional<QString> decodeObjectKey(QByteArrayView encoded);

/// The same checks on an already decoded name (request bodies carry those).
bool isValidObjectKey(const QString &key);

/// Bucket ids are plain names: letters, digits, "-" and "_".
bool isValidBucketId(const QString &bucket);

/// The file that holds `key` of `bucket` under `root`, or an empty string when
/// the resolved path, symbolic links followed, would leave the bucket's folder.
QString objectFilePath(const QString &root, const QString &bucket, const QString &key);

} // namespace quenli::gateway::storage
