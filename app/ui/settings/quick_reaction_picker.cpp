/*
 * Builds the emoji dialog, puts it on the overlay layer and waits for one answer. The cross and
 * the picker each end the dialog through the frame, the first without a value and the second with
 * the emoji, and that result completes the task returned by ask.
 */
#include "ui/settings/quick_reaction_picker.h"

#include "config/theme_manager.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/emoji_picker.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/screen_frame.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quenli::ui::settings {

namespace {

constexpr QSize kPickerSize { 420, 520 };

} // namespace

QCoro::Task<std::optional<QString>> askQuickReaction(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    auto *frame = new kit::SurfaceFrame(theme, kit::SurfaceCorners::All);
    frame->setObjectName(QStringLiteral("quickReactionPicker.frame"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new kit::GlyphButton(theme, kit::NavGlyph::Cross, QStringLiteral("Close"), frame);
    close->setObjectName(QStringLiteral("quickReactionPicker.close"));
    close->setGlyphSide(18);
    top->addWidget(close);
    column->addLayout(top);
    auto *picker = new kit::QuenliEmojiPicker(theme, frame);
    picker->setObjectName(QStringLiteral("quickReactionPicker.picker"));
    column->addWidget(picker, 1);
    QObject::connect(close, &QAbstractButton::clicked, frame, [frame] { kit::dismissDialog(frame); });
    QObject::connect(picker, &kit::QuenliEmojiPicker::selected, frame,
        [frame](const QString &emoji) { kit::finishDialog(frame, emoji); });
    kit::ModalOptions options;
    options.name = QStringLiteral("quickReactionPicker");
    // Centres the dialog and shrinks it to fit: a page of 1000 × 700 places it at (290, 90), while
    // one of 400 × 600 gives 400 × 520 at (0, 40).
    options.place = [](QSize page) {
        const QSize size = kPickerSize.boundedTo(page);
        return QRect(QPoint((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size);
    };
    auto asked = layer.ask<QString>(frame, std::move(options));
    // Done between ask and the await, since the coroutine goes no further until the dialog is
    // answered.
    picker->focusSearch();
    co_return co_await std::move(asked);
}

} // namespace quenli::ui::settings
