#pragma once

#include "platform/host_contract.h"

#include <QPointer>
#include <QStandardPaths>

class QWidget;

namespace quenli::platform::linuxos {

/// Links open in the desktop's default browser.
class UrlOpener final : public UrlLauncher {
public:
    bool openUrl(const QUrl &url) override;
};

/// Qt's file dialogs, opened window-modal without a nested event loop.
/// Opening starts in the folder a file was last picked from, else in the
/// user's pictures (the application picks images); saving in the folder
/// last saved to, else in the downloads; never in the working directory.
class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget *parent)
        : m_parent(parent)
    {
    }
    void openFiles(const QString &title, const QStringList &nameFilters, bool multiple,
        std::function<void(QStringList)> done) override;
    void saveFile(const QString &title, const QString &suggestedName, const QStringList &nameFilters,
        std::function<void(QString)> done) override;

private:
    QPointer<QWidget> m_parent;
    QString m_lastOpened;
    QString m_lastSaved;
};

/// `last` while it is a folder, else the user's folder of `kind` when it
/// exists, else the home folder.
QString startFolder(const QString &last, QStandardPaths::StandardLocation kind);

/// A desktop Linux session asks for no device or notification permission.
class GrantedPermissions final : public PermissionService {
public:
    bool isGranted(Kind) const override { return true; }
    void request(Kind, std::function<void(bool)> done) override { done(true); }
};

} // namespace quenli::platform::linuxos
