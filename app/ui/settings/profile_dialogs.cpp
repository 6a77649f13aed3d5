/*
 * Builds the modal dialogs of the profile editor and waits in coroutines for their answers. The
 * avatar sheet and the password form put together their own widgets, hand them to the overlay
 * layer and stay suspended until a button passes a value to `finishDialog`; the two confirmations
 * leave the widgets to `showConfirmDialog`. For the sheet and the form, a dismissal comes back as
 * an empty optional. The layer, the theme and the error zone are taken by reference and used
 * across suspensions, so they must outlive the returned tasks.
 */
#include "ui/settings/profile_dialogs.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "flows/profile_rules.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/length_limit.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/screen_frame.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "utils/friendly_error.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quenli::ui::settings {

namespace {

// Wider pages keep the sheet at this width and centre it; narrower ones are filled from side to
// side.
constexpr int kSheetMaxWidth = 640;

/// One row of the avatar sheet: an icon and its text, red for a removal.
class SheetRow final : public QAbstractButton {
public:
    // The row keeps a reference to the theme manager, not a copy of its colours, so the manager
    // must outlive it.
    SheetRow(config::ThemeManager &theme, kit::NavGlyph glyph, const QString &label, bool danger, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
        , m_glyph(glyph)
        , m_danger(danger)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; without it the hover fill in
        // `paintEvent` could appear late or stay behind.
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return { 320, 52 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const config::Theme &theme = m_theme.current();
        QPainter p(this);
        if (underMouse())
            p.fillRect(rect(), config::withOpacity(theme.extension.mutedForeground, 0.08));
        const QColor ink = m_danger ? QColor::fromRgba(kit::kDangerButtonColor) : theme.onSurface;
        // The icon is centred vertically: at the hinted height of 52 its top is (52 - 22) / 2 =
        // 15. It ends at x = 42, and the text starts at 60 and stops 16 pixels before the right
        // edge.
        kit::paintNavGlyph(p, m_glyph, QRectF(20, (height() - 22) / 2.0, 22, 22), ink);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRect(60, 0, width() - 76, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    config::ThemeManager &m_theme;
    kit::NavGlyph m_glyph;
    bool m_danger;
};

/// A password field: hidden text, at most 50 characters, no whitespace
/// whether typed or pasted.
kit::TextField *passwordField(config::ThemeManager &theme, const QString &hint, const QString &name, QWidget *parent)
{
    auto *field = new kit::TextField(theme, hint, parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    kit::limitLength(field, utils::kPasswordLimit);
    field->setMinimumWidth(320);
    // `textEdited` reports only the user's edits, not `setText`, so the correction below does not
    // call this handler again.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        const QString kept = flows::withoutWhitespace(text);
        if (kept == text)
            return;
        // The cursor is read before `setText`, which moves it to the end. Only whitespace left of
        // it shifts it: for "ab cd" with the cursor at 3, "ab " shrinks to "ab", one character is
        // dropped, and the cursor lands at 2 in "abcd".
        const int cursor = field->cursorPosition();
        const int dropped = int(text.left(cursor).size() - flows::withoutWhitespace(text.left(cursor)).size());
        field->setText(kept);
        field->setCursorPosition(cursor - dropped);
    });
    return field;
}

} // namespace

// The chosen row travels as an int: each click wraps the enum value as one, `ask<int>` reads the
// same type back, and it is cast to `AvatarAction` at the end. A new row must keep to that type.
QCoro::Task<std::optional<AvatarAction>> askAvatarAction(
    kit::OverlayLayer &layer, config::ThemeManager &theme, bool canRemove)
{
    auto *frame = new kit::SurfaceFrame(theme, kit::SurfaceCorners::Top);
    frame->setObjectName(QStringLiteral("avatarSheet.frame"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    auto *upload = new SheetRow(theme, kit::NavGlyph::Image, QStringLiteral("Upload Photo"), false, frame);
    upload->setObjectName(QStringLiteral("avatarSheet.upload"));
    // The frame is the context object, so the connection ends with it and the captured pointer is
    // not used after its destruction.
    QObject::connect(upload, &QAbstractButton::clicked, frame,
        [frame] { kit::finishDialog(frame, QVariant::fromValue(int(AvatarAction::Upload))); });
    column->addWidget(upload);
    if (canRemove) {
        auto *remove = new SheetRow(theme, kit::NavGlyph::Trash, QStringLiteral("Remove Photo"), true, frame);
        remove->setObjectName(QStringLiteral("avatarSheet.remove"));
        QObject::connect(remove, &QAbstractButton::clicked, frame,
            [frame] { kit::finishDialog(frame, QVariant::fromValue(int(AvatarAction::Remove))); });
        column->addWidget(remove);
    }
    kit::ModalOptions options;
    options.name = QStringLiteral("avatarSheet");
    // Puts the sheet at the bottom edge of the page, reading the frame's size hint anew on each
    // call. For a page of 1000 by 800 and a hint 128 high the result is x = 180, y = 672, 640 wide
    // and 128 high. A page lower than the hint caps the height, so the top stays at 0.
    options.place = [frame](QSize page) {
        const int width = std::min(page.width(), kSheetMaxWidth);
        const int height = std::min(page.height(), frame->sizeHint().height());
        return QRect((page.width() - width) / 2, page.height() - height, width, height);
    };
    auto asked = layer.ask<int>(frame, std::move(options));
    const std::optional<int> chosen = co_await std::move(asked);
    if (!chosen)
        co_return std::nullopt;
    const AvatarAction action = AvatarAction(*chosen);
    co_return action;
}

// Asks for the filled button style by name, unlike the account deletion below.
QCoro::Task<bool> confirmAvatarRemoval(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    kit::ConfirmRequest request { QStringLiteral("removeAvatar"), QStringLiteral("Remove Avatar"),
        QStringLiteral("Are you sure you want to remove your avatar?"), QStringLiteral("Remove"),
        kit::DialogButton::Style::Filled };
    co_return co_await kit::showConfirmDialog(layer, theme, std::move(request));
}

// Gives no button style, so the default of `ConfirmRequest` decides how "Delete" looks; changing
// that default changes this dialog too.
QCoro::Task<bool> confirmAccountDeletion(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    kit::ConfirmRequest request { QStringLiteral("deleteAccount"), QStringLiteral("Delete Account"),
        QStringLiteral("This will permanently delete your account and all your data. This action cannot be undone."),
        QStringLiteral("Delete") };
    co_return co_await kit::showConfirmDialog(layer, theme, std::move(request));
}

QCoro::Task<bool> askPasswordChange(kit::OverlayLayer &layer, config::ThemeManager &theme, core::ErrorZone &zone,
    std::function<QCoro::Task<>(QString current, QString password)> update)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *error = new kit::TextLabel(theme, kit::TextRole::Body, {}, body);
    error->setObjectName(QStringLiteral("changePassword.error"));
    error->setColor(kit::TextColor::Error);
    error->setWordWrap(true);
    error->hide();
    column->addWidget(error);
    // Taken as typed: it must match what was stored, whatever rules held then.
    auto *current = new kit::TextField(theme, QStringLiteral("Current Password"), body);
    current->setObjectName(QStringLiteral("changePassword.current"));
    current->setEchoMode(QLineEdit::Password);
    kit::limitLength(current, utils::kPasswordLimit);
    current->setMinimumWidth(320);
    column->addWidget(current);
    kit::TextField *password
        = passwordField(theme, QStringLiteral("New Password"), QStringLiteral("changePassword.new"), body);
    column->addWidget(password);
    kit::TextField *confirmation
        = passwordField(theme, QStringLiteral("Confirm Password"), QStringLiteral("changePassword.confirm"), body);
    column->addWidget(confirmation);

    auto *cancel = new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text);
    cancel->setObjectName(QStringLiteral("changePassword.cancel"));
    auto *submit = new kit::DialogButton(theme, QStringLiteral("Update"), kit::DialogButton::Style::Filled);
    submit->setObjectName(QStringLiteral("changePassword.update"));
    submit->setDefault(true);
    auto *frame
        = new kit::AdaptiveDialogContent(theme, QStringLiteral("Change Password"), body, { cancel, submit }, false);
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { kit::finishDialog(frame, false); });

