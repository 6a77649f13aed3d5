/*
 * Runs one coroutine at a time for a control and reports the outcome in a label and a signal. The
 * running flag guards the start, and perform() clears it before emitting, so a slot may start the
 * next run at once. Errors end up as text, never as exceptions.
 */
#include "ui/kit/async_action.h"

#include "utils/friendly_error.h"

#include <QLabel>

namespace quenli::ui::kit {

AsyncAction::AsyncAction(QLabel *errorLine, QString failurePrefix, QObject *parent)
    : QObject(parent)
    , m_errorLine(errorLine)
    , m_failurePrefix(std::move(failurePrefix))
{
}

void AsyncAction::run(std::function<QCoro::Task<>()> work, QWidget *trigger)
{
    if (m_running)
        return;
    // The task frees itself when done; `perform` lets no exception out.
    [[maybe_unused]] auto task = perform(std::move(work), trigger);
}

QCoro::Task<> AsyncAction::perform(std::function<QCoro::Task<>()> work, QPointer<QWidget> trigger)
{
    // The action can be destroyed while the work is awaited; members may be touched afterwards
    // only if this guard still holds.
    QPointer<AsyncAction> guard(this);
    m_running = true;
    if (trigger)
        trigger->setEnabled(false);
    QString failure;
    try {
        auto task = work();
        co_await task;
    } catch (...) {
        failure = m_failurePrefix + utils::friendlyError(std::current_exception());
    }
    if (trigger)
        trigger->setEnabled(true);
    if (!guard)
        co_return;
    m_running = false;
    if (m_errorLine) {
        m_errorLine->setText(failure);
        m_errorLine->setVisible(!failure.isEmpty());
    }
    if (failure.isEmpty())
        emit succeeded();
    else
        emit failed(failure);
}

} // namespace quenli::ui::kit
