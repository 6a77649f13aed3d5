/*
 * Builds the profile editor, opens it in a modal and runs the coroutines behind its controls. The
 * callbacks share ownership of one ProfileEditorContext, which in turn just watches the screen and
 * the modal through QPointers, so no ownership cycle forms. The close cross and the modal's
 * dismiss request both lead to closeAndSave, and a tap on the avatar leads through
 * showAvatarOptions to uploadAvatar or removeAvatar. The widgets may go away during an await, so
 * the coroutines test these pointers again before touching the screen.
 */
#include "ui/settings/profile_settings_wiring.h"

#include "core/error_zone.h"
#include "flows/profile_edit.h"
#include "module/backend_session.h"
#include "platform/host_contract.h"
#include "providers/auth_providers.h"
#include "providers/presence_providers.h"
#include "state/verbs.h"
#include "supabase/supabase_client.h"
#include "ui/kit/image_chooser.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/window_box.h"
#include "ui/refresh_on.h"
#include "ui/settings/avatar_edit_button.h"
#include "ui/settings/profile_dialogs.h"
#include "ui/settings/profile_settings_screen.h"
#include "utils/friendly_error.h"

#include <utility>

namespace quenli::ui::settings {

namespace {

constexpr int kDialogWidth = 440;
constexpr double kDialogHeightShare = 0.8;

/// The editor's state beyond its widgets; lives as long as the longest of its tasks.
struct ProfileEditorContext {
    ProfileSettingsDeps deps;
    providers::AuthProviders &auth;
    // Empties itself when the screen is destroyed, which is how a task that resumes late learns
    // that the editor has gone.
    QPointer<ProfileSettingsScreen> screen;
    QPointer<kit::Modal> modal;
    bool avatarBusy = false;
    // True while a save is under way; closeAndSave then ignores further close requests, so two
    // saves never overlap.
    bool saving = false;
    /// The field texts whose save failed and was reported; closing with them again discards them.
    std::optional<std::pair<QString, QString>> unsaved;

