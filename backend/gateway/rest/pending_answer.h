#pragma once

#include "gateway/http/http_message.h"

#include <QHash>
#include <QObject>

namespace quenli::gateway::rest {

/// A request handed to another thread, kept in the frame of the coroutine
/// that waits for its answer and listed by id while it waits: when that
/// frame goes first, a late answer finds nobody to wake.
class PendingAnswer : public QObject {
    Q_OBJECT
public:
    PendingAnswer(QHash<quint64, PendingAnswer *> &waiting, quint64 id)
        : m_waiting(waiting)
        , m_id(id)
    {
        m_waiting.insert(m_id, this);
    }
    ~PendingAnswer() override { m_waiting.remove(m_id); }

    void finish(http::HttpResponse answer)
    {
        response = std::move(answer);
        emit answered();
    }

    http::HttpResponse response;

signals:
    void answered();

private:
    QHash<quint64, PendingAnswer *> &m_waiting;
    quint64 m_id;
};

} // namespace quenli::gateway::rest
