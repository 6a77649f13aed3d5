/*
 * Holds the messages in order and turns them on demand into row views, which also depend on the
 * message above, the one replied to, users, reactions and colours. Views sit in a bounded cache
 * keyed by message id, while each entry keeps its shape. Most changes store their data first and
 * then pass the affected positions to refresh(), which emits dataChanged for rows whose view
 * differs or is not cached. Positions count messages only; a model row is a position plus
 * offset(), which leaves room for the loading row in front.
 */
#include "ui/messages/message_list_model.h"

#include "ui/messages/invite_card.h"
#include "utils/timestamp.h"

#include <algorithm>
#include <numeric>

namespace quenli::ui::messages {

namespace {

/// Row views kept: well beyond what a scroll's layout asks for around a tall
/// window (200 were made again on every frame of a long scroll), yet bounded.
constexpr int kKeptViews = 2000;

const providers::UserMap &noUsers()
{
    static const providers::UserMap none;
    return none;
}

const QList<models::MessageReaction> &noReactions()
{
    static const QList<models::MessageReaction> none;
    return none;
}

// The user fields a row shows; presence and the like change nothing.
bool shownFieldsDiffer(const models::User &a, const models::User &b)
{
    return a.displayName != b.displayName || a.username != b.username || a.avatarPath != b.avatarPath
        || a.isBot != b.isBot;
}

QHash<QString, models::User> byUsername(const providers::UserMap &users)
{
    // In the cache's order: of two users with one name, the later wins.
    QHash<QString, models::User> map;
    for (const QString &id : users.ids()) {
        if (const auto user = users.value(id))
            map.insert(user->username, *user);
    }
    return map;
}

} // namespace

MessageListModel::MessageListModel(Media media, QObject *parent)
    : QAbstractListModel(parent)
    , m_media(media)
    , m_views(kKeptViews)
{
    watchMedia();
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size()) + offset();
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // With an offset of 1, model row 0 gives -1 and is the loading row, while row 1 gives entry 0.
    // checkIndex() has already bounded the row, so the entry access needs no further test.
    const int at = index.row() - offset();
    const RowMessage *message = at >= 0 ? &m_entries.at(at).message : nullptr;
    switch (role) {
    case IdRole:
        return message ? message->id : QString();
    case KindRole:
        return int(message ? Kind::Message : Kind::LoadingMore);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (!message)
            return QStringLiteral("Loading older messages");
        return viewAt(at)->authorName + QStringLiteral(": ") + message->content.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(KindRole, "kind");
    return names;
}

// Null for the loading row and for rows out of range. The shared pointer keeps the view alive for
// the caller even if the cache drops it meanwhile.
std::shared_ptr<const MessageRowModel> MessageListModel::rowAt(int modelRow) const
{
    const int at = modelRow - offset();
    if (at < 0 || at >= m_entries.size())
        return nullptr;
    return viewAt(at);
}

MessageListModel::View MessageListModel::viewAt(qsizetype at) const
{
    if (const View *kept = m_views.object(m_entries.at(at).message.id))
        return *kept;
    return keep(at, computeRow(at));
}

// The pointer leads into the entry, so it is good only until refresh() resets the shape or the
// entries change.
const RowShape *MessageListModel::shapeAt(int modelRow) const
{
    const int at = modelRow - offset();
    if (at < 0 || at >= m_entries.size())
        return nullptr;
    const Entry &entry = m_entries.at(at);
    if (!entry.shape) {
        // Guesses come for many rows at once: their views are not kept.
        if (const View *kept = m_views.object(entry.message.id))
            note(entry, **kept);
        else
            note(entry, computeRow(at));
    }
    return &*entry.shape;
}

// The flag is set for any embed with an image, without the type and scheme checks of
// embedImageUrl(). It may thus be true too often, which costs mediaChanged() a computed row but
// misses none.
void MessageListModel::note(const Entry &entry, const MessageRowModel &view)
{
    entry.shape = rowShapeOf(view);
    entry.embedImages = std::any_of(view.parts.cbegin(), view.parts.cend(), [](const ContentPart &part) {
        return part.kind == ContentPart::Kind::Embed && part.embed && part.embed->image;
    });
}

// Renews the entry's shape together with the cached view so that the two agree. The cache owns the
// new View and deletes the one it held for this id, so a pointer got earlier from m_views.object()
// must not be used afterwards.
MessageListModel::View MessageListModel::keep(qsizetype at, MessageRowModel view) const
{
    const Entry &entry = m_entries.at(at);
    note(entry, view);
    auto kept = std::make_shared<const MessageRowModel>(std::move(view));
    m_views.insert(entry.message.id, new View(kept));
    return kept;
}

// Remembers the answer for each author, even if it is no colour, so the callback is not run again
// for each of the author's rows.
std::optional<QColor> MessageListModel::nameColorOf(const QString &authorId) const
{
    if (!m_nameColor)
        return std::nullopt;
    auto known = m_nameColors.constFind(authorId);
    if (known == m_nameColors.cend())
        known = m_nameColors.insert(authorId, m_nameColor(authorId));
    return *known;
}

int MessageListModel::rowOf(const QString &id) const
{
    const qsizetype at = positionOf(id);
    return at < 0 ? -1 : int(at) + offset();
}

// The hash stores keys, and a position is the key minus m_firstKey, so prepending leaves the old
// keys alone. With three messages at keys 0 to 2, two prepended ones get -2 and -1, m_firstKey
// becomes -2, and the old first message is found at 0 - (-2) = 2. A removal or an insertion in the
// middle marks the hash stale instead, and the next lookup rebuilds it.
qsizetype MessageListModel::positionOf(const QString &id) const
{
    if (m_positionsStale) {
        m_positions.clear();
        m_positions.reserve(m_entries.size());
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_positions.insert(m_entries.at(i).message.id, i);
        m_firstKey = 0;
        m_positionsStale = false;
    }
    const auto found = m_positions.constFind(id);
    return found == m_positions.cend() ? -1 : *found - m_firstKey;
}

// Makes a view without caching it. If the message replied to is not in the list, replied stays
// null; refreshRepliersOf() renews the row once that message arrives.
MessageRowModel MessageListModel::computeRow(qsizetype at) const
{
    const RowMessage &message = m_entries.at(at).message;
    const RowMessage *above = at > 0 ? &m_entries.at(at - 1).message : nullptr;
    const RowMessage *replied = nullptr;
    if (message.replyTo) {
        const qsizetype target = positionOf(*message.replyTo);
        if (target >= 0)
            replied = &m_entries.at(target).message;
    }
    const auto reactions = m_reactions.constFind(message.id);
    const RowInputs inputs {
        .message = message,
        .flags = rowFlagsFor(above, message, m_threshold),
        .users = m_users ? *m_users : noUsers(),
        .usersByUsername = m_usersByName,
        .replied = replied,
        .reactions = reactions == m_reactions.cend() ? noReactions() : *reactions,
        .ownId = m_ownId,
        .nameColor = nameColorOf(message.authorId),
        .time = utils::formatTimestamp(message.createdAt),
        .editorHeight
        = m_editorHeights.contains(message.id) ? std::optional(m_editorHeights.value(message.id)) : std::nullopt,
    };
    return messageRowFor(inputs);
}

// Skips positions outside the list, so callers may pass a -1 from positionOf() or at + 1 for the
// last row untested. It must run after the insertion or removal has ended, since it signals rows
// at their new places.
void MessageListModel::refresh(const QList<qsizetype> &positions)
{
    for (const qsizetype at : positions) {
        if (at < 0 || at >= m_entries.size())
            continue;
        // A view not kept cannot be compared: its row is signalled, the view
        // made only when the row is asked for again.
        const Entry &entry = m_entries.at(at);
        if (const View *kept = m_views.object(entry.message.id)) {
            MessageRowModel next = computeRow(at);
            if (next == **kept)
                continue;
            keep(at, std::move(next));
        } else {
            // The shape came from data that may have changed, so shapeAt() has to derive it again.
            entry.shape.reset();
        }
        const QModelIndex changed = index(int(at) + offset());
        emit dataChanged(changed, changed);
    }
}

void MessageListModel::refreshAll()
{
    QList<qsizetype> all(m_entries.size());
    std::iota(all.begin(), all.end(), qsizetype(0));
    refresh(all);
}

// m_repliers leads from a message id to its repliers, even while the message itself is not in the
// list. If B replies to A and A is loaded later, adding A finds B here and gives B's view the
// message it lacked.
void MessageListModel::refreshRepliersOf(const QStringList &ids)
{
    QList<qsizetype> positions;
    for (const QString &id : ids) {
        for (auto it = m_repliers.constFind(id); it != m_repliers.cend() && it.key() == id; ++it)
            positions.append(positionOf(it.value()));
    }
    refresh(positions);
}

// Users, reactions and editor heights stay, as they are held by id apart from the entries and
// apply to the new rows too.
void MessageListModel::resetRows(const QList<RowMessage> &rows)
{
    beginResetModel();
    if (m_media.invites)
        m_media.invites->forgetAll();
    m_entries.clear();
    m_entries.reserve(rows.size());
    m_repliers.clear();
    m_resolving.clear();
    m_unresolved.clear();
    // noteShown() takes -1 as nothing shown before, so the next range does not count as rows
    // coming back.
    m_shown = { -1, -1 };
    m_views.clear();
    for (const RowMessage &row : rows) {
        if (row.replyTo)
            m_repliers.insert(*row.replyTo, row.id);
        m_entries.append({ row, std::nullopt, false });
    }
    // Must precede the views made below, because computeRow() looks up replied messages through
    // positionOf() and the hash still describes the old list. With 2500 messages and room for 2000
    // views, the loop starts at position 500.
    m_positionsStale = true;
    // The newest rows are the ones shown first.
    for (qsizetype i = std::max<qsizetype>(0, m_entries.size() - m_views.maxCost()); i < m_entries.size(); ++i)
        viewAt(i);
    endResetModel();
}

// No existing row gets a new neighbour above it, so only repliers to the new messages need a
// refresh.
void MessageListModel::appendRows(const QList<RowMessage> &rows)
{
    if (rows.isEmpty())
        return;
    const qsizetype first = m_entries.size();
    beginInsertRows({}, int(first) + offset(), int(first + rows.size()) - 1 + offset());
    QStringList ids;
    for (const RowMessage &row : rows) {
        if (row.replyTo)
            m_repliers.insert(*row.replyTo, row.id);
        // The key is taken before the entry is appended: with m_firstKey at -2 and 5 entries it is
        // 3, which positionOf() turns back into position 5.
        if (!m_positionsStale)
            m_positions.insert(row.id, m_firstKey + m_entries.size());
        m_entries.append({ row, std::nullopt, false });
        ids.append(row.id);
    }
    endInsertRows();
    refreshRepliersOf(ids);
}

void MessageListModel::prependRows(const QList<RowMessage> &rows)
{
    if (rows.isEmpty())
        return;
    // An offset of 1 keeps the loading row on top: three messages go in as model rows 1 to 3.
    beginInsertRows({}, offset(), int(rows.size()) - 1 + offset());
    // The list keeps room at its front, so a page costs its own length, not the list's.
    m_entries.insert(0, rows.size(), Entry {});
    m_firstKey -= rows.size();
    QStringList ids;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowMessage &row = rows.at(i);
        if (row.replyTo)
            m_repliers.insert(*row.replyTo, row.id);
        m_entries[i].message = row;
        if (!m_positionsStale)
            m_positions.insert(row.id, m_firstKey + i);
        ids.append(row.id);
    }
    endInsertRows();
    // The old first row has a neighbour above it now.
    refresh({ rows.size() });
    refreshRepliersOf(ids);
}

