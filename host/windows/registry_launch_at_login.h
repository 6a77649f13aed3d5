#pragma once

#include "platform/host_contract.h"

#include <QString>

namespace quenli::host::windows {

/// Start at log-in in the current user's Run and StartupApproved\Run keys.
class RegistryLaunchAtLogin final : public platform::LaunchAtLogin {
public:
    void setup(const QString &appName, const QString &appPath, const QStringList &args) override;
    bool isEnabled() const override;
    bool enable() override;
    bool disable() override;

private:
    QString m_appName;
    QString m_appPath;
};

} // namespace quenli::host::windows
