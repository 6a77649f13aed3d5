/*
 * Asks the questions about channels and categories as dialogs on an overlay layer, each as a task
 * that the caller awaits. Creating a channel builds its own form, a name field and two exclusive
 * segments, and carries the answer out as a list of two strings that is turned back into a typed
 * result. The other questions only fill in texts for the shared text and confirm dialogs. A
 * separate check decides whether an answered name differs enough to be written.
 */
#include "ui/panels/channel_dialogs.h"

#include "config/theme_manager.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_dialog.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/icons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

/// One half of the kind selector: an icon and a label, filled while chosen.
class Segment final : public QAbstractButton {
public:
    // The segment only knows its own checked state; that one of the two is chosen comes from the
    // button group in askNewChannel. It keeps a reference to the theme, which must outlive the
    // dialog.
    Segment(config::ThemeManager &theme, Icon icon, const QString &label, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
        , m_icon(icon)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel, so that the one-pixel outline falls on whole pixels and stays
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(config::withOpacity(theme.extension.borderBase, 0.4));
        p.setBrush(isChecked() ? config::withOpacity(theme.extension.accent, 0.2) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 6, 6);
        const QColor ink = isChecked() ? theme.onSurface : theme.extension.mutedForeground;
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        const int textWidth = QFontMetrics(f).horizontalAdvance(text());
        // The 16-pixel icon, a gap of 8 and the label are centred as one block: at width 156 with
        // a label of 30, the icon starts at 51 and the label at 75.
        const double left = (width() - 16 - 8 - textWidth) / 2.0;
        paintIcon(p, m_icon, QRectF(left, height() / 2.0 - 8, 16, 16), ink);
        p.setPen(ink);
        p.drawText(QRectF(left + 24, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    config::ThemeManager &m_theme;
    Icon m_icon;
};

} // namespace

// Everything up to the co_await builds and shows the form; the rest runs once the dialog has
// ended, by which time the widgets must no longer be used.
QCoro::Task<std::optional<NewChannel>> askNewChannel(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    const QString name = QStringLiteral("createChannel");
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new kit::TextLabel(theme, kit::TextRole::Caption, QStringLiteral("Channel Name"), body));
    auto *field = new kit::TextField(theme, QString(), body);
    field->setObjectName(name + QStringLiteral(".field"));
    field->setMinimumWidth(320);
    column->addWidget(field);
    column->addSpacing(6); // 12 below the field with the spacing
    auto *kinds = new QWidget(body);
    auto *row = new QHBoxLayout(kinds);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *text = new Segment(theme, Icon::Hash, QStringLiteral("Text"), kinds);
    text->setObjectName(name + QStringLiteral(".text"));
    auto *voice = new Segment(theme, Icon::Speaker, QStringLiteral("Voice"), kinds);
    voice->setObjectName(name + QStringLiteral(".voice"));
    auto *group = new QButtonGroup(kinds);
    // Checking one segment unchecks the other, and a click on the checked one leaves it checked.
    // With "Text" checked at the start there is always exactly one choice, so the submit handler
    // needs to look at `voice` alone.
    group->setExclusive(true);
    group->addButton(text);
    group->addButton(voice);
    text->setChecked(true);
    row->addWidget(text);
    row->addWidget(voice);
    column->addWidget(kinds);

    auto *cancel = new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text);
    cancel->setObjectName(name + QStringLiteral(".cancel"));
    auto *submit = new kit::DialogButton(theme, QStringLiteral("Create"), kit::DialogButton::Style::Filled);
    submit->setObjectName(name + QStringLiteral(".submit"));
    submit->setDefault(true);
    auto *frame
        = new kit::AdaptiveDialogContent(theme, QStringLiteral("Create Channel"), body, { cancel, submit }, false);
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { kit::dismissDialog(frame); });
    // `frame` is the context object, so the connection ends with it and the captured pointers
    // aren't used after it is gone.
    QObject::connect(submit, &QAbstractButton::clicked, frame, [frame, field, voice] {
        // The kind travels as its stored name beside the trimmed text.
        kit::finishDialog(frame,
            QStringList { field->text().trimmed(),
                models::storedName(voice->isChecked() ? models::ChannelType::Voice : models::ChannelType::Text) });
    });
    // The task is kept and awaited only after the focus request is queued, since nothing below the
    // co_await runs while the dialog is open.
    auto answer = kit::showAdaptiveQuenliDialog<QStringList>(layer, frame, name);
    // Focus waits for the next turn of the event loop. With `field` as the context, the call is
    // dropped if the field is destroyed before then.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    const std::optional<QStringList> chosen = co_await std::move(answer);
    // No list means that the dialog was dismissed. The size is checked before at() is used, which
    // requires a valid index.
    if (!chosen || chosen->size() != 2)
        co_return std::nullopt;
    // The name may be empty here, as the submit handler trims it but accepts any text.
    co_return NewChannel { chosen->at(0), models::channelTypeFromStored(chosen->at(1)) };
}

// Not a coroutine itself: it returns askText's task directly, as the rename questions below do.
QCoro::Task<std::optional<QString>> askCategoryName(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    return kit::askText(layer, theme,
        { QStringLiteral("createCategory"), QStringLiteral("Create Category"), QStringLiteral("Category Name"),
            QStringLiteral("Create"), std::nullopt, {} });
}

QCoro::Task<std::optional<QString>> askCategoryRename(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QString current)
{
    return kit::askText(layer, theme,
        { QStringLiteral("renameCategory"), QStringLiteral("Rename Category"), QStringLiteral("Category Name"),
            QStringLiteral("Save"), std::nullopt, std::move(current) });
}

QCoro::Task<std::optional<QString>> askChannelRename(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QString current)
{
    return kit::askText(layer, theme,
        { QStringLiteral("renameChannel"), QStringLiteral("Rename Channel"), QStringLiteral("Channel Name"),
            QStringLiteral("Save"), std::nullopt, std::move(current) });
}

QCoro::Task<bool> askDeleteCategory(kit::OverlayLayer &layer, config::ThemeManager &theme, QString name)
{
    // arg() doesn't search the text it has just put in, so a name that itself contains "%1"
    // appears as it is.
    return kit::showConfirmDialog(layer, theme,
        { QStringLiteral("deleteCategory"), QStringLiteral("Delete Category"),
            QStringLiteral("Are you sure you want to delete \"%1\"? Channels in this category will become "
                           "uncategorized.")
                .arg(name),
            QStringLiteral("Delete") });
}

QCoro::Task<bool> askDeleteChannel(kit::OverlayLayer &layer, config::ThemeManager &theme, QString name)
{
    return kit::showConfirmDialog(layer, theme,
        { QStringLiteral("deleteChannel"), QStringLiteral("Delete Channel"),
            QStringLiteral("Are you sure you want to delete \"#%1\"? All messages will be permanently deleted.")
                .arg(name),
            QStringLiteral("Delete") });
}

// The comparison is exact: with `current` "general", the answer "general" gives none but "General"
// is returned. The answer isn't trimmed here, so a text of blanks alone would count as a name.
std::optional<QString> changedName(const std::optional<QString> &answer, const QString &current)
{
    if (!answer || answer->isEmpty() || *answer == current)
        return std::nullopt;
    return answer;
}

} // namespace quenli::ui::panels
