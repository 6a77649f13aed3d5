/*
 * Supplies picture files for notifications, using the temporary folder as a cache whose file names
 * are derived from the input. An avatar is looked up by the hash of its URL and downloaded when
 * the file is missing or too old; a letter picture is looked up by its letter and drawn when
 * missing. Both paths end in writeFile, and both answer with no value when a step fails.
 */
#include "services/notification_images.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSaveFile>

namespace quenli::services {
namespace {

constexpr qint64 kAvatarMaxAgeSeconds = 3600;

// QSaveFile writes to a temporary file and renames it on commit, so a reader never meets a
// half-written picture under the final name. An error in write is remembered and makes commit
// return false, which is why its result is not checked separately.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

NotificationImages::NotificationImages(QNetworkAccessManager &network, const core::Clock &clock, QString tempDir)
    : m_network(network)
    , m_clock(clock)
    , m_tempDir(std::move(tempDir))
{
}

QString NotificationImages::stableHash(const QString &text)
{
    quint64 hash = 14695981039346656037ull;
    // The cast to quint8 matters where char is signed: a byte above 0x7F would otherwise be
    // sign-extended and flip the upper bits too. The multiplication is meant to wrap modulo 2^64.
    // Changing any of this gives existing avatar files names that are no longer looked up.
    for (const char byte : text.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 1099511628211ull;
    }
    return QString::number(hash);
}

QString NotificationImages::firstLetter(const QString &name)
{
    if (name.isEmpty())
        return {};
    // Going through UCS-4 keeps a character outside the basic plane whole instead of cutting its
    // surrogate pair. Upper-casing may lengthen the text: "ß" becomes "SS".
    const char32_t first = name.toUcs4().constFirst();
    return QString::fromUcs4(&first, 1).toUpper();
}

QString NotificationImages::letterKey(const QString &letter)
{
    // Loops because the upper-cased letter can hold several code points. "A" stays "A", while "/"
    // becomes "u2f" and "." becomes "u2e".
    QString key;
    for (const char32_t point : letter.toUcs4()) {
        if (QChar::isLetterOrNumber(point))
            key += QString::fromUcs4(&point, 1);
        else
            key += QLatin1Char('u') + QString::number(uint(point), 16);
    }
    return key;
}

QCoro::Task<std::optional<QString>> NotificationImages::avatarFile(QString url)
{
    const QString path
        = QDir(m_tempDir).filePath(QStringLiteral("notif_avatar_") + stableHash(url) + QStringLiteral(".jpg"));
    const QFileInfo cached(path);
    if (cached.exists()) {
        // A file exactly 3600 seconds old still counts as fresh, and so does one whose time lies
        // ahead of the clock, as its age is negative.
        const qint64 age = m_clock.now().toDateTime().toSecsSinceEpoch() - cached.lastModified().toSecsSinceEpoch();
        if (age <= kAvatarMaxAgeSeconds)
            co_return path;
    }
    QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(url)));
    // Hands the reply to deleteLater on each way out of the coroutine, including the early returns
    // and an exception.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply;
    // Any status but 200 is refused, as is a reply without a status, which reads as 0. An expired
    // file stays on disk then but is not returned.
    if (reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    if (!writeFile(path, body))
        co_return std::nullopt;
    co_return path;
}

std::optional<QString> NotificationImages::letterFile(const QString &senderName)
{
    const QString letter = firstLetter(senderName);
    if (letter.isEmpty())
        return std::nullopt;
    const QString path
        = QDir(m_tempDir).filePath(QStringLiteral("notif_letter_") + letterKey(letter) + QStringLiteral(".png"));
    // There is no age check here, so a change to the drawing below does not show for letters whose
    // file already exists.
    if (QFileInfo::exists(path))
        return path;
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; the fill makes the corners outside the circle
    // transparent.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF2B2234));
        p.drawEllipse(QPointF(64, 64), 64, 64);
        QFont font;
        font.setPixelSize(64);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(QColor::fromRgba(0xFF4D3658));
        const QFontMetrics metrics(font);
        const int textHeight = metrics.height();
        // Centres the line by the font's full height, not by the shape of the letter: a height of
        // 76 gives a top edge of (128 - 76) / 2 = 26. Letters therefore share one baseline.
        const QRect line(0, (128 - textHeight) / 2, 128, textHeight);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, letter);
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return std::nullopt;
    }
    if (!writeFile(path, png))
        return std::nullopt;
    return path;
}

} // namespace quenli::services
