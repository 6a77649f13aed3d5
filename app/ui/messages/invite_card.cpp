/*
 * Tracks what is known of each invite in a message and turns it into a card that is measured and
 * painted. The first card() for a message and code makes an entry and starts its look-up; the
 * outcome is written into that entry and changed() names the message, so that the card can be
 * asked for again. From there inviteCardFor makes the model, layoutInviteCard places it and
 * paintInviteCard draws from that layout. Entries can vanish while a look-up or join is suspended,
 * so both coroutines find theirs again by key and serial after waiting.
 */
#include "ui/messages/invite_card.h"

#include "config/theme.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "ui/kit/text_styles.h"
#include "ui/messages/row_glyphs.h"
#include "utils/friendly_error.h"

#include <QCoroTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace quenli::ui::messages {

namespace {

constexpr double kInvitePadding = 12;
constexpr double kTile = 40;
constexpr double kLoadingHeight = 44;
constexpr double kMissingHeight = 44;
constexpr QSizeF kButton { 72, 32 };
// Measuring and painting the red error line share these flags; with different ones the painted
// lines could break elsewhere than the measured height allows for.
constexpr int kInviteWrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;

// This font and the two below serve both layout and painting, so that the text drawn is the text
// that was measured.
QFont nameFont(const QFont &base)
{
    return kit::sizedFont(base, 14, QFont::DemiBold);
}
QFont membersFont(const QFont &base)
{
    return kit::sizedFont(base, 12);
}
QFont errorFont(const QFont &base)
{
    return kit::sizedFont(base, 11);
}

} // namespace

// Works from its arguments alone. Loading wins over everything, then absent data makes the card
// Missing, and the button matters just for an Invite; in the other two states it stays at its
// default, Join.
InviteCardModel inviteCardFor(const QString &code, const InviteCardState &state, bool member)
{
    InviteCardModel card;
    card.code = code;
    if (state.loading)
        return card;
    if (!state.data) {
        card.state = InviteCardModel::State::Missing;
        card.text = state.error.value_or(QStringLiteral("Invite not found or expired"));
        return card;
    }
    card.state = InviteCardModel::State::Invite;
    const QString &name = state.data->serverName;
    card.serverName = name;
    // A server named "garden" gets the letter "G", an empty name gets "?".
    card.initial = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    const int count = state.data->memberCount;
    // One is the sole singular: 0 gives "0 members", 1 gives "1 member".
    card.members = QString::number(count) + QStringLiteral(" member") + (count == 1 ? QString() : QStringLiteral("s"));
    // A failed look-up leaves no data and has returned above, so an error next to data comes from
    // a failed join.
    card.text = state.error.value_or(QString());
    // The joined flag shows the outcome at once, without waiting for setMemberServers to bring the
    // new server; a membership from elsewhere counts just as much.
    if (state.joined || member)
        card.button = InviteCardModel::Button::Joined;
    else if (state.joining)
        card.button = InviteCardModel::Button::Joining;
    return card;
}

// The zone is held by reference and has to outlive the store.
InviteCardStore::InviteCardStore(InviteCardActions actions, core::ErrorZone &zone, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_zone(zone)
{
}

// Returns a Loading card on the first ask, as a new entry starts with loading set. Membership is
// worked out on each call and not stored in the entry, so a new set of servers takes effect
// without touching the entries.
InviteCardModel InviteCardStore::card(const QString &messageId, const QString &code)
{
    const Key key(messageId, code);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        found = m_entries.insert(key, { {}, ++m_serials });
        // The look-up suspends before it reads or changes m_entries, so the iterator still holds
        // below.
        core::detach(m_zone, lookUp(key, found->serial));
    }
    const InviteCardState &state = found->state;
    const bool member = state.data && m_memberServers.contains(state.data->serverId);
    return inviteCardFor(code, state, member);
}

