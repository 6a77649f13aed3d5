/*
 * Shows the profile cards of users and bots and keeps them current while they are open. Each
 * popout builds a card, ties a refresh closure to the holders it reads, detaches a fetch for what
 * the holders lack, and then waits on the layer until the card closes. The fetch stores its result
 * in a struct shared with the closure and runs it again, so holder data and fetched data meet in
 * one place. The card can be destroyed during any wait, so coroutines hold it by QPointer and test
 * it before use.
 */
#include "ui/dashboard/profile_wiring.h"

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/presence_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/profile_cards.h"
#include "ui/refresh_on.h"
#include "utils/friendly_error.h"

#include <QPointer>

namespace quenli::ui::dashboard {
namespace {

/// What the card knows beyond its holders: the fetched profile.
struct Fetched {
    bool done = false;
    std::optional<models::User> profile;
};

QCoro::Task<> fetchProfile(ProfileDeps deps, QString userId, std::shared_ptr<Fetched> fetched,
    QPointer<panels::UserProfileCard> card, std::function<void()> refresh)
{
    // A failed fetch ends like a missing profile: the card is refreshed with none and works from
    // the holders alone.
    std::optional<models::User> profile;
    try {
        profile = co_await deps.fetchProfile(userId);
    } catch (...) {
        profile.reset();
    }
    // The refresh closure holds the card as a plain pointer, so it must not run once the card is
    // gone.
    if (!card)
        co_return;
    fetched->done = true;
    fetched->profile = std::move(profile);
    refresh();
}

struct BotFetched {
    // Separates "still loading" from "no extension": the card is told it is loading while this is
    // false, and a failed query sets it as well.
    bool done = false;
    std::optional<services::BotExtension> extension;
};

QCoro::Task<> fetchBot(ProfileDeps deps, QString botUserId, QPointer<panels::BotProfileCard> card,
    std::shared_ptr<BotFetched> fetched, std::function<void()> refresh)
{
    std::optional<services::BotExtension> extension;
    try {
        extension = co_await deps.fetchBotExtension(botUserId);
    } catch (...) {
        // A failed query shows the card as for a bot without an extension.
        extension.reset();
    }
    if (!card)
        co_return;
    fetched->done = true;
    fetched->extension = std::move(extension);
    refresh();
}

QCoro::Task<> runAction(
    ProfileDeps deps, QPointer<panels::UserProfileCard> card, panels::ProfileAction action, QString userId)
{
    using panels::ProfileAction;
    // Copied before the first wait, since the friendship id and the name are needed when the card
    // may no longer exist.
    const panels::UserProfileModel model = card->model();
    auto &friendships = deps.social.friendshipsProvider;
    // Tests the pointer at the time of the call, as the card may have been closed during the wait
    // before it.
    const auto close = [&card] {
        if (card)
            kit::dismissDialog(card);
    };
    try {
        switch (action) {
        case ProfileAction::Message:
            // Server and channel are cleared before the friend is set, so whoever reacts to the
            // new friend finds no server selected.
            deps.servers.selectedServerIdProvider.set(std::nullopt);
            deps.servers.selectedChannelIdProvider.set(std::nullopt);
            deps.social.selectedFriendIdProvider.set(userId);
            close();
            co_return;
        case ProfileAction::RemoveFriend: {
            kit::OverlayLayer *layer = kit::overlayLayerFor(card);
            if (!layer)
                co_return;
            const bool confirmed = co_await kit::showConfirmDialog(*layer, deps.theme,
                { QStringLiteral("profile.removeFriend"), QStringLiteral("Remove Friend"),
                    QStringLiteral("Remove %1 from your friends?").arg(model.displayName), QStringLiteral("Remove") });
            // The card may have gone while the question was open. A refusal leaves it open, as
            // this return skips the close below.
            if (!confirmed || !card)
                co_return;
            co_await friendships.get().remove(model.friendshipId);
            break;
        }
        case ProfileAction::CancelRequest:
            co_await friendships.get().remove(model.friendshipId);
            break;
        case ProfileAction::AcceptRequest:
            co_await friendships.get().accept(model.friendshipId);
            break;
        case ProfileAction::Decline:
            co_await friendships.get().decline(model.friendshipId);
            break;
        case ProfileAction::AddFriend:
            co_await friendships.get().sendRequestById(userId);
            // Shown before close(), because the message is placed by way of the card.
            if (card)
                kit::showQuenliSnackBar(card, QStringLiteral("Friend request sent to %1").arg(model.displayName));
            break;
        }
        // Reached only when the awaited change succeeded; an exception skips it.
        close();
    } catch (...) {
        // Only a refused friend request is told; the card stays open either way.
        if (action == ProfileAction::AddFriend && card)
            kit::showQuenliSnackBar(card, utils::friendlyError(std::current_exception()));
    }
}

kit::ModalOptions cardOptions(const QString &name)
{
    kit::ModalOptions options;
    options.name = name;
    return options;
}

} // namespace

QCoro::Task<> showUserProfilePopout(ProfileDeps deps, kit::OverlayLayer &layer, QString userId)
{
    auto fetched = std::make_shared<Fetched>();
    // The action callback is built before the card exists, so it gets a shared slot that is filled
    // right after construction. Holding a QPointer, the slot turns null when the card is
    // destroyed.
    auto card = std::make_shared<QPointer<panels::UserProfileCard>>();
    auto *widget
        = new panels::UserProfileCard(deps.theme, deps.avatars, [deps, card, userId](panels::ProfileAction action) {
              if (*card)
                  core::detach(deps.zone, runAction(deps, *card, action, userId));
          });
    *card = widget;
    // Rebuilds the whole model from the current state of all sources, so it does not matter which
    // of them changed. The holders are captured by reference and must outlive the card.
    auto refresh = [widget, fetched, userId, &auth = deps.auth, &presence = deps.presence, &social = deps.social] {
        panels::UserProfileInputs inputs;
        inputs.userId = userId;
        if (const auto &me = auth.currentUserProvider.read())
            inputs.myId = me->id;
        inputs.profile = fetched->profile;
        inputs.online = presence.onlineUsersProvider.read();
        inputs.presence = presence.presenceMapProvider.read();
        inputs.friendship = social.friendshipsProvider.get().friendshipWith(userId);
        widget->setModel(panels::userProfileFor(inputs));
    };
    refreshOn(widget, refresh, deps.auth.currentUserProvider, deps.presence.onlineUsersProvider,
        deps.presence.presenceMapProvider, deps.social.friendshipsProvider);
    // Detached, so the card can be shown from the holders while the profile is still on its way.
    core::detach(deps.zone, fetchProfile(deps, userId, fetched, widget, refresh));
    co_await layer.ask<int>(widget, cardOptions(QStringLiteral("profile.userDialog")));
}

QCoro::Task<> showBotProfilePopout(ProfileDeps deps, kit::OverlayLayer &layer, QString botUserId)
{
    auto *widget = new panels::BotProfileCard(deps.theme, deps.avatars, deps.images);
    QPointer<panels::BotProfileCard> card(widget);
    auto state = std::make_shared<BotFetched>();
    // Before the fetch ends, the model is built as loading with whatever user the cache has.
    // Afterwards it is built as loaded, with or without an extension. A cache with no value counts
    // as no cached user.
    auto refresh = [widget, state, botUserId, &auth = deps.auth] {
        const auto users = auth.userCacheProvider.read();
        const std::optional<models::User> cached = users ? users->value(botUserId) : std::nullopt;
        widget->setModel(panels::botProfileFor(!state->done, cached, state->extension));
    };
    refreshOn(widget, refresh, deps.auth.userCacheProvider);
    core::detach(deps.zone, fetchBot(deps, botUserId, card, state, refresh));
    co_await layer.ask<int>(widget, cardOptions(QStringLiteral("profile.botDialog")));
}

} // namespace quenli::ui::dashboard
