#pragma once

#include "core/errors.h"
#include "supabase/transport.h"

#include <QObject>
#include <QStringList>

#include <optional>

namespace quenli::testing {

/// A transport that answers only what a test scripted, in order, one event
/// loop turn later (or when released while held). Anything else is recorded
/// in unexpected() and fails the request.
class FakeTransport final : public QObject, public supabase::Transport {
    Q_OBJECT

public:
    /// Answers the next request whose method matches and whose
    /// "path?query" contains `target`.
    void on(const QByteArray &method, const QString &target, int status, const QByteArray &body = {},
        const supabase::HttpHeaders &headers = {});
    void onFailure(const QByteArray &method, const QString &target,
        core::NetworkError::Kind kind = core::NetworkError::Kind::Socket);
    /// Answers every matching request, for as long as the test runs, after
    /// the one-off answers of on() are used up; a later call for the same
    /// method and target replaces the answer.
    void always(const QByteArray &method, const QString &target, int status, const QByteArray &body = {},
        const supabase::HttpHeaders &headers = {});
    /// Answers every request not otherwise scripted with `status` and `body`.
    void answerEverything(int status, const QByteArray &body);

    /// While held, answers wait until release().
    void hold() { m_holding = true; }
    void release();

    [[nodiscard]] QCoro::Task<supabase::HttpResponse> send(supabase::HttpRequest request) override;

    const QList<supabase::HttpRequest> &requests() const { return m_requests; }
    /// Requests sent and not yet answered.
    int inFlight() const { return m_inFlight; }
    const QStringList &unexpected() const { return m_unexpected; }
    /// Scripted answers nobody asked for.
    QStringList unused() const;
    int count(const QByteArray &method, const QString &target) const;
    void clear();

signals:
    void released();

private:
    struct Script {
        QByteArray method;
        QString target;
        supabase::HttpResponse response;
        std::optional<core::NetworkError::Kind> failure;
    };

    QList<Script> m_scripts;
    QList<Script> m_standing;
    std::optional<supabase::HttpResponse> m_fallback;
    QList<supabase::HttpRequest> m_requests;
    QStringList m_unexpected;
    bool m_holding = false;
    int m_inFlight = 0;
};

/// "path?query" of a request, as sent.
QString targetOf(const supabase::HttpRequest &request);

} // namespace quenli::testing
