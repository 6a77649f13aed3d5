/*
 * Turns a snapshot of a call into the tiles, names and flags that the view draws, and holds the
 * rules for the elapsed time's text and the large tile. The local side comes before the remote
 * one, and a side's screen before its camera. Focus indices refer to that order, so changing it
 * changes which tile is large.
 */
#include "ui/voice/direct_call_model.h"

#include "media/local_participant.h"
#include "media/media_room.h"
#include "media/remote_participant.h"

#include <algorithm>

namespace quenli::ui::voice {

namespace {
// The talking and deafened marks go to the camera tile alone, so someone sharing a screen isn't
// marked twice.
void addPair(QList<CallTile> &tiles, const QString &side, media::Participant *participant, bool talking, bool deafened)
{
    if (sharesScreen(*participant))
        tiles.append({ side + QStringLiteral(":screen"), { participant, TileMode::ScreenShare, false, false } });
    tiles.append({ side + QStringLiteral(":camera"), { participant, TileMode::Camera, talking, deafened } });
}
} // namespace

DirectCallModel directCallFor(const DirectCallInputs &in)
{
    DirectCallModel model;
    model.friendName = in.friendUser ? in.friendUser->displayName : QStringLiteral("Unknown");
    if (in.friendUser)
        model.friendAvatarPath = in.friendUser->avatarPath;
    model.state = in.state;
    media::MediaRoom *room = in.room;
    const bool joined = room && !room->remoteParticipants().isEmpty();
    if (room && room->localParticipant()) {
        media::LocalParticipant *local = room->localParticipant();
        addPair(
            model.tiles, QStringLiteral("local"), local, in.talking.value(local->identity(), false), in.ownDeafened);
    }
    if (joined) {
        media::RemoteParticipant *remote = room->remoteParticipants().first();
        addPair(model.tiles, QStringLiteral("remote"), remote, in.talking.value(remote->identity(), false), false);
    } else if (in.ringing) {
        // The ringing tile takes the remote side's place only until somebody has joined, even if
        // `ringing` is still set then.
        model.tiles.append({ QStringLiteral("remote:ringing"), {} });
    }
    model.showRing = !joined && !in.ringing;
    return model;
}

QString formatCallDuration(std::chrono::seconds elapsed)
{
    // A negative time counts as zero. For 3725 seconds: 1 hour, 62 - 60 = 2 minutes and 3725 -
    // 3720 = 5 seconds, so "1:02:05".
    const qint64 total = std::max<qint64>(0, elapsed.count());
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 - 60 * hours;
    const qint64 seconds = total - 60 * (total / 60);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours == 0)
        return two(minutes) + u':' + two(seconds);
    return QString::number(hours) + u':' + two(minutes) + u':' + two(seconds);
}

int focusedIndexFor(std::optional<int> chosen, const QList<CallTile> &tiles)
{
    // A choice beyond the end of a shortened list is passed over. An empty list gives 0, so
    // callers check for tiles before using the index.
    if (chosen && *chosen >= 0 && *chosen < tiles.size())
        return *chosen;
    for (int i = 0; i < tiles.size(); ++i) {
        if (tiles.at(i).key.startsWith(QLatin1String("remote:")))
            return i;
    }
    return 0;
}

} // namespace quenli::ui::voice
