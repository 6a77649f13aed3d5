/*
 * Links go straight to Qt, while each file request builds its own QFileDialog and returns at once,
 * so the answer comes later through a signal. An accepted dialog records the folder it ended in,
 * and the next dialog of that kind starts there by way of startFolder. Opening and saving remember
 * their folders apart, so saving somewhere does not move where opening starts.
 */
#include "platform/linux/desktop_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace quenli::platform::linuxos {

bool UrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QString startFolder(const QString &last, QStandardPaths::StandardLocation kind)
{
    // Checked on every call, since a remembered folder can be deleted or unmounted between two
    // dialogs.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString standard = QStandardPaths::writableLocation(kind);
    if (!standard.isEmpty() && QFileInfo(standard).isDir())
        return standard;
    return QDir::homePath();
}

void QtFileDialogs::openFiles(
    const QString &title, const QStringList &nameFilters, bool multiple, std::function<void(QStringList)> done)
{
    auto *dialog = new QFileDialog(m_parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    dialog->setDirectory(startFolder(m_lastOpened, QStandardPaths::PicturesLocation));
    // Both handlers need the one callback, and std::function captured by value would give each its
    // own copy. Through the shared pointer, whichever handler runs first takes the callback out
    // and leaves null, so `done` runs at most once.
    auto shared = std::make_shared<std::function<void(QStringList)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [this, shared](const QStringList &files) {
        // The first file stands for the whole selection: picking /home/u/Pics/a.png and
        // /home/u/Pics/b.png remembers /home/u/Pics. Cancelling leaves the remembered folder as it
        // was.
        if (!files.isEmpty())
            m_lastOpened = QFileInfo(files.first()).absolutePath();
        auto callback = std::exchange(*shared, nullptr);
        if (callback)
            callback(files);
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [shared] {
        auto callback = std::exchange(*shared, nullptr);
        if (callback)
            callback({});
    });
    dialog->open();
}

void QtFileDialogs::saveFile(const QString &title, const QString &suggestedName, const QStringList &nameFilters,
    std::function<void(QString)> done)
{
    auto *dialog = new QFileDialog(m_parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The file mode stays at Qt's default, which accepts a name that does not exist yet.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    dialog->setDirectory(startFolder(m_lastSaved, QStandardPaths::DownloadLocation));
    dialog->selectFile(suggestedName);
    auto shared = std::make_shared<std::function<void(QString)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [this, shared](const QString &file) {
        if (!file.isEmpty())
            m_lastSaved = QFileInfo(file).absolutePath();
        auto callback = std::exchange(*shared, nullptr);
        if (callback)
            callback(file);
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [shared] {
        auto callback = std::exchange(*shared, nullptr);
        if (callback)
            callback({});
    });
    dialog->open();
}

} // namespace quenli::platform::linuxos
