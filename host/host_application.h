#pragma once

#include <QApplication>

#include <exception>
#include <functional>

namespace quenli::host {

/// QApplication that hands exceptions escaping event handlers to the module's
/// error zone instead of letting them end the process.
class HostApplication : public QApplication {
public:
    HostApplication(int &argc, char **argv);

    void setUnhandledHandler(std::function<void(std::exception_ptr)> *handler) { m_unhandled = handler; }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::function<void(std::exception_ptr)> *m_unhandled = nullptr;
};

} // namespace quenli::host
