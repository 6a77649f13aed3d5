/*
 * Turns the callback of the file chooser into an awaitable result, with a zero-delay timer as the
 * wake-up signal.
 */
#include "ui/kit/image_chooser.h"

#include "platform/host_contract.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace quenli::ui::kit {

QCoro::Task<std::optional<QString>> chooseImageFile(platform::FileDialogs &files, QString title)
{
    // Shared with the callback, which may outlive this coroutine; the timer is local, hence the
    // guarded pointer.
    auto chosen = std::make_shared<std::optional<QStringList>>();
    QTimer answered;
    answered.setSingleShot(true);
    QPointer<QTimer> signal(&answered);
    files.openFiles(title, { QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)") }, false,
        [chosen, signal](QStringList paths) {
            *chosen = std::move(paths);
            // The timeout comes from the event loop, so the coroutine resumes outside the
            // chooser's callback.
            if (signal)
                signal->start(0);
        });
    // A chooser may answer before it returns.
    if (!*chosen)
        co_await qCoro(&answered, &QTimer::timeout);
    if (!*chosen || (*chosen)->isEmpty())
        co_return std::nullopt;
    const QString path = (*chosen)->first();
    co_return path;
}

} // namespace quenli::ui::kit
