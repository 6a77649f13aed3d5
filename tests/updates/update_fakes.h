/*
 * Test doubles for the dialog and installer sides of an update. A test sets the public answers
 * beforehand, lets the code under test call in, and then reads the lists for what was called and
 * in which order.
 */
#pragma once

#include "services/update_service.h"

#include <QCoroSignal>
#include <QObject>
#include <QStringList>

#include <optional>

namespace quenli::testing {

/// Records what the check shows and answers the dialog as scripted; an
/// unanswered dialog waits until answer() is called.
class FakePrompt final : public QObject, public services::UpdatePrompt {
    Q_OBJECT
public:
    bool pageExists() const override { return page; }
    [[nodiscard]] QCoro::Task<services::InstallAnswer> askToInstall(QString text, bool offerLater) override
    {
        asked.append(text);
        laterOffered.append(offerLater);
        // A scripted reply finishes the coroutine without suspending. With reply empty it waits
        // for answered, so a test can act while the dialog is open; an answer() given before this
        // wait begins is lost.
        if (reply)
            co_return *reply;
        const services::InstallAnswer value = co_await qCoro(this, &FakePrompt::answered);
        co_return value;
    }
    void openProgress() override { events.append(QStringLiteral("open")); }
    void setProgress(std::optional<double> fraction) override
    {
        progress.append(fraction);
        // An empty fraction gets its own event name, so unknown progress stays distinct from 0.0.
        events.append(fraction ? QStringLiteral("progress") : QStringLiteral("progress none"));
    }
    void closeProgress() override { events.append(QStringLiteral("close")); }
    void answer(services::InstallAnswer value) { emit answered(value); }

    bool page = true;
    std::optional<services::InstallAnswer> reply = services::InstallAnswer::Later;
    QStringList asked;
    QList<bool> laterOffered;
    QStringList events;
    QList<std::optional<double>> progress;

signals:
    void answered(quenli::services::InstallAnswer value);
};

class FakeInstaller final : public services::UpdateInstaller {
public:
    [[nodiscard]] QCoro::Task<bool> launch(QString path) override
    {
        launched.append(path);
        co_return handsOver;
    }
    bool handsOver = true;
    QStringList launched;
};

} // namespace quenli::testing
