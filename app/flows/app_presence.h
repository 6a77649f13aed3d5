#pragma once

#include "core/clock.h"
#include "flows/flow_context.h"
#include "models/user.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace quenli::flows {

/// The signed-in user's own presence while the screen is shown: tracked
/// after the first frame, kept in the user cache, paused in the background
/// (kept with a call) and resumed in front.
class AppPresence final : public QObject {
public:
    AppPresence(FlowContext context, const core::Clock &clock, QObject *parent = nullptr);

    void track(const QString &ownId);
    /// A pointer press or wheel on the page.
    void userActivity();
    void pause();
    /// In the background: present with a call, else paused.
    void background(bool inCall);
    void resume();
    /// The own status as the presence service holds it, into the user cache.
    void storeOwnPresence();
    /// The backend does not answer: the own entry shows offline, as the
    /// others will soon see it.
    void showUnreachable();
    /// The backend answers again: the own row is written again and the own
    /// entry shows the status once more.
    void reachedAgain();
    void refreshStatuses();

private:
    /// The own entry of the user cache, changed locally.
    void updateOwnEntry(const std::function<models::User(const models::User &)> &change);
    [[nodiscard]] QCoro::Task<> trackThenStore(QString ownId);
    [[nodiscard]] QCoro::Task<> republishThenStore();

    FlowContext m_context;
    const core::Clock &m_clock;
};

} // namespace quenli::flows
