#include "media/gst/teardown.h"

#include <QObject>
#include <QSemaphore>
#include <QThread>

namespace quenli::media::gst {

namespace {

/// A thread with an event loop of its own, stopped and joined at exit so
/// that every teardown handed over ends before the process does.
class TeardownThread {
public:
    TeardownThread()
    {
        m_thread.setObjectName(QStringLiteral("media teardown"));
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~TeardownThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    TeardownThread(const TeardownThread &) = delete;
    TeardownThread &operator=(const TeardownThread &) = delete;

    QObject *context() { return &m_context; }

private:
    QThread m_thread;
    QObject m_context;
};

TeardownThread &instance()
{
    static TeardownThread thread;
    return thread;
}

} // namespace

void tearDownLater(std::function<void()> work)
{
    QMetaObject::invokeMethod(instance().context(), std::move(work), Qt::QueuedConnection);
}

void waitForTeardowns()
{
    QSemaphore done;
    tearDownLater([&done] { done.release(); });
    done.acquire();
}

} // namespace quenli::media::gst
