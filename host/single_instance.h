#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace quenli::host {

/// One running instance per user: a lock file in the user's runtime folder.
/// The holder's process id decides, so a crashed instance frees it at once.
class SingleInstance {
public:
    static constexpr auto kLockName = "QuenliApp_SingleInstance_7F3A2B1C";
    static constexpr auto kShowRequestName = "QuenliApp_Show_7F3A2B1C";

    explicit SingleInstance(QString runtimeDir = userRuntimeDir());

    /// $XDG_RUNTIME_DIR, or a private folder in the temporary folder without one.
    static QString userRuntimeDir();

    /// False only when another live instance holds the lock; any other failure
    /// lets this process run as the first instance.
    bool acquire();

    /// Asks the first instance to show its window. Needs no event loop; an
    /// instance that does not listen (yet) is not an error.
    void sendShowRequest() const;

    QString showRequestPath() const;

private:
    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace quenli::host