// Unlike card(), this starts no look-up: an unknown card gives nullptr. The pointer leads into the
// hash and is good just until entries are added or removed.
const InviteCardState *InviteCardStore::state(const QString &messageId, const QString &code) const
{
    const auto found = m_entries.constFind(Key(messageId, code));
    return found == m_entries.cend() ? nullptr : &found->state;
}

// The serial guards against a late result. If a card with serial 1 is forgotten and asked for
// again as serial 2, the first look-up still finds the key, but 2 is not 1 and it gets nullptr.
// Don't keep the pointer across a co_await, as the hash may change meanwhile.
InviteCardStore::Entry *InviteCardStore::current(const Key &key, quint64 serial)
{
    const auto found = m_entries.find(key);
    return found != m_entries.end() && found->serial == serial ? &*found : nullptr;
}

// The key is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first wait.
QCoro::Task<> InviteCardStore::lookUp(Key key, quint64 serial)
{
    QPointer<InviteCardStore> guard(this);
    // Cards are first asked for while a row is painted: the request waits for the next turn.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // A card forgotten before this turn costs no request.
    if (!guard || !current(key, serial))
        co_return;
    std::optional<InviteCardData> data;
    std::optional<QString> error;
    // Without a look-up action both results stay empty, and the card ends as Missing with the
    // standard text.
    if (m_actions.lookUp) {
        try {
            const QString code = key.second;
            auto lookUp = m_actions.lookUp(code);
            data = co_await lookUp;
        } catch (...) {
            error = core::describeException(std::current_exception());
        }
    }
    if (!guard)
        co_return;
    Entry *entry = current(key, serial);
    if (!entry)
        co_return;
    entry->state.loading = false;
    entry->state.data = data;
    entry->state.error = error;
    // Sent after the three fields are set, so a slot that asks for the card at once gets the
    // finished state.
    emit changed(key.first);
}

void InviteCardStore::join(const QString &messageId, const QString &code)
{
    const Key key(messageId, code);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    const InviteCardState &state = found->state;
    const bool member = state.data && m_memberServers.contains(state.data->serverId);
    // Loading and Missing cards also carry the default button Join, so the button alone does not
    // prove that there is an invite to join.
    if (inviteCardFor(code, state, member).button != InviteCardModel::Button::Join
        || inviteCardFor(code, state, member).state != InviteCardModel::State::Invite)
        return;
    // Set before the request starts: a second click then finds the button at Joining and returns
    // above.
    found->state.joining = true;
    emit changed(messageId);
    core::detach(m_zone, runJoin(key, found->serial));
}

QCoro::Task<> InviteCardStore::runJoin(Key key, quint64 serial)
{
    QPointer<InviteCardStore> guard(this);
    // The copy keeps the callables and their captures alive through the wait and past the signal
    // below, even if the store is destroyed meanwhile.
    const auto actions = m_actions;
    std::optional<QString> serverId;
    std::optional<QString> error;
    try {
        // A missing action takes the same path as a failed request, so the card leaves Joining and
        // shows a reason.
        if (!actions.join)
            throw core::PlainError(QStringLiteral("Not authenticated"));
        const QString code = key.second;
        auto join = actions.join(code);
        serverId = co_await join;
    } catch (...) {
        error = utils::friendlyError(std::current_exception());
    }
    if (!guard)
        co_return;
    Entry *entry = current(key, serial);
    if (!entry)
        co_return;
    entry->state.joining = false;
    // The id is set exactly when the join ended without throwing. On failure the button returns to
    // Join with the error under the count, and the user can try again.
    if (serverId) {
        entry->state.joined = true;
        entry->state.error.reset();
    } else {
        entry->state.error = error;
    }
    emit changed(key.first);
    // Comes last, when the card is up to date, and uses locals only. If the card or the store went
    // during the join, the returns above skip this too.
    if (serverId && actions.open)
        actions.open(*serverId);
}

