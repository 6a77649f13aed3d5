#pragma once

#include "gateway/http/http_message.h"

#include <QHash>
#include <QMutex>
#include <QObject>

#include <memory>

namespace quenli::gateway::rest {

class PendingAnswer;

/// Where answers from another thread find the requests that wait for them.
/// Shared by both threads; outlives either side's objects.
class AnswerBox {
public:
    quint64 nextId()
    {
        const QMutexLocker lock(&m_mutex);
        return ++m_lastId;
    }

    /// Wakes the request `id` with `response` on its own thread; nothing
    /// when it has stopped waiting. Callable from any thread.
    inline void deliver(quint64 id, http::HttpResponse response);

private:
    friend class PendingAnswer;

    QMutex m_mutex;
    quint64 m_lastId = 0;
    QHash<quint64, PendingAnswer *> m_waiting;
};

/// A request handed to another thread, kept in the frame of the coroutine
/// that waits for its answer and listed in the box while it waits: when that
/// frame goes first, a late answer finds nobody to wake.
class PendingAnswer : public QObject {
    Q_OBJECT
public:
    PendingAnswer(std::shared_ptr<AnswerBox> box, quint64 id)
        : m_box(std::move(box))
        , m_id(id)
    {
        const QMutexLocker lock(&m_box->m_mutex);
        m_box->m_waiting.insert(m_id, this);
    }
    ~PendingAnswer() override
    {
        const QMutexLocker lock(&m_box->m_mutex);
        m_box->m_waiting.remove(m_id);
    }

    void finish(http::HttpResponse answer)
    {
        response = std::move(answer);
        emit answered();
    }

    http::HttpResponse response;

signals:
    void answered();

private:
    std::shared_ptr<AnswerBox> m_box;
    quint64 m_id;
};

void AnswerBox::deliver(quint64 id, http::HttpResponse response)
{
    const QMutexLocker lock(&m_mutex);
    PendingAnswer *pending = m_waiting.value(id);
    if (!pending)
        return;
    // Posted while it cannot go away (its destructor takes the lock); Qt
    // drops the call if it goes before its thread runs it.
    QMetaObject::invokeMethod(
        pending, [pending, response = std::move(response)] { pending->finish(response); }, Qt::QueuedConnection);
}

} // namespace quenli::gateway::rest
