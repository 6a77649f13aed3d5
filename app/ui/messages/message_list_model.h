#pragma once

#include "providers/reactions_notifier.h"
#include "providers/user_map.h"
#include "ui/messages/message_row_model.h"
#include "ui/messages/row_layout.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QMultiHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::providers {
class AttachmentUrls;
}

namespace quenli::ui::kit {
class AvatarPictures;
class NetworkImageCache;
} // namespace quenli::ui::kit

namespace quenli::ui::messages {

class InviteCardStore;

/// The width attachment images are asked for in rows.
inline constexpr int kAttachmentImageWidth = 500;

/// One message of a list, with what it keeps of its view when that is not kept.
struct ListEntry {
    RowMessage message;
    /// Of its view when last made; none after a change not yet made into one.
    mutable std::optional<RowShape> shape;
    mutable bool embedImages = false;
};

/// The rows of one conversation, oldest first, each identified by its
/// message id: rows are inserted, removed and changed one by one (a reset
/// only for another conversation), so views keep their scroll position and
/// the state of each row. While an older page loads, row 0 is a loading row.
///
/// A row's view (its parsed markup, chips, reply line) is kept only for the
/// rows recently asked for, as many as a screen and its margins show; the
/// others are made again from the held message when they are asked for.
class MessageListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,
    };
    enum class Kind { Message, LoadingMore };

    /// Where images, avatar pictures and attachment addresses come from;
    /// any may be null (then rows show their placeholders).
    struct Media {
        providers::AttachmentUrls *urls = nullptr;
        kit::NetworkImageCache *images = nullptr;
        kit::AvatarPictures *avatars = nullptr;
        /// The invite cards' look-ups and joins.
        InviteCardStore *invites = nullptr;
    };
    /// The author's role colour, if any.
    using NameColor = std::function<std::optional<QColor>(const QString &userId)>;

    explicit MessageListModel(Media media, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows, as the holder's changes come.
    void resetRows(const QList<RowMessage> &rows);
    /// How many rows keep their view; the others make it again when asked.
    void setKeptViews(int count) { m_views.setMaxCost(count); }
    void appendRows(const QList<RowMessage> &rows);
    void prependRows(const QList<RowMessage> &rows);
    void replaceRow(const RowMessage &row);
    void removeRow(const QString &id);
    /// Any other change: removals, insertions and changes found by id; a new
    /// order resets.
    void syncRows(const QList<RowMessage> &rows);
    void setLoadingMore(bool loading);

    // What rows show besides the messages.
    void setUsers(std::shared_ptr<const providers::UserMap> users);
    void setReactions(const providers::ReactionMap &reactions);
    void setThreshold(std::optional<core::UtcTime> threshold);
    void setOwnId(const QString &ownId);
    const QString &ownId() const { return m_ownId; }
    void setNameColor(NameColor nameColor);
    /// The role colours changed: rows whose author's colour is now another show it.
    void refreshNameColors();
    /// A row being edited keeps this much room for its edit field; none ends it.
    void setEditorHeight(const QString &id, std::optional<int> height);

    int messageCount() const { return int(m_entries.size()); }
    bool isLoadingMore() const { return m_loadingMore; }
    /// The row of message `at` (0 = oldest), not counting the loading row.
    MessageRowModel rowModel(int at) const { return *viewAt(at); }
    /// Model row of a message id, or -1.
    int rowOf(const QString &id) const;
    /// The message of a model row, or null for the loading row.
    std::shared_ptr<const MessageRowModel> rowAt(int modelRow) const;
    /// What a guess at a model row's height needs, or null for the loading row.
    const RowShape *shapeAt(int modelRow) const;
    /// How far each attachment, embed picture and invite card of a model row
    /// has come; asks for what is missing.
    RowShown shownOf(int modelRow) const;
    /// Model rows `first` to `last` are in view: attachments whose address
    /// failed while their row was out of view are asked for again.
    void noteShown(int first, int last);
    /// The loaded picture of embed block `embed` (counting blocks only) of a model row, or null.
    QImage embedImage(int modelRow, int embed) const;
    /// Joins the server of the invite card for `code` in a model row.
    void joinInvite(int modelRow, const QString &code);
    /// The loaded image of attachment `attachment` of a model row, or null.
    QImage attachmentImage(int modelRow, int attachment) const;
    /// The avatar picture of a model row's author, or null.
    QImage avatarPicture(int modelRow) const;

private:
    using Entry = ListEntry;
    using View = std::shared_ptr<const MessageRowModel>;

    int offset() const { return m_loadingMore ? 1 : 0; }
    MessageRowModel computeRow(qsizetype at) const;
    /// The kept view of message `at`, made now when it is not kept.
    View viewAt(qsizetype at) const;
    /// Keeps `view` as message `at`'s.
    View keep(qsizetype at, MessageRowModel view) const;
    /// Notes what the entry keeps of its view.
    static void note(const Entry &entry, const MessageRowModel &view);
    std::optional<QColor> nameColorOf(const QString &authorId) const;
    /// Recomputes the rows at these message positions; signals those that changed.
    void refresh(const QList<qsizetype> &positions);
    void refreshAll();
    void refreshRepliersOf(const QStringList &ids);
    qsizetype positionOf(const QString &id) const;
    void watchMedia();
    /// Signals the rows whose view `uses` the media; rows not kept are made
    /// for the question only when they hold media at all.
    void mediaChanged(const std::function<bool(const MessageRowModel &)> &uses);
    QList<AttachmentShown> attachmentsShown(const MessageRowModel &row) const;
    QList<EmbedImageShown> embedImagesShown(const MessageRowModel &row) const;

    Media m_media;
    QList<Entry> m_entries;
    bool m_loadingMore = false;
    /// Message id to its key: its position plus `m_firstKey`, so a page added
    /// at the front shifts every position without touching them. Rebuilt after
    /// changes that shift positions in the middle.
    mutable QHash<QString, qsizetype> m_positions;
    mutable qsizetype m_firstKey = 0;
    mutable bool m_positionsStale = false;
    /// Answered message id to the ids of the messages answering it.
    QMultiHash<QString, QString> m_repliers;
    std::shared_ptr<const providers::UserMap> m_users;
    QHash<QString, models::User> m_usersByName;
    providers::ReactionMap m_reactions;
    std::optional<core::UtcTime> m_threshold;
    QString m_ownId;
    NameColor m_nameColor;
    /// The colour last given for each author.
    mutable QHash<QString, std::optional<QColor>> m_nameColors;
    /// Views by message id, the most recently asked for.
    mutable QCache<QString, View> m_views;
    QHash<QString, int> m_editorHeights;
    /// Attachment keys whose address request runs.
    mutable QSet<QString> m_resolving;
    /// Attachment keys whose address could not be had: their rows show the
    /// failure until they come into view again.
    QSet<QString> m_unresolved;
    /// The model rows last in view.
    std::pair<int, int> m_shown { -1, -1 };
};

} // namespace quenli::ui::messages

// Moved as bytes when the list grows: a message arriving at the end of a long
// list costs no copy of every row.
Q_DECLARE_TYPEINFO(quenli::ui::messages::ListEntry, Q_RELOCATABLE_TYPE);