// Signals just the messages with a card whose membership flips. Going from servers {a, b} to {b,
// c} touches cards of a and c but not of b.
void InviteCardStore::setMemberServers(QSet<QString> serverIds)
{
    if (serverIds == m_memberServers)
        return;
    QSet<QString> touched;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const auto &data = it->state.data;
        if (data && m_memberServers.contains(data->serverId) != serverIds.contains(data->serverId))
            touched.insert(it.key().first);
    }
    // The new set has to be in place before the signals, since slots may ask for cards. The loop
    // runs over touched, not m_entries, because such an ask can insert an entry; being a set, it
    // names a message with several cards once.
    m_memberServers = std::move(serverIds);
    for (const QString &messageId : std::as_const(touched))
        emit changed(messageId);
}

// Drops the message's cards for every code. A look-up or join still running finds no entry
// afterwards and ends without a signal.
void InviteCardStore::forgetMessage(const QString &messageId)
{
    m_entries.removeIf([&](const auto &entry) { return entry.key().first == messageId; });
}

void InviteCardStore::forgetAll()
{
    // The serial counter is not reset, so results still under way cannot match entries made later.
    m_entries.clear();
}

// Places the parts from the top left corner `at`, no wider than the maximum. Parts a state does
// not use keep their null rects: a Loading card has just its outer rect.
InviteCardLayout layoutInviteCard(const InviteCardModel &card, QPointF at, double width, const QFont &base)
{
    InviteCardLayout layout;
    layout.card = card;
    const double cardWidth = std::min(kInviteCardMaxWidth, width);
    switch (card.state) {
    case InviteCardModel::State::Loading:
        layout.rect = QRectF(at, QSizeF(cardWidth, kLoadingHeight));
        return layout;
    case InviteCardModel::State::Missing: {
        layout.rect = QRectF(at, QSizeF(cardWidth, kMissingHeight));
        layout.tile = QRectF(at.x() + kInvitePadding, at.y() + (kMissingHeight - 18) / 2, 18, 18);
        // The 26 is the 18 wide icon and the gap of 8. At a width of 340 the text is 340 - 24 - 26
        // = 290 wide and ends at 328, one padding short of the edge.
        layout.text = QRectF(layout.tile.right() + 8, at.y(), cardWidth - kInvitePadding * 2 - 26, kMissingHeight);
        return layout;
    }
    case InviteCardModel::State::Invite:
        break;
    }
    const double textLeft = at.x() + kInvitePadding + kTile + 12;
    // At a width of 340 this leaves 340 - 24 - 40 - 12 - 72 - 12 = 180 for text. Below a card
    // width of 180 the floor of 20 takes over, so the wrapping never gets a zero or negative
    // width.
    const double textWidth = std::max(20.0, cardWidth - kInvitePadding * 2 - kTile - 12 - kButton.width() - 12);
    double y = at.y() + kInvitePadding;
    const QFontMetricsF name(nameFont(base));
    layout.name = QRectF(textLeft, y, textWidth, std::ceil(name.height()));
    y = layout.name.bottom() + 2;
    layout.members = QRectF(textLeft, y, textWidth, std::ceil(QFontMetricsF(membersFont(base)).height()));
    y = layout.members.bottom();
    if (!card.text.isEmpty()) {
        // The great height leaves the wrapped text free to grow; the width alone shapes it.
        const QRectF bound
            = QFontMetricsF(errorFont(base)).boundingRect(QRectF(0, 0, textWidth, 1e6), kInviteWrap, card.text);
        layout.text = QRectF(textLeft, y + 2, textWidth, std::ceil(bound.height()));
        y = layout.text.bottom();
    }
    // Text shorter than the tile does not shrink the card: lines of 17 and 15 with their gap of 2
    // make 34, so 40 counts and the card is 64 high. An error line can push it beyond that.
    const double height = std::max(kTile, y - at.y() - kInvitePadding) + kInvitePadding * 2;
    layout.rect = QRectF(at, QSizeF(cardWidth, height));
    layout.tile = QRectF(at.x() + kInvitePadding, at.y() + kInvitePadding, kTile, kTile);
    // Centred on the tile, 4 below its top, and not on the card, so an error line does not move
    // the button.
    layout.button = QRectF(QPointF(layout.rect.right() - kInvitePadding - kButton.width(),
                               at.y() + kInvitePadding + (kTile - kButton.height()) / 2),
        kButton);
    return layout;
}

