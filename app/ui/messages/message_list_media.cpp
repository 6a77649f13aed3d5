/*
 * Supplies the media state of rows: attachment and embed images, invite cards and avatars. An
 * attachment takes two steps, first from its path to an address and then from the address to an
 * image, and reading its state requests an address that is missing. When a store settles
 * something, the handlers from watchMedia() emit dataChanged for the rows that use it, so their
 * state can be read again. m_resolving holds the address requests under way and m_unresolved the
 * failed ones, which noteShown() releases when a row comes back into view.
 */
#include "ui/messages/message_list_model.h"

#include "providers/attachment_urls.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/network_image_cache.h"
#include "ui/messages/invite_card.h"

#include <algorithm>

namespace quenli::ui::messages {

namespace {

// Lookup, request and cache key must all use this one width, or a settled key could not be matched
// to its attachment.
constexpr int kAttachmentWidth = kAttachmentImageWidth;

// The address of an embed's picture, when it may be loaded at all: only
// http and https, so a block typed by anybody cannot make every reader
// fetch a local file or another scheme.
std::optional<QUrl> embedImageUrl(const ContentPart &part)
{
    if (part.kind != ContentPart::Kind::Embed || !part.embed || !part.embed->image
        || part.embed->type != utils::EmbedType::BotEmbed)
        return std::nullopt;
    const QUrl url(*part.embed->image);
    if (!kit::NetworkImageCache::isLoadable(url))
        return std::nullopt;
    return url;
}

bool showsEmbedImage(const MessageRowModel &row, const QUrl &url)
{
    return std::any_of(
        row.parts.cbegin(), row.parts.cend(), [&](const ContentPart &part) { return embedImageUrl(part) == url; });
}

} // namespace

// Without an invite store each invite part still gets a card, holding just its code, so there are
// as many cards as invite parts. A row that does not exist gives empty lists.
RowShown MessageListModel::shownOf(int modelRow) const
{
    const auto row = rowAt(modelRow);
    RowShown shown;
    if (!row)
        return shown;
    shown.attachments = attachmentsShown(*row);
    shown.embedImages = embedImagesShown(*row);
    for (const ContentPart &part : row->parts) {
        if (part.kind != ContentPart::Kind::Invite)
            continue;
        InviteCardModel card;
        card.code = part.text;
        shown.invites.append(m_media.invites ? m_media.invites->card(row->id, part.text) : card);
    }
    return shown;
}

// Appends an entry for each embed part, even one with no loadable picture, so that an entry's
// place in the list is the number embedImage() expects. A failed picture keeps the default state,
// like an embed without one.
QList<EmbedImageShown> MessageListModel::embedImagesShown(const MessageRowModel &row) const
{
    QList<EmbedImageShown> shown;
    for (const ContentPart &part : row.parts) {
        if (part.kind != ContentPart::Kind::Embed)
            continue;
        EmbedImageShown state;
        if (const std::optional<QUrl> url = embedImageUrl(part); url && m_media.images) {
            const QImage image = m_media.images->image(*url);
            if (!image.isNull())
                state = { EmbedImageShown::State::Image, image.size() };
            else if (m_media.images->status(*url) != kit::NetworkImageCache::Status::Failed)
                state.state = EmbedImageShown::State::Loading;
        }
        shown.append(state);
    }
    return shown;
}

// The number counts Embed parts only: with the parts embed, invite, embed, number 1 is the third
// part. A negative number, or one past the last embed, gives a null image.
QImage MessageListModel::embedImage(int modelRow, int embed) const
{
    const auto row = rowAt(modelRow);
    if (!row || !m_media.images)
        return {};
    int at = 0;
    for (const ContentPart &part : row->parts) {
        if (part.kind != ContentPart::Kind::Embed)
            continue;
        if (at++ != embed)
            continue;
        const std::optional<QUrl> url = embedImageUrl(part);
        return url ? m_media.images->image(*url) : QImage();
    }
    return {};
}

void MessageListModel::joinInvite(int modelRow, const QString &code)
{
    const auto row = rowAt(modelRow);
    if (row && m_media.invites)
        m_media.invites->join(row->id, code);
}

// Although const, this requests missing addresses. A key in m_unresolved is reported as failed and
// one in m_resolving is left waiting, so repeated calls do not repeat the request.
QList<AttachmentShown> MessageListModel::attachmentsShown(const MessageRowModel &row) const
{
    QList<AttachmentShown> shown;
    for (const models::Attachment &attachment : row.attachments) {
        AttachmentShown state;
        std::optional<QString> url
            = m_media.urls ? m_media.urls->known(attachment.path, kAttachmentWidth) : std::nullopt;
        if (!url && m_media.urls) {
            const QString key = providers::AttachmentUrls::cacheKey(attachment.path, kAttachmentWidth);
            if (m_unresolved.contains(key)) {
                state.state = AttachmentShown::State::Failed;
            } else if (!m_resolving.contains(key)) {
                // Entered before the request, because the settled handler ignores a key it does
                // not find here; an answer given during the call would be lost.
                m_resolving.insert(key);
                m_media.urls->resolveAttachmentUrl(attachment.path, kAttachmentWidth);
                // Public addresses are known at once.
                url = m_media.urls->known(attachment.path, kAttachmentWidth);
            }
        }
        if (url && m_media.images) {
            const QUrl address(*url);
            const QImage image = m_media.images->image(address);
            if (!image.isNull())
                state = { AttachmentShown::State::Image, image.size() };
            else if (m_media.images->status(address) == kit::NetworkImageCache::Status::Failed)
                state.state = AttachmentShown::State::Failed;
        }
        shown.append(state);
    }
    return shown;
}

// Gives failed addresses another try when their rows enter the view. If rows 10 to 20 were shown
// and now 15 to 25 are, only 21 to 25 are examined; with their keys removed, the next
// attachmentsShown() requests them again.
void MessageListModel::noteShown(int first, int last)
{
    const auto previous = std::exchange(m_shown, { first, last });
    // The first rows shown are the ones that asked first, not rows coming back.
    if (m_unresolved.isEmpty() || previous.first < 0)
        return;
    for (int modelRow = first; modelRow <= last; ++modelRow) {
        if (modelRow >= previous.first && modelRow <= previous.second)
            continue;
        const auto row = rowAt(modelRow);
        if (!row)
            continue;
        bool again = false;
        // remove() stands to the left of the || so that it runs for each attachment, even after an
        // earlier one has set the flag.
        for (const models::Attachment &attachment : row->attachments)
            again
                = m_unresolved.remove(providers::AttachmentUrls::cacheKey(attachment.path, kAttachmentWidth)) || again;
        if (again)
            emit dataChanged(index(modelRow), index(modelRow));
    }
}

QImage MessageListModel::attachmentImage(int modelRow, int attachment) const
{
    const auto row = rowAt(modelRow);
    if (!row || attachment < 0 || attachment >= row->attachments.size() || !m_media.urls || !m_media.images)
        return {};
    const auto url = m_media.urls->known(row->attachments.at(attachment).path, kAttachmentWidth);
    return url ? m_media.images->image(QUrl(*url)) : QImage();
}

QImage MessageListModel::avatarPicture(int modelRow) const
{
    const auto row = rowAt(modelRow);
    if (!row || !row->avatarPath || !m_media.avatars)
        return {};
    return m_media.avatars->picture(*row->avatarPath, 18);
}

void MessageListModel::mediaChanged(const std::function<bool(const MessageRowModel &)> &uses)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        // A row without a kept view must be computed to be tested, and the result is dropped. That
        // cost is saved if its shape is known and it has neither attachments nor embed images;
        // without a shape the embedImages flag is not up to date, so the row is computed.
        if (const View *kept = m_views.object(entry.message.id)) {
            if (!uses(**kept))
                continue;
        } else if ((entry.message.attachments.isEmpty() && entry.shape && !entry.embedImages) || !uses(computeRow(i))) {
            continue;
        }
        const QModelIndex changed = index(int(i) + offset());
        emit dataChanged(changed, changed);
    }
}

