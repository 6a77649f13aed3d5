#pragma once

#include <QObject>

#include <functional>

class QLocalServer;

namespace quenli::host {

/// Listens for a later instance's show request and hands each one to `onShow`.
class ShowRequestServer final : public QObject {
public:
    ShowRequestServer(const QString &path, std::function<void()> onShow);

    bool isListening() const;

private:
    QLocalServer *m_server;
    std::function<void()> m_onShow;
};

} // namespace quenli::host
