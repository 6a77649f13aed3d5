/*
 * Replaces live media objects with in-memory ones that a test fills by hand. A participant owns
 * its tracks and publications; a publication only points at its track, and callers get raw
 * pointers that the participant must outlive. Adding or muting something emits nothing: the one
 * signal sent here carries a video frame.
 */
#pragma once

#include "media/participant.h"
#include "media/track.h"
#include "media/track_publication.h"

#include <memory>
#include <vector>

namespace quenli::testing {

/// A video track a test feeds frames into.
class StubVideoTrack final : public media::VideoTrack {
    Q_OBJECT
public:
    explicit StubVideoTrack(QString sid)
        : m_sid(std::move(sid))
    {
    }
    QString sid() const override { return m_sid; }
    void show(const QColor &colour, QSize size = QSize(160, 90))
    {
        QImage frame(size, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels, so the fill has to come before the frame goes
        // out.
        frame.fill(colour);
        emit frameReady(frame);
    }

private:
    QString m_sid;
};

/// A publication with or without its track.
class StubPublication final : public media::TrackPublication {
    Q_OBJECT
public:
    StubPublication(media::TrackKind kind, media::TrackSource source, bool muted, media::Track *track)
        : m_kind(kind)
        , m_source(source)
        , m_muted(muted)
        , m_track(track)
    {
    }
    // Without a track the sid is the fixed "pub", so several trackless publications can't be told
    // apart by it.
    QString sid() const override { return m_track ? m_track->sid() : QStringLiteral("pub"); }
    media::TrackKind kind() const override { return m_kind; }
    media::TrackSource source() const override { return m_source; }
    bool isMuted() const override { return m_muted; }
    media::Track *track() const override { return m_track; }
    void setMuted(bool muted) { m_muted = muted; }

private:
    media::TrackKind m_kind;
    media::TrackSource m_source;
    bool m_muted;
    media::Track *m_track;
};

/// Someone in a room, its publications set by the test.
class StubParticipant final : public media::Participant {
    Q_OBJECT
public:
    explicit StubParticipant(QString identity, QString name = {})
        : m_identity(std::move(identity))
        , m_name(std::move(name))
    {
    }
    QString identity() const override { return m_identity; }
    QString name() const override { return m_name; }
    QString metadata() const override { return {}; }
    QString sid() const override { return QStringLiteral("PA_") + m_identity; }
    // Builds a new list on each call, in the order of adding; the participant keeps ownership of
    // what it points to.
    QList<media::TrackPublication *> publications() const override
    {
        QList<media::TrackPublication *> list;
        for (const auto &publication : m_publications)
            list.append(publication.get());
        return list;
    }

    /// A live camera (or screen) with a track, which it returns.
    StubVideoTrack *addVideo(media::TrackSource source, bool muted = false, bool withTrack = true)
    {
        // Stays null when withTrack is false, and the caller then gets that null back.
        StubVideoTrack *track = nullptr;
        if (withTrack) {
            // The number is the count of tracks so far: the first two tracks of "u-bob" get
            // "u-bob0" and "u-bob1".
            m_tracks.push_back(std::make_unique<StubVideoTrack>(m_identity + QString::number(m_tracks.size())));
            track = m_tracks.back().get();
        }
        m_publications.push_back(std::make_unique<StubPublication>(media::TrackKind::Video, source, muted, track));
        return track;
    }
    StubPublication *addMicrophone(bool muted)
    {
        m_publications.push_back(
            std::make_unique<StubPublication>(media::TrackKind::Audio, media::TrackSource::Microphone, muted, nullptr));
        return m_publications.back().get();
    }

private:
    QString m_identity;
    QString m_name;
    // Declared before the publications and so destroyed after them, which keeps their raw track
    // pointers valid to the end.
    std::vector<std::unique_ptr<StubVideoTrack>> m_tracks;
    std::vector<std::unique_ptr<StubPublication>> m_publications;
};

} // namespace quenli::testing
