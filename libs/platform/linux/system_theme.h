#pragma once

#include "platform/host_contract.h"
#include "platform/listener_list.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QSet>

#include <optional>

class QDBusMessage;

namespace quenli::platform::linuxos {

/// Whether the desktop prefers dark colours, from sources the module's own
/// palette cannot change: the desktop portal's colour scheme, else the GNOME
/// theme name the portal relays, else the palette Qt had from the platform
/// when this was built (the host builds its plug-ins before the module sets
/// the application palette to our theme). The portal is read without waiting
/// and followed through its change signal; until it answers, and without it,
/// the palette decides.
class SystemTheme final : public QObject, public SystemThemeProbe {
    Q_OBJECT
public:
    explicit SystemTheme(
        QDBusConnection bus = QDBusConnection::sessionBus(), const QPalette &desktop = QGuiApplication::palette());

    bool isDark() const override { return m_dark; }
    int addListener(std::function<void(bool dark)> listener) override { return m_listeners.add(std::move(listener)); }
    void removeListener(int token) override { m_listeners.remove(token); }

private slots:
    void onSettingChanged(const QDBusMessage &change);

private:
    void read(QDBusConnection &bus, const QString &group, const QString &key);
    /// Whether the setting is one of ours.
    bool apply(const QString &group, const QString &key, const QVariant &value);
    void publish();

    std::optional<bool> m_scheme;
    std::optional<bool> m_gnomeTheme;
    bool m_paletteDark = false;
    bool m_dark = false;
    /// Settings heard changing: a read answered later is older than them.
    QSet<QString> m_changed;
    ListenerList<bool> m_listeners;
};

} // namespace quenli::platform::linuxos