void MessageListModel::watchMedia()
{
    if (m_media.urls) {
        connect(m_media.urls, &providers::AttachmentUrls::settled, this, [this](const QString &key) {
            // Ignores addresses this model did not ask for, and those whose request a reset has
            // cleared.
            if (!m_resolving.remove(key))
                return;
            // A failed address shows the failure; the row asks again when it comes into view again.
            bool resolved = false;
            // Besides matching rows, the predicate records the key in m_unresolved if the address
            // is still unknown, so a failure that concerns no row leaves nothing behind.
            mediaChanged([this, &key, &resolved](const MessageRowModel &row) {
                return std::any_of(row.attachments.cbegin(), row.attachments.cend(), [&](const auto &attachment) {
                    if (providers::AttachmentUrls::cacheKey(attachment.path, kAttachmentWidth) != key)
                        return false;
                    resolved = resolved || m_media.urls->known(attachment.path, kAttachmentWidth).has_value();
                    if (!resolved)
                        m_unresolved.insert(key);
                    return true;
                });
            });
        });
    }
    if (m_media.images) {
        auto imageSettled = [this](const QUrl &url) {
            mediaChanged([this, &url](const MessageRowModel &row) {
                return showsEmbedImage(row, url)
                    || std::any_of(row.attachments.cbegin(), row.attachments.cend(), [&](const auto &attachment) {
                           const auto known
                               = m_media.urls ? m_media.urls->known(attachment.path, kAttachmentWidth) : std::nullopt;
                           return known && QUrl(*known) == url;
                       });
            });
        };
        connect(m_media.images, &kit::NetworkImageCache::imageReady, this, imageSettled);
        connect(m_media.images, &kit::NetworkImageCache::imageFailed, this, imageSettled);
    }
    if (m_media.invites) {
        // Cards are fetched from the store by shownOf(), not held in the kept view, so signalling
        // the row is enough.
        connect(m_media.invites, &InviteCardStore::changed, this, [this](const QString &messageId) {
            const int row = rowOf(messageId);
            if (row >= 0)
                emit dataChanged(index(row), index(row));
        });
    }
    if (m_media.avatars) {
        connect(m_media.avatars, &kit::AvatarPictures::pictureReady, this, [this](const QString &path) {
            mediaChanged([&path](const MessageRowModel &row) { return row.full && row.avatarPath == path; });
        });
    }
}

} // namespace quenli::ui::messages
