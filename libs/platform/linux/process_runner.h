#pragma once

#include "platform/host_contract.h"

#include <QObject>

namespace quenli::platform::linuxos {

/// Child processes through QProcess, with arguments passed as a list (no shell).
class QtProcessRunner final : public QObject, public ProcessRunner {
public:
    void run(const QString &program, const QStringList &arguments, std::function<void(ProcessResult)> done) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
};

} // namespace quenli::platform::linuxos