void MessageListModel::replaceRow(const RowMessage &row)
{
    const qsizetype at = positionOf(row.id);
    if (at < 0)
        return;
    // This refers into m_entries, so the reply links are moved before the assignment below
    // overwrites the old message.
    const RowMessage &old = m_entries.at(at).message;
    if (old.replyTo != row.replyTo) {
        if (old.replyTo)
            m_repliers.remove(*old.replyTo, old.id);
        if (row.replyTo)
            m_repliers.insert(*row.replyTo, row.id);
    }
    m_entries[at].message = row;
    // The next row was computed with this one as its neighbour above, so it is compared too.
    refresh({ at, at + 1 });
    refreshRepliersOf({ row.id });
}

// The links of messages that reply to this one stay in m_repliers: their rows are refreshed now to
// lose it, and again should it return.
void MessageListModel::removeRow(const QString &removed)
{
    // A copy: callers may pass the id held by the entry that goes.
    const QString id = removed;
    const qsizetype at = positionOf(id);
    if (at < 0)
        return;
    beginRemoveRows({}, int(at) + offset(), int(at) + offset());
    const RowMessage &old = m_entries.at(at).message;
    if (old.replyTo)
        m_repliers.remove(*old.replyTo, old.id);
    m_entries.removeAt(at);
    m_views.remove(id);
    m_positionsStale = true;
    endRemoveRows();
    if (m_media.invites)
        m_media.invites->forgetMessage(id);
    // The row that was below has another neighbour above it.
    refresh({ at });
    refreshRepliersOf({ id });
}

