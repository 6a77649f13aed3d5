/*
 * Locates the application module below the executable's folder and resolves its entry point,
 * leaving a readable message in m_error at whichever step fails.
 */
#include "module_loader.h"

#include <QDir>

namespace quenli::host {

namespace {

#ifdef Q_OS_WIN
constexpr QLatin1String kModulePath("data/app.dll");
#else
constexpr QLatin1String kModulePath("data/app.so");
#endif

} // namespace

ModuleLoader::ModuleLoader(const QString &applicationDir)
    : m_library(QDir(applicationDir).filePath(kModulePath))
{
    // Keeps the module mapped for the life of the process, so pointers into its code and static
    // data do not dangle.
    m_library.setLoadHints(QLibrary::PreventUnloadHint);
}

bool ModuleLoader::load()
{
    if (!m_library.load()) {
        m_error = QStringLiteral("cannot load %1: %2").arg(m_library.fileName(), m_library.errorString());
        return false;
    }
    m_entry = reinterpret_cast<QuenliModuleMain>(m_library.resolve("quenli_module_main"));
    if (!m_entry) {
        m_error = QStringLiteral("%1 has no entry quenli_module_main").arg(m_library.fileName());
        return false;
    }
    return true;
}

} // namespace quenli::host