// Takes its geometry from the layout, so `base` has to be the font that layout was made with. The
// painter's state is restored at the end.
void paintInviteCard(QPainter &p, const InviteCardLayout &layout, const QFont &base, const config::Theme &theme)
{
    const auto &ext = theme.extension;
    const InviteCardModel &card = layout.card;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(config::withOpacity(ext.borderBase, 0.3), 1));
    p.setBrush(config::withOpacity(ext.mutedForeground, 0.06));
    // Half a pixel inwards puts the one pixel outline inside the rect.
    p.drawRoundedRect(layout.rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    switch (card.state) {
    case InviteCardModel::State::Loading:
        // The ring's centre, 21 from the left, is also that of the icon on a Missing card of the
        // same height, so a failed look-up swaps one for the other in place.
        paintRing(p, QPointF(layout.rect.left() + kInvitePadding + 9, layout.rect.center().y()), 8, ext.accent);
        break;
    case InviteCardModel::State::Missing:
        paintBrokenLink(p, layout.tile, ext.mutedForeground);
        p.setFont(kit::sizedFont(base, 13));
        p.setPen(ext.mutedForeground);
        p.drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(p.font()).elidedText(card.text, Qt::ElideRight, layout.text.width()));
        break;
    case InviteCardModel::State::Invite: {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(ext.accent, 0.2));
        p.drawRoundedRect(layout.tile, 10, 10);
        p.setFont(kit::sizedFont(base, 18, QFont::Bold));
        p.setPen(ext.accent);
        p.drawText(layout.tile, Qt::AlignCenter, card.initial);
        p.setFont(nameFont(base));
        p.setPen(theme.onSurface);
        // The name has the height of a single line and is cut with an ellipsis. The metrics read
        // the painter's font, so setFont has to come first.
        p.drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(p.font()).elidedText(card.serverName, Qt::ElideRight, layout.name.width()));
        p.setFont(membersFont(base));
        p.setPen(ext.mutedForeground);
        p.drawText(layout.members, Qt::AlignLeft | Qt::AlignVCenter, card.members);
        if (!card.text.isEmpty()) {
            p.setFont(errorFont(base));
            p.setPen(theme.error);
            p.drawText(layout.text, Qt::AlignLeft | Qt::AlignTop | kInviteWrap, card.text);
        }
        const QRectF button = layout.button;
        // Joined is plain text without a button shape; the other two fill the same rect.
        switch (card.button) {
        case InviteCardModel::Button::Joined:
            p.setFont(kit::sizedFont(base, 13, QFont::DemiBold));
            p.setPen(config::withOpacity(ext.mutedForeground, 0.7));
            p.drawText(button, Qt::AlignCenter, QStringLiteral("Joined"));
            break;
        case InviteCardModel::Button::Joining:
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(ext.accent, 0.45));
            p.drawRoundedRect(button, 6, 6);
            paintRing(p, button.center(), 7, theme.onPrimary);
            break;
        case InviteCardModel::Button::Join:
            p.setPen(Qt::NoPen);
            p.setBrush(ext.accent);
            p.drawRoundedRect(button, 6, 6);
            p.setFont(kit::sizedFont(base, 13, QFont::DemiBold));
            p.setPen(theme.onPrimary);
            p.drawText(button, Qt::AlignCenter, QStringLiteral("Join"));
            break;
        }
        break;
    }
    }
    p.restore();
}

} // namespace quenli::ui::messages