// Changes the list step by step so that messages kept in order retain their views and persistent
// indexes. From A B C to A X B Y, C is removed, A is kept, X goes in at position 1 before B, and Y
// is appended. From A B to B A the order test fails and the list is reset.
void MessageListModel::syncRows(const QList<RowMessage> &rows)
{
    QHash<QString, qsizetype> next;
    next.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        next.insert(rows.at(i).id, i);
    // Removals, from the end.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (!next.contains(m_entries.at(i).message.id))
            removeRow(m_entries.at(i).message.id);
    }
    // The rows kept must keep their order; otherwise start over.
    qsizetype last = -1;
    for (const Entry &entry : std::as_const(m_entries)) {
        const qsizetype at = next.value(entry.message.id);
        if (at < last) {
            // The reset empties the list this loop walks, so the function must return right after
            // it.
            resetRows(rows);
            return;
        }
        last = at;
    }
    // Insertions, a run at a time, then the changed rows.
    qsizetype held = 0;
    for (qsizetype i = 0; i < rows.size();) {
        if (held < m_entries.size() && m_entries.at(held).message.id == rows.at(i).id) {
            if (!(m_entries.at(held).message == rows.at(i)))
                replaceRow(rows.at(i));
            ++held;
            ++i;
            continue;
        }
        // The run ends at the message held next; once the held entries are used up, it takes all
        // that is left of rows.
        qsizetype end = i;
        while (end < rows.size() && (held >= m_entries.size() || m_entries.at(held).message.id != rows.at(end).id))
            ++end;
        const QList<RowMessage> run = rows.mid(i, end - i);
        if (held == m_entries.size()) {
            appendRows(run);
        } else if (held == 0) {
            prependRows(run);
        } else {
            beginInsertRows({}, int(held) + offset(), int(held + run.size()) - 1 + offset());
            QStringList ids;
            for (qsizetype k = 0; k < run.size(); ++k) {
                if (run.at(k).replyTo)
                    m_repliers.insert(*run.at(k).replyTo, run.at(k).id);
                m_entries.insert(held + k, { run.at(k), std::nullopt, false });
                ids.append(run.at(k).id);
            }
            // An insertion in the middle moves only the messages after it, which a change of
            // m_firstKey cannot express.
            m_positionsStale = true;
            endInsertRows();
            refresh({ held + run.size() });
            refreshRepliersOf(ids);
        }
        held += run.size();
        i = end;
    }
}

