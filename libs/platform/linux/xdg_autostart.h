#pragma once

#include "platform/host_contract.h"

namespace quenli::platform::linuxos {

/// Launch at log-in as an XDG autostart entry "<name>.desktop". The desktop's
/// own switch (Hidden=true, X-GNOME-Autostart-enabled=false) counts as off, and
/// an entry that starts another program (the executable moved) counts as off.
class XdgAutostart final : public LaunchAtLogin {
public:
    /// `autostartDir` is normally $XDG_CONFIG_HOME/autostart.
    explicit XdgAutostart(QString autostartDir);
    static QString defaultDir();

    void setup(const QString &appName, const QString &appPath, const QStringList &args) override;
    bool isEnabled() const override;
    bool enable() override;
    bool disable() override;

    /// The Exec= value that starts `program` with `args`, quoted and escaped so
    /// that spaces, quotes, "$" and "%" in a path stay literal.
    static QString execLine(const QString &program, const QStringList &args);
    QString entryPath() const;

private:
    QString m_dir;
    QString m_name;
    QString m_path;
    QStringList m_args;
};

} // namespace quenli::platform::linuxos