    explicit ProfileEditorContext(ProfileSettingsDeps d)
        : deps(std::move(d))
        , auth(deps.backend.auth())
    {
    }
    std::shared_ptr<const models::User> user() const { return auth.currentUserProvider.read(); }
    void refresh() const
    {
        if (screen)
            screen->setModel(profileScreenFor(user().get(), avatarBusy));
    }
    void setAvatarBusy(bool busy)
    {
        avatarBusy = busy;
        refresh();
    }
    void tell(const QString &message) const
    {
        if (screen)
            kit::showQuenliSnackBar(screen, message);
    }
};

using ProfileEditorContextPtr = std::shared_ptr<ProfileEditorContext>;

// Adds a full stop just when the reason lacks one: "No connection" becomes "No connection." before
// the closing sentence.
QString unsavedMessage(const QString &why)
{
    QString message = QStringLiteral("Your profile could not be saved: ") + why;
    if (!message.endsWith(u'.'))
        message += u'.';
    return message + QStringLiteral(" Close again to discard your changes.");
}

// The pointer is taken by value so that the coroutine frame keeps the context alive across its
// awaits, even after the callback that started it is destroyed.
QCoro::Task<> closeAndSave(ProfileEditorContextPtr context)
{
    if (!context->screen || context->saving)
        co_return;
    // Copied before the await, so the texts recorded as failed are those that were sent, even if
    // the fields change meanwhile.
    const std::pair<QString, QString> texts { context->screen->displayNameText(), context->screen->headlineText() };
    // An empty optional never equals a pair, so the first close saves. After a failure with ("A",
    // "x"), closing with ("A", "x") discards, while ("A", "y") is a new attempt.
    if (context->unsaved == texts) {
        // Told why the save failed, the user closes anyway: nothing is written.
        if (context->modal)
            context->modal->close();
        co_return;
    }
    context->saving = true;
    // Keeps the exception past the handler, so that success and failure both pass the line that
    // resets the saving flag.
    std::exception_ptr failure;
    try {
        auto save = flows::saveProfileText(context->auth, texts.first, texts.second);
        co_await std::move(save);
    } catch (...) {
        failure = std::current_exception();
    }
    context->saving = false;
    if (failure) {
        // Reported even when the screen has gone; the message and the record of the failed texts
        // need an editor that can be closed again.
        context->deps.zone.report(failure);
        if (context->screen) {
            context->unsaved = texts;
            context->tell(unsavedMessage(utils::friendlyError(failure)));
        }
        co_return;
    }
    if (context->modal)
        context->modal->close();
}

QCoro::Task<> uploadAvatar(ProfileEditorContextPtr context)
{
    if (!context->user() || !context->deps.files)
        co_return;
    auto choose = kit::chooseImageFile(*context->deps.files, QStringLiteral("Choose a profile photo"));
    const std::optional<QString> file = co_await std::move(choose);
    if (!file || !context->screen)
        co_return;
    context->setAvatarBusy(true);
    const QString path = *file;
    std::exception_ptr failure;
    try {
        auto upload = flows::uploadAvatar(context->auth, context->deps.backend.client().clock(), path);
        co_await std::move(upload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context->screen)
        co_return;
    if (failure)
        context->tell(utils::friendlyError(failure));
    context->setAvatarBusy(false);
}

QCoro::Task<> removeAvatar(ProfileEditorContextPtr context)
{
    const std::shared_ptr<const models::User> user = context->user();
    if (!user || !user->avatarPath || !context->deps.layer)
        co_return;
    auto ask = confirmAvatarRemoval(*context->deps.layer, context->deps.theme);
    // The operands run left to right, so the screen is tested after the answer has come, not while
    // the dialog is still open.
    if (!co_await std::move(ask) || !context->screen)
        co_return;
    context->setAvatarBusy(true);
    std::exception_ptr failure;
    try {
        auto remove = flows::removeAvatar(context->auth);
        co_await std::move(remove);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context->screen)
        co_return;
    if (failure)
        context->tell(utils::friendlyError(failure));
    context->setAvatarBusy(false);
}

QCoro::Task<> showAvatarOptions(ProfileEditorContextPtr context)
{
    const std::shared_ptr<const models::User> user = context->user();
    // Refuses the tap while a photo is being uploaded or removed, which keeps a second change from
    // starting on top of it.
    if (!user || !context->deps.layer || context->avatarBusy)
        co_return;
    auto ask = askAvatarAction(*context->deps.layer, context->deps.theme, user->avatarPath.has_value());
    const std::optional<AvatarAction> action = co_await std::move(ask);
    if (!action || !context->screen)
        co_return;
    if (*action == AvatarAction::Upload)
        co_await uploadAvatar(context);
    else
        co_await removeAvatar(context);
}

QCoro::Task<> changePassword(ProfileEditorContextPtr context)
{
    if (!context->deps.layer)
        co_return;
    providers::AuthProviders &auth = context->auth;
    auto ask = askPasswordChange(
        *context->deps.layer, context->deps.theme, context->deps.zone, [&auth](QString current, QString password) {
            return auth.authServiceProvider.get().changePassword(std::move(current), std::move(password));
        });
    if (co_await std::move(ask))
        context->tell(QStringLiteral("Password updated"));
}

QCoro::Task<> deleteAccount(ProfileEditorContextPtr context)
{
    if (!context->deps.layer)
        co_return;
    auto ask = confirmAccountDeletion(*context->deps.layer, context->deps.theme);
    if (!co_await std::move(ask) || !context->screen)
        co_return;
    // A failure is left to the error zone; the editor stays open.
    auto remove = flows::deleteOwnAccount(context->deps.backend);
    co_await std::move(remove);
}

} // namespace

kit::Modal *showProfileSettings(ProfileSettingsDeps deps)
{
    // Taken before deps is moved from, since the move may empty its QPointer.
    kit::OverlayLayer *layer = deps.layer;
    if (!layer)
        return nullptr;
    auto context = std::make_shared<ProfileEditorContext>(std::move(deps));
    core::ErrorZone &zone = context->deps.zone;
    providers::AuthProviders &auth = context->auth;
    const std::shared_ptr<const models::User> user = context->user();
    std::optional<models::User> cached;
    if (user)
        cached = auth.userCacheProvider.read()->value(user->id);

    ProfileSettingsActions actions;
    actions.close = [context, &zone] { core::detach(zone, closeAndSave(context)); };
    actions.avatarTapped = [context, &zone] { core::detach(zone, showAvatarOptions(context)); };
    // Privacy is written on the tap, apart from the texts, so discarding unsaved texts on closing
    // does not take it back.
    actions.privacyChosen = [context, &zone](models::ProfilePrivacy privacy) {
        flows::setProfilePrivacy(context->auth, context->deps.backend.presence(), zone, privacy);
    };
    actions.changePassword = [context, &zone] { core::detach(zone, changePassword(context)); };
    actions.deleteAccount = [context, &zone] { core::detach(zone, deleteAccount(context)); };
    auto *screen = new ProfileSettingsScreen(
        context->deps.theme, context->deps.pictures, profileFieldsFor(user.get(), cached), std::move(actions));
    // Set before refreshOn, because refresh does nothing while this pointer is empty.
    context->screen = screen;
    refreshOn(
        screen, [context] { context->refresh(); }, auth.currentUserProvider);

    kit::ModalOptions options;
    options.name = QStringLiteral("profile.modal");
    // The height is 80% of the window's, capped at the page's: with a window 900 high, a page 850
    // high gives 720 and one 700 high gives 700. The width is 440, or the page's width if that is
    // less.
    options.place = [page = layer->page()](QSize pageSize) {
        const QSize window = kit::windowSizeOf(page);
        const QSize size(std::min(kDialogWidth, pageSize.width()),
            std::min(pageSize.height(), int(window.height() * kDialogHeightShare)));
        return kit::centredOnWindow(page, size);
    };
    options.dismissRequested = [context, &zone] { core::detach(zone, closeAndSave(context)); };
    context->modal = layer->open(screen, std::move(options));
    return context->modal;
}

} // namespace quenli::ui::settings