// The flag changes between begin and end, so that the row count changes within the announced step.
// Messages keep their positions while their model rows shift by one.
void MessageListModel::setLoadingMore(bool loading)
{
    if (loading == m_loadingMore)
        return;
    if (loading) {
        beginInsertRows({}, 0, 0);
        m_loadingMore = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, 0, 0);
        m_loadingMore = false;
        endRemoveRows();
    }
}

// Compares with the old map before replacing it, then refreshes rows that may show a changed user:
// as author, as author of the message replied to, through a reaction or through a mention in the
// text.
void MessageListModel::setUsers(std::shared_ptr<const providers::UserMap> users)
{
    if (!users)
        users = std::make_shared<const providers::UserMap>();
    QSet<QString> changed;
    QStringList names;
    for (const QString &id : users->ids()) {
        const auto now = users->value(id);
        const auto before = m_users ? m_users->value(id) : std::nullopt;
        if (before && !shownFieldsDiffer(*before, *now))
            continue;
        changed.insert(id);
        // Both names are searched for, since a text may mention the old or the new one. The search
        // is for a plain substring, so @ann also finds @anna; such a hit costs a comparison or a
        // needless signal, not a wrong row.
        names.append(QLatin1Char('@') + now->username);
        if (before)
            names.append(QLatin1Char('@') + before->username);
    }
    m_users = std::move(users);
    if (changed.isEmpty())
        return;
    m_usersByName = byUsername(*m_users);
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        bool affected = changed.contains(entry.message.authorId);
        if (!affected && entry.message.replyTo) {
            const qsizetype target = positionOf(*entry.message.replyTo);
            affected = target >= 0 && changed.contains(m_entries.at(target).message.authorId);
        }
        if (!affected) {
            for (const models::MessageReaction &reaction : m_reactions.value(entry.message.id))
                affected = affected || changed.contains(reaction.userId);
        }
        if (!affected && entry.message.content) {
            for (const QString &name : std::as_const(names))
                affected = affected || entry.message.content->contains(name);
        }
        if (affected)
            positions.append(i);
    }
    refresh(positions);
}

