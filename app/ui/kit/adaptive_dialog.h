#pragma once

#include "ui/kit/overlay_layer.h"

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

class TextLabel;

/// The frame of the application's dialogs: a title row (with an optional
/// close cross that ends the dialog without a value), the body and the
/// action row. With the cross and no actions there is no action row.
class AdaptiveDialogContent final : public QWidget {
    Q_OBJECT
public:
    AdaptiveDialogContent(config::ThemeManager &theme, const QString &title, QWidget *content, QList<QWidget *> actions,
        bool showClose, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    /// The action row, or none when the frame has none.
    QWidget *actionRow() const { return m_actionRow; }
    QString title() const;
    /// Puts `widget` before the title (an icon).
    void setTitleLeading(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    TextLabel *m_title;
    QHBoxLayout *m_titleRow;
    QWidget *m_content;
    QWidget *m_actionRow = nullptr;
};

/// The modal that `inside` stands in, or none.
Modal *enclosingModal(QWidget *inside);
/// Ends the dialog that `inside` stands in with `value`.
void finishDialog(QWidget *inside, QVariant value);
/// Ends the dialog that `inside` stands in without a value.
void dismissDialog(QWidget *inside);

/// Opens `dialog` centred over the page behind the standard dimmed
/// barrier; a click on the barrier or Escape ends it without a value. Ends
/// with the value that the dialog finished with, as a `T`.
template <class T>
[[nodiscard]] QCoro::Task<std::optional<T>> showAdaptiveQuenliDialog(
    OverlayLayer &layer, QWidget *dialog, const QString &name)
{
    ModalOptions options;
    options.name = name;
    return layer.ask<T>(dialog, std::move(options));
}

} // namespace quenli::ui::kit
