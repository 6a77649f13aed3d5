#pragma once

// A session bus of the test's own and the desktop portal's settings on it.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QTemporaryDir>

class QProcess;

namespace quenli::testing {

/// Its own dbus-daemon, with no services to start on demand (a portal of the
/// machine's never answers in place of the fake).
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool started() const { return !m_address.isEmpty(); }
    /// A connection of its own under `name`, closed with the bus.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_dir;
    QProcess *m_daemon = nullptr;
    QString m_address;
    QStringList m_names;
};

/// org.freedesktop.portal.Settings as the portal serves it: Read answers in a
/// second variant, or NotFound; `change` also sends SettingChanged.
class FakeSettingsPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettingsPortal(QDBusConnection bus);
    ~FakeSettingsPortal() override;

    bool registered() const { return m_registered; }
    int readsAnswered() const { return m_reads; }
    void set(const QString &group, const QString &key, const QVariant &value);
    void change(const QString &group, const QString &key, const QVariant &value);

public slots:
    QDBusVariant Read(const QString &group, const QString &key);

private:
    QDBusConnection m_bus;
    QHash<QString, QVariant> m_values;
    bool m_registered = false;
    int m_reads = 0;
};

} // namespace quenli::testing
