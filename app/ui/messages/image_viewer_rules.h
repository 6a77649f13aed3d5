#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

namespace quenli::ui::messages {

/// The largest scale of a view transform over its two axes.
double largestScale(const QTransform &transform);
/// The transform after one press of zoom in: 1.5 times the largest scale,
/// kept within 0.5 to 5, about the centre of an area of `area`, applied
/// after `current`.
QTransform zoomedIn(const QTransform &current, QSizeF area);
/// Zoomed far enough that resetting means something.
bool isZoomed(const QTransform &transform);

/// What the save dialog of a download is given.
struct DownloadTarget {
    /// The file name without its last extension.
    QString suggestedName;
    /// After the last ".", lower case; "png" for a name without one.
    QString extension;
    QString mimeType;

    bool operator==(const DownloadTarget &) const = default;
};

DownloadTarget downloadTargetFor(const QString &fileName);
/// The dialog's filters: the file's own type first, then any file.
QStringList saveFiltersFor(const DownloadTarget &target);

} // namespace quenli::ui::messages
