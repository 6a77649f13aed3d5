/*
 * Stands in for the network: each request is matched against scripted answers and resolved on a
 * later event loop turn. send() tries one-off scripts first, then standing ones, then the
 * fallback, and fails the test if none applies. Matching needs an equal method and a target
 * contained in the request's path and query, so short targets match widely.
 */
#include "support/fake_transport.h"

#include <QCoroSignal>
#include <QCoroTimer>

#include <QPointer>
#include <QTest>

#include <chrono>

namespace quenli::testing {

// The query stays percent-encoded while path() returns the path decoded, so scripts must spell
// targets that way: "/a b?x=1%202".
QString targetOf(const supabase::HttpRequest &request)
{
    const QString query = request.url.query(QUrl::FullyEncoded);
    return request.url.path() + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
}

void FakeTransport::on(const QByteArray &method, const QString &target, int status, const QByteArray &body,
    const supabase::HttpHeaders &headers)
{
    m_scripts.append({ method, target, supabase::HttpResponse { status, headers, body }, std::nullopt });
}

void FakeTransport::always(const QByteArray &method, const QString &target, int status, const QByteArray &body,
    const supabase::HttpHeaders &headers)
{
    Script script { method, target, supabase::HttpResponse { status, headers, body }, std::nullopt };
    // Replacing needs an exactly equal target and keeps its place. Place matters because send()
    // takes the first match: "/a" added before "/a/b" answers both.
    for (Script &standing : m_standing) {
        if (standing.method == method && standing.target == target) {
            standing = script;
            return;
        }
    }
    m_standing.append(script);
}

void FakeTransport::onFailure(const QByteArray &method, const QString &target, core::NetworkError::Kind kind)
{
    m_scripts.append({ method, target, {}, kind });
}

void FakeTransport::answerEverything(int status, const QByteArray &body)
{
    m_fallback = supabase::HttpResponse { status, {}, body };
}

void FakeTransport::release()
{
    // Cleared before the signal, since resumed sends check it again.
    m_holding = false;
    emit released();
}

QStringList FakeTransport::unused() const
{
    QStringList list;
    for (const Script &script : m_scripts)
        list.append(QString::fromLatin1(script.method) + QLatin1Char(' ') + script.target);
    return list;
}

int FakeTransport::count(const QByteArray &method, const QString &target) const
{
    int n = 0;
    for (const auto &request : m_requests) {
        if (request.method == method && targetOf(request).contains(target))
            ++n;
    }
    return n;
}

void FakeTransport::clear()
{
    // The fallback, the hold and the in-flight count survive.
    m_requests.clear();
    m_unexpected.clear();
    m_scripts.clear();
    m_standing.clear();
}

QCoro::Task<supabase::HttpResponse> FakeTransport::send(supabase::HttpRequest request)
{
    QPointer<FakeTransport> guard(this);
    m_requests.append(request);
    const QString target = targetOf(request);
    std::optional<Script> script;
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        if (m_scripts[i].method == request.method && target.contains(m_scripts[i].target)) {
            // One-off scripts are removed when matched, so repeated requests use them up in order.
            script = m_scripts.takeAt(i);
            break;
        }
    }
    for (qsizetype i = 0; !script && i < m_standing.size(); ++i) {
        if (m_standing[i].method == request.method && target.contains(m_standing[i].target))
            script = m_standing[i];
    }
    if (!script && m_fallback)
        script = Script { request.method, target, *m_fallback, std::nullopt };
    if (!script) {
        const QString what = QString::fromLatin1(request.method) + QLatin1Char(' ') + target;
        m_unexpected.append(what);
        QTest::qFail(qPrintable(QStringLiteral("unexpected request ") + what), __FILE__, __LINE__);
        // Thrown before m_inFlight is raised, so the count stays balanced.
        throw std::logic_error("unexpected request: " + what.toStdString());
    }
    // Never answer inside the call: real replies arrive on a later turn.
    ++m_inFlight;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The transport may be destroyed while this coroutine is suspended, so guard is checked before
    // members are touched. The loop covers a new hold() made before resuming.
    while (guard && m_holding)
        co_await qCoro(this, &FakeTransport::released);
    if (guard)
        --m_inFlight;
    // The script is a local copy, so clear() cannot affect a request already waiting.
    if (script->failure)
        throw core::NetworkError(*script->failure, QStringLiteral("Connection refused"));
    co_return script->response;
}

} // namespace quenli::testing
