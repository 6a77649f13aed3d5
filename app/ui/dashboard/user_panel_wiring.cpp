/*
 * Builds the panel of the signed-in user and the popout that opens from it. Both widgets take
 * their model from the same function and follow the current user and the own status, so a status
 * chosen in the popout shows in both. makeUserPanel() wraps the log-out in a guard before it hands
 * the dependencies to the popout's opener, so every popout opened from that panel shares the
 * guard.
 */
#include "ui/dashboard/user_panel_wiring.h"

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/presence_providers.h"
#include "ui/kit/overlay_layer.h"
#include "ui/panels/user_panel.h"
#include "ui/refresh_on.h"
#include "ui/voice/call_wiring.h"
#include "ui/voice/voice_strip.h"

#include <memory>

namespace quenli::ui::dashboard {

namespace {

panels::UserPanelModel userPanelModel(const panels::PanelDeps &deps)
{
    panels::UserPanelInputs inputs;
    if (const auto &user = deps.auth.currentUserProvider.read())
        inputs.currentUser = *user;
    inputs.status = deps.presence.myStatusProvider.read();
    return panels::userPanelFor(inputs);
}

template <class W> void followUser(W *widget, const panels::PanelDeps &deps)
{
    refreshOn(
        widget, [widget, deps] { widget->setModel(userPanelModel(deps)); }, deps.auth.currentUserProvider,
        deps.presence.myStatusProvider);
}

void openUserPopout(const UserPanelDeps &deps)
{
    if (!deps.layer)
        return;
    panels::UserPopoutActions actions;
    // The card needs its actions before the modal around it exists, so the modal is stored here
    // after opening and looked up on the click.
    auto modal = std::make_shared<QPointer<kit::Modal>>();
    actions.chooseStatus = [panels = deps.panels](models::UserStatus status) { chooseOwnStatus(panels, status); };
    actions.editProfile = [modal, open = deps.openProfileEditor] {
        if (*modal)
            (*modal)->close();
        if (open)
            open();
    };
    actions.logOut = [zone = &deps.panels.zone, logOut = deps.logOut] {
        if (logOut)
            core::detach(*zone, logOut());
    };
    auto *card = new panels::UserPopout(deps.panels.theme, deps.panels.avatarPictures, std::move(actions));
    followUser(card, deps.panels);
    kit::ModalOptions options;
    options.name = QStringLiteral("userPopout");
    options.barrier = Qt::transparent;
    // At the bottom left, just above the strip.
    options.place = [card](QSize page) {
        // On a page 800 high, a card 300 high starts at 800 - 64 - 300 = 436 and ends 64 above the
        // bottom edge.
        const QSize size = card->sizeHint();
        return QRect(8, page.height() - 64 - size.height(), panels::UserPopout::kWidth, size.height());
    };
    *modal = deps.layer->open(card, std::move(options));
}

QCoro::Task<> logOutOnce(std::function<QCoro::Task<>()> logOut, std::shared_ptr<bool> running)
{
    if (*running)
        co_return;
    *running = true;
    // Cleared however the log-out ends, so a failed one may be tried again.
    struct Clear {
        // The reference stays valid because the coroutine holds `running` by value until it ends.
        bool &flag;
        ~Clear() { flag = false; }
    } clear { *running };
    co_await logOut();
}

} // namespace

void chooseOwnStatus(const panels::PanelDeps &deps, models::UserStatus status)
{
    const std::shared_ptr<const models::User> current = deps.auth.currentUserProvider.read();
    if (!current)
        return;
    // The request is not awaited; the cache is changed right after it, so the new status does not
    // wait for the answer.
    core::detach(deps.zone, deps.presence.presenceServiceProvider.get().setStatus(current->id, status));
    auto &cache = deps.auth.userCacheProvider.get();
    // The cached user comes first, as the base for the copy; the signed-in user serves when the
    // cache has no entry.
    const models::User own = cache.state()->value(current->id).value_or(*current);
    cache.updateLocal(current->id, own.copyWith(status));
}

panels::UserPanel *makeUserPanel(UserPanelDeps deps, QWidget *parent)
{
    // One log-out at a time: a second click while one runs starts nothing.
    if (deps.logOut) {
        auto running = std::make_shared<bool>(false);
        deps.logOut = [logOut = deps.logOut, running] { return logOutOnce(logOut, running); };
    }
    panels::UserPanelActions actions;
    // `deps` is copied after the log-out has been wrapped; copied earlier, the popout would start
    // the unguarded one.
    actions.openPopout = [deps] { openUserPopout(deps); };
    actions.openSettings = deps.openSettings;
    auto *panel = new panels::UserPanel(deps.panels.theme, deps.panels.avatarPictures, std::move(actions), parent);
    followUser(panel, deps.panels);
    if (deps.voice)
        panel->setVoiceControls(voice::makeVoiceStrip(deps.panels, *deps.voice));
    return panel;
}

} // namespace quenli::ui::dashboard
