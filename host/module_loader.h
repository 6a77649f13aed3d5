#pragma once

#include "platform/host_contract.h"

#include <QLibrary>
#include <QString>

namespace quenli::host {

/// Loads data/app.so (data/app.dll on Windows) beside the executable and finds its entry.
class ModuleLoader {
public:
    explicit ModuleLoader(const QString &applicationDir);

    /// False (with errorString()) when the module or its entry is missing.
    bool load();
    QuenliModuleMain entry() const { return m_entry; }
    QString errorString() const { return m_error; }

private:
    QLibrary m_library;
    QuenliModuleMain m_entry = nullptr;
    QString m_error;
};

} // namespace quenli::host