// The first pass finds new and altered reactions, the second finds messages that the new map no
// longer has. Ids not in the list become -1, which refresh() skips.
void MessageListModel::setReactions(const providers::ReactionMap &reactions)
{
    QSet<QString> changed;
    for (auto it = reactions.cbegin(); it != reactions.cend(); ++it) {
        const auto old = m_reactions.constFind(it.key());
        if (old == m_reactions.cend() || *old != it.value())
            changed.insert(it.key());
    }
    for (auto it = m_reactions.cbegin(); it != m_reactions.cend(); ++it) {
        if (!reactions.contains(it.key()))
            changed.insert(it.key());
    }
    m_reactions = reactions;
    QList<qsizetype> positions;
    for (const QString &id : std::as_const(changed))
        positions.append(positionOf(id));
    refresh(positions);
}

void MessageListModel::setThreshold(std::optional<core::UtcTime> threshold)
{
    if (threshold == m_threshold)
        return;
    const std::optional<core::UtcTime> before = std::exchange(m_threshold, threshold);
    QList<qsizetype> positions;
    // Tests the flags under both thresholds, so a move that changes no row's flags signals nothing
    // and makes no views.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const RowMessage *above = i > 0 ? &m_entries.at(i - 1).message : nullptr;
        if (rowFlagsFor(above, m_entries.at(i).message, m_threshold)
            != rowFlagsFor(above, m_entries.at(i).message, before))
            positions.append(i);
    }
    refresh(positions);
}

void MessageListModel::setOwnId(const QString &ownId)
{
    if (ownId == m_ownId)
        return;
    m_ownId = ownId;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_reactions.contains(m_entries.at(i).message.id))
            positions.append(i);
    }
    refresh(positions);
}

// Two callables cannot be compared, so each call counts as a change for all rows.
void MessageListModel::setNameColor(NameColor nameColor)
{
    m_nameColor = std::move(nameColor);
    m_nameColors.clear();
    refreshAll();
}

void MessageListModel::refreshNameColors()
{
    if (!m_nameColor)
        return;
    // Only the colour is asked again, once an author, not the whole row: a
    // role change touches every row's author.
    QSet<QString> changed;
    for (auto it = m_nameColors.begin(); it != m_nameColors.end(); ++it) {
        std::optional<QColor> now = m_nameColor(it.key());
        if (now != *it) {
            *it = std::move(now);
            changed.insert(it.key());
        }
    }
    if (changed.isEmpty())
        return;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const RowMessage &message = m_entries.at(i).message;
        if (!changed.contains(message.authorId))
            continue;
        // A cached view is copied and recoloured, and keep() then replaces the original. An
        // uncached row needs only the signal, as computeRow() will find the new colour in
        // m_nameColors.
        if (const View *kept = m_views.object(message.id)) {
            MessageRowModel view = **kept;
            view.nameColor = m_nameColors.value(message.authorId);
            keep(i, std::move(view));
        }
        const QModelIndex row = index(int(i) + offset());
        emit dataChanged(row, row);
    }
}

// A height is stored even if its message is not in the list, and is used when the row is computed
// later; nullopt takes it away.
void MessageListModel::setEditorHeight(const QString &id, std::optional<int> height)
{
    if (height)
        m_editorHeights.insert(id, *height);
    else
        m_editorHeights.remove(id);
    refresh({ positionOf(id) });
}

} // namespace quenli::ui::messages
