/*
 * Builds the read-only details of one installation and opens them in a modal. The body turns its
 * model into labels once, in its constructor, so changed data needs a new body.
 * showExtensionDetail puts that body in a scroll column, the column in a dialog frame with icon,
 * title and "Close" button, and hands the frame to the overlay layer.
 */
#include "ui/server_settings/extension_detail_dialog.h"

#include "config/theme_manager.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/extension_icon.h"
#include "ui/kit/scroll_column.h"
#include "ui/kit/text_styles.h"
#include "ui/server_settings/extension_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

constexpr int kBodyWidth = 420;

// Starts from the font the Caption role gives and overrides just size and weight, so the role's
// family is kept.
kit::TextLabel *smallLabel(config::ThemeManager &theme, const QString &text, QWidget *parent)
{
    auto *label = new kit::TextLabel(theme, kit::TextRole::Caption, text, parent);
    QFont f = label->font();
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

} // namespace

ExtensionDetailBody::ExtensionDetailBody(
    config::ThemeManager &theme, const ExtensionDetailModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // An empty description adds no label at all, so no gap is left above the rows.
    if (!model.description.isEmpty()) {
        auto *description = new kit::TextLabel(theme, kit::TextRole::Body, model.description, this);
        description->setObjectName(QStringLiteral("extensionDetail.description"));
        description->setColor(kit::TextColor::Muted);
        description->setWordWrap(true);
        column->addWidget(description);
    }
    for (const DetailRowModel &row : model.rows) {
        auto *pair = new QVBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(smallLabel(theme, row.label, this));
        auto *value = new kit::TextLabel(theme, kit::TextRole::Body, row.value, this);
        // The row's label is part of the object name, as in "extensionDetail.row.Install ID";
        // rewording a label in extensionDetailFor also renames its widget.
        value->setObjectName(QStringLiteral("extensionDetail.row.") + row.label);
        value->setWordWrap(true);
        // Lets people select and copy the ids and the webhook address, with the keyboard too.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        pair->addWidget(value);
        column->addLayout(pair);
    }
    column->addWidget(extensionHeading(theme, QStringLiteral("PERMISSIONS"), this));
    auto *permissions = new QVBoxLayout;
    permissions->setSpacing(2);
    for (const QString &permission : model.permissions) {
        // Matches the placeholder that extensionDetailFor writes when there are no permissions. It
        // counts just when "None" is the whole list: that line is muted and has no bullet, while
        // in a longer list it would get one like the rest.
        const bool none = model.permissions == QStringList { QStringLiteral("None") };
        auto *line = new kit::TextLabel(
            theme, kit::TextRole::Body, none ? permission : QStringLiteral("• ") + permission, this);
        line->setObjectName(QStringLiteral("extensionDetail.permission"));
        line->setWordWrap(true);
        if (none)
            line->setColor(kit::TextColor::Muted);
        permissions->addWidget(line);
    }
    column->addLayout(permissions);
    if (!model.botLine.isEmpty())
        column->addWidget(botBox(theme, model.botLine, {}, this));
    // Takes up spare height, so the rows stay together at the top.
    column->addStretch(1);
}

kit::Modal *showExtensionDetail(kit::OverlayLayer &layer, config::ThemeManager &theme,
    std::shared_ptr<const kit::PictureSource> pictures, const ExtensionDetailModel &model)
{
    auto *body = new ExtensionDetailBody(theme, model);
    body->setObjectName(QStringLiteral("extensionDetail.body"));
    auto *scroll = new kit::ScrollColumn;
    scroll->setObjectName(QStringLiteral("extensionDetail.scroll"));
    scroll->addWidget(body);
    scroll->setFixedWidth(kBodyWidth);
    // A short body asks for its own height, a long one for at most 420 and scrolls beyond that: a
    // hint of 300 gives 300, a hint of 900 gives 420.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 420));
    auto *close = new kit::DialogButton(theme, QStringLiteral("Close"), kit::DialogButton::Style::Text);
    close->setObjectName(QStringLiteral("extensionDetail.close"));
    auto *frame = new kit::AdaptiveDialogContent(theme, model.name, scroll, { close }, false);
    auto *icon = new kit::ExtensionIcon(theme, std::move(pictures), 28, kit::ExtensionIcon::Fallback::None);
    icon->setObjectName(QStringLiteral("extensionDetail.icon"));
    icon->setAddress(model.iconUrl);
    // The icon is placed in the frame before its visibility is set, since showing a widget without
    // a parent would open it as a window of its own.
    frame->setTitleLeading(icon);
    // Without a picture the name stands alone.
    icon->setVisible(model.iconUrl.has_value() && !model.iconUrl->isEmpty());
    // With the frame as context the connection ends when the frame is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(close, &QAbstractButton::clicked, frame, [frame] { kit::dismissDialog(frame); });
    kit::ModalOptions options;
    options.name = QStringLiteral("extensionDetail");
    return layer.open(frame, std::move(options));
}

} // namespace quenli::ui::server_settings
