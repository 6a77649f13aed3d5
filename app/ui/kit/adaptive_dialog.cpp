/*
 * Builds the frame of a dialog and lets code anywhere inside it end the modal around it. The
 * constructor stacks title row, body and action row in one column, and paintEvent draws the
 * rounded surface behind them from the current theme. The cross and inner widgets end a dialog the
 * same way: they climb the parent chain to the nearest Modal, then finish it with a value or close
 * it without one. Outside a modal those calls do nothing.
 */
#include "ui/kit/adaptive_dialog.h"

#include "config/theme_manager.h"
#include "ui/kit/drop_shadow.h"
#include "ui/kit/text_styles.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::kit {

namespace {

/// The close cross at the end of a dialog's title row.
class CloseCross final : public QAbstractButton {
public:
    CloseCross(config::ThemeManager &theme, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves, which the hover circle in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setToolTip(QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(theme.extension.mutedForeground, 0.15));
            p.drawEllipse(rect());
        }
        p.setPen(QPen(theme.onSurface, 1.6, Qt::SolidLine, Qt::RoundCap));
        // QRectF gives the true centre (16, 16) of the 32-pixel square; QRect::center would round
        // it to (15, 15) and shift the cross. The strokes run from 10 to 22 both ways.
        const QPointF c = QRectF(rect()).center();
        p.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
        p.drawLine(c + QPointF(6, -6), c + QPointF(-6, 6));
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

AdaptiveDialogContent::AdaptiveDialogContent(config::ThemeManager &theme, const QString &title, QWidget *content,
    QList<QWidget *> actions, bool showClose, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_content(content)
{
    setObjectName(QStringLiteral("dialog.frame"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    m_titleRow = titleRow;
    titleRow->setSpacing(8);
    m_title = new TextLabel(theme, TextRole::ScreenTitle, title, this);
    m_title->setObjectName(QStringLiteral("dialog.title"));
    m_title->setWordWrap(true);
    titleRow->addWidget(m_title, 1);
    if (showClose) {
        auto *cross = new CloseCross(theme, this);
        cross->setObjectName(QStringLiteral("dialog.close"));
        // The modal is looked up at the click, because the frame may be placed into one only after
        // this constructor has run.
        connect(cross, &QAbstractButton::clicked, this, [this] { dismissDialog(this); });
        titleRow->addWidget(cross, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    if (content) {
        content->setParent(this);
        column->addWidget(content, 1);
    }
    // Without a cross the row is made even for an empty list, so actionRow() is null only for a
    // frame with a cross and no actions.
    if (!showClose || !actions.isEmpty()) {
        m_actionRow = new QWidget(this);
        m_actionRow->setObjectName(QStringLiteral("dialog.actions"));
        auto *row = new QHBoxLayout(m_actionRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        for (QWidget *action : std::as_const(actions))
            row->addWidget(action);
        column->addWidget(m_actionRow);
    }
    addDropShadow(this, 32, 8, 120);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

QString AdaptiveDialogContent::title() const
{
    return m_title->text();
}

// Inserts at index 0, so a later widget lands before an earlier one. `widget` must not be null.
void AdaptiveDialogContent::setTitleLeading(QWidget *widget)
{
    widget->setParent(this);
    m_titleRow->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void AdaptiveDialogContent::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.3), 1));
    p.setBrush(theme.surface);
    // A one-pixel pen straddles its path, so the half-pixel inset keeps the whole outline inside
    // the widget and on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.dialogRadius * 2, theme.dialogRadius * 2);
}

// The search begins with `inside` itself and stops at the nearest modal, so with nested dialogs
// the inner one is found. Null gives null.
Modal *enclosingModal(QWidget *inside)
{
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *modal = qobject_cast<Modal *>(w))
            return modal;
    }
    return nullptr;
}

void finishDialog(QWidget *inside, QVariant value)
{
    if (Modal *modal = enclosingModal(inside))
        modal->finish(std::move(value));
}

void dismissDialog(QWidget *inside)
{
    if (Modal *modal = enclosingModal(inside))
        modal->close();
}

} // namespace quenli::ui::kit