    // An empty text hides the label, so `showError({})` is the way to clear an earlier message.
    const auto showError = [error](const QString &text) {
        error->setText(text);
        error->setVisible(!text.isEmpty());
    };
    // One change at a time: "Update" does nothing while one runs.
    QObject::connect(submit, &QAbstractButton::clicked, frame, [=, &zone] {
        if (submit->isBusy())
            return;
        // The texts are copied at the click, so edits made while the update runs do not change
        // what is sent.
        const QString chosen = password->text();
        const QString proof = current->text();
        // The first failing check wins and returns before the button turns busy, so the user can
        // correct the input and press again.
        if (proof.isEmpty()) {
            showError(QStringLiteral("Current password is required"));
            return;
        }
        if (const std::optional<QString> problem = flows::passwordProblem(chosen, confirmation->text())) {
            showError(*problem);
            return;
        }
        showError({});
        // Set before the task starts, so a second click meets the check at the top of this
        // handler.
        submit->setBusy(true);
        // "Cancel" does not look at the busy state, so the dialog can close during the update. The
        // guarded pointer turns null once the frame is destroyed.
        const QPointer<QWidget> shown(frame);
        // The lambda captures nothing on purpose of lifetime: a coroutine does not keep its
        // lambda's captures alive, and `run` is gone when the click handler returns. Parameters
        // taken by value are stored in the coroutine itself and survive its suspensions.
        auto run = [](QPointer<QWidget> shown, kit::DialogButton *submit, decltype(showError) showError,
                       std::function<QCoro::Task<>(QString, QString)> update, QString proof,
                       QString chosen) -> QCoro::Task<> {
            bool failed = false;
            QString failure;
            try {
                auto change = update(proof, chosen);
                co_await std::move(change);
            } catch (...) {
                // A separate flag marks the failure, so the outcome does not depend on whether the
                // message has any text.
                failed = true;
                failure = utils::friendlyError(std::current_exception());
            }
            // Must come before any use of `submit` or `showError`, whose raw pointers lead to
            // widgets inside the dialog.
            if (!shown)
                co_return;
            submit->setBusy(false);
            if (failed)
                showError(failure);
            else
                kit::finishDialog(shown, true);
        };
        core::detach(zone, run(shown, submit, showError, update, proof, chosen));
    });
    auto answer = kit::showAdaptiveQuenliDialog<bool>(layer, frame, QStringLiteral("changePassword"));
    const std::optional<bool> changed = co_await std::move(answer);
    // A dismissal leaves no value and counts as false, the same answer that "Cancel" gives.
    co_return changed.value_or(false);
}

} // namespace quenli::ui::settings
