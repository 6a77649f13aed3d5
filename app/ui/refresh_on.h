#pragma once

#include "state/verbs.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace quenli::ui {

/// For wiring files, which see holders: runs `refresh` now, then once in the turn after any of `holders` published.
template <class... Holders> void refreshOn(QObject *context, std::function<void()> refresh, Holders &...holders)
{
    auto queued = std::make_shared<bool>(true);
    auto queue = [context, refresh, queued](const auto &) {
        if (*queued)
            return;
        *queued = true;
        QTimer::singleShot(0, context, [refresh, queued] {
            *queued = false;
            refresh();
        });
    };
    (state::watch(context, holders, queue), ...);
    *queued = false;
    refresh();
}

} // namespace quenli::ui
