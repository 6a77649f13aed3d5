#include "windows/balloon_toasts.h"

#include "core/logging.h"

namespace quenli::host::windows {

bool BalloonToasts::initialize(const QString &, const QString &, const QString &)
{
    // Balloons belong to the tray icon: nothing to register.
    return true;
}

void BalloonToasts::show(const platform::Toast &toast)
{
    const QString payload = toast.payload;
    const bool shown = m_tray.showMessage(toast.title, toast.body, toast.imagePath, [this, payload] {
        if (m_clicked)
            m_clicked(payload);
    });
    if (!shown)
        qCInfo(core::lcHost) << "No tray icon to show a notification from; it is left out";
}

void BalloonToasts::remove(const QString &)
{
    // A balloon already shown stays until Windows hides it.
}

void BalloonToasts::setLaunchArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(platform::kToastLaunchArgument))
            m_launchPayload = argument.mid(platform::kToastLaunchArgument.size());
    }
}

} // namespace quenli::host::windows
