#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;

namespace quenli::ui::kit {

/// Runs a control's asynchronous work (send, submit, unpin) one at a time:
/// while it runs the trigger is disabled and a second run is ignored; a
/// failure shows `failurePrefix` and the friendly text of the error in the
/// error line, which the next success hides again.
class AsyncAction final : public QObject {
    Q_OBJECT
public:
    AsyncAction(QLabel *errorLine, QString failurePrefix, QObject *parent = nullptr);

    /// Starts `work` unless a run is in flight; `trigger` is disabled meanwhile.
    void run(std::function<QCoro::Task<>()> work, QWidget *trigger = nullptr);
    bool isRunning() const { return m_running; }

signals:
    void succeeded();
    void failed(const QString &text);

private:
    [[nodiscard]] QCoro::Task<> perform(std::function<QCoro::Task<>()> work, QPointer<QWidget> trigger);

    QPointer<QLabel> m_errorLine;
    QString m_failurePrefix;
    bool m_running = false;
};

} // namespace quenli::ui::kit
