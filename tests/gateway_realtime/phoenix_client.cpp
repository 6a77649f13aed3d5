/*
 * Drives one websocket from a test and turns its callbacks into calls that wait. Outgoing messages
 * are numbered and encoded for the chosen protocol version; incoming text is decoded into a Frame
 * and stored in arrival order. The waiting calls search that store and mark what they hand out, so
 * a frame may arrive before or after the test asks for it. Call open() before sending or joining.
 */
#include "phoenix_client.h"

#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace quenli::testing {

namespace {

// A null ref and an empty one differ on the wire, so an empty string is sent as JSON null.
QJsonValue refValue(const QString &ref)
{
    return ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref);
}

} // namespace

PhoenixClient::PhoenixClient(QString vsn)
    : m_vsn(std::move(vsn))
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &PhoenixClient::onText);
}

bool PhoenixClient::open(const QUrl &base, const QString &apiKey)
{
    QUrl url = base;
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    if (!apiKey.isEmpty())
        query.addQueryItem(QStringLiteral("apikey"), apiKey);
    query.addQueryItem(QStringLiteral("vsn"), m_vsn);
    url.setQuery(query);
    m_socket.open(url);
    // Either end state stops the wait, so a refused connection returns false without running out
    // the timeout.
    return waitUntil([this] {
        return m_socket.state() == QAbstractSocket::ConnectedState
            || m_socket.state() == QAbstractSocket::UnconnectedState;
    }) && isOpen();
}

bool PhoenixClient::waitClosed()
{
    return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
}

QString PhoenixClient::send(
    const QString &topic, const QString &event, const QJsonObject &payload, const QString &joinRef)
{
    // Refs are decimal strings from one counter for the whole client, so a ref is unique across
    // its topics.
    const QString ref = QString::number(m_nextRef++);
    QJsonDocument document;
    // Version 2.0.0 frames are arrays read by position; other versions use an object with named
    // fields.
    if (m_vsn == u"2.0.0")
        document = QJsonDocument(QJsonArray { refValue(joinRef), ref, topic, event, payload });
    else
        document = QJsonDocument(QJsonObject { { QStringLiteral("topic"), topic }, { QStringLiteral("event"), event },
            { QStringLiteral("payload"), payload }, { QStringLiteral("ref"), ref },
            { QStringLiteral("join_ref"), refValue(joinRef) } });
    m_socket.sendTextMessage(QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
    return ref;
}

Frame PhoenixClient::join(const QString &name, const QJsonObject &config, const QString &accessToken)
{
    QJsonObject payload { { QStringLiteral("config"), config } };
    if (!accessToken.isEmpty())
        payload.insert(QStringLiteral("access_token"), accessToken);
    // A join names itself: its join_ref equals its own ref. The counter is read here and advanced
    // by send(), so nothing may be sent in between. On a fresh client both are "1" and the next
    // message gets "2".
    const QString ref = QString::number(m_nextRef);
    m_joinRefs.insert(name, ref);
    send(QStringLiteral("realtime:") + name, QStringLiteral("phx_join"), payload, ref);
    return replyTo(ref).value_or(Frame {});
}

std::optional<Frame> PhoenixClient::replyTo(const QString &ref)
{
    return take([&](const Frame &frame) { return frame.event == u"phx_reply" && frame.ref == ref; });
}

std::optional<Frame> PhoenixClient::take(const std::function<bool(const Frame &)> &match, int timeoutMs)
{
    std::optional<Frame> found;
    waitUntil(
        [&] {
            // Scans from the oldest frame, so matches come out in arrival order whatever other
            // frames lie between them.
            for (qsizetype i = 0; i < m_frames.size(); ++i) {
                if (!m_taken.at(i) && match(m_frames.at(i))) {
                    // Frames are marked, not removed, which keeps m_frames and m_taken aligned by
                    // index.
                    m_taken[i] = true;
                    found = m_frames.at(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<Frame> PhoenixClient::take(const QString &topic, const QString &event)
{
    const QString fullTopic = QStringLiteral("realtime:") + topic;
    return take([&](const Frame &frame) { return frame.topic == fullTopic && frame.event == event; });
}

QList<Frame> PhoenixClient::pending() const
{
    QList<Frame> frames;
    for (qsizetype i = 0; i < m_frames.size(); ++i) {
        if (!m_taken.at(i))
            frames.append(m_frames.at(i));
    }
    return frames;
}

void PhoenixClient::onText(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    Frame frame;
    // The format is detected from the text, not from m_vsn. Text that is not JSON still adds a
    // frame, with every field empty.
    if (document.isArray()) {
        const QJsonArray array = document.array();
        frame.joinRef = array.at(0).toString();
        frame.ref = array.at(1).toString();
        frame.topic = array.at(2).toString();
        frame.event = array.at(3).toString();
        frame.payload = array.at(4).toObject();
    } else {
        const QJsonObject object = document.object();
        // Records only whether the key was there, even with a null value, so a test can tell a
        // missing join_ref from a null one.
        frame.joinRef = object.contains(u"join_ref") ? QStringLiteral("<present>") : QString();
        frame.ref = object.value(u"ref").toString();
        frame.topic = object.value(u"topic").toString();
        frame.event = object.value(u"event").toString();
        frame.payload = object.value(u"payload").toObject();
    }
    m_frames.append(frame);
    m_taken.append(false);
}

} // namespace quenli::testing
