#include "module/module_runtime.h"

#include "core/errors.h"
#include "core/logging.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace quenli::module {

ModuleRuntime::ModuleRuntime(platform::HostContext &host) : m_host(host) {}

ModuleRuntime::~ModuleRuntime()
{
    m_host.unhandled = nullptr;
}

void ModuleRuntime::start()
{
    core::installStdoutLogHandler();
    core::disableLogCategories({QStringLiteral("quenli.media")});
    m_host.unhandled = [this](std::exception_ptr error) { m_errorZone.report(error); };

    auto *window = m_host.services ? m_host.services->window : nullptr;
    if (!window)
        return;
    m_root = new QWidget;
    auto *layout = new QVBoxLayout(m_root);
    auto *label = new QLabel(QStringLiteral("Quenli"), m_root);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window->setContent(m_root);
    window->setTitle(QStringLiteral("Quenli"));
}

int runModule(platform::HostContext *host)
{
    if (!host || host->abi != platform::kAbi)
        return 1;
    auto runtime = std::make_shared<ModuleRuntime>(*host);
    host->shutdown = [runtime]() mutable { runtime.reset(); };
    runtime->start();
    return 0;
}

} // namespace quenli::module
