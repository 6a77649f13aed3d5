#include "platform/linux/desktop_services.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace quenli::platform::linuxos {

bool UrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void QtFileDialogs::openFiles(
    const QString &title, const QStringList &nameFilters, bool multiple, std::function<void(QStringList)> done)
{
    auto *dialog = new QFileDialog(m_parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    auto shared = std::make_shared<std::function<void(QStringList)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [shared](const QStringList &files) {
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
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    dialog->selectFile(suggestedName);
    auto shared = std::make_shared<std::function<void(QString)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [shared](const QString &file) {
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
