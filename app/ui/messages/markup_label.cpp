/*
 * Shows markup pieces as a wrapped text document in a widget and acts on clicks on its links and
 * mentions. New pieces or a new theme rebuild the document, while measuring, painting and finding
 * links all work on that one document. Its text width is shared state, so each of them sets the
 * width it needs first.
 */
#include "ui/messages/markup_label.h"

#include "config/theme_manager.h"
#include "ui/messages/conversation_adapters.h"
#include "ui/messages/row_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quenli::ui::messages {

MarkupLabel::MarkupLabel(config::ThemeManager &theme, double fontSize, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_fontSize(fontSize)
{
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a link.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &MarkupLabel::rebuild);
    // Creates the document; the other methods use it without a null check.
    rebuild();
}

void MarkupLabel::setPieces(const QList<utils::MarkupPiece> &pieces)
{
    if (pieces == m_pieces)
        return;
    m_pieces = pieces;
    rebuild();
}

QString MarkupLabel::plainText() const
{
    return m_document->toPlainText();
}

void MarkupLabel::rebuild()
{
    m_document = markupDocument(m_pieces, m_fontSize, font(), m_theme.current());
    updateGeometry();
    update();
}

int MarkupLabel::heightForWidth(int width) const
{
    m_document->setTextWidth(width);
    return int(std::ceil(m_document->size().height()));
}

QSize MarkupLabel::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 300;
    return { width, heightForWidth(width) };
}

void MarkupLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A layout may have asked for the height at another width since the last paint.
    m_document->setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, m_theme.current().onSurface);
    m_document->documentLayout()->draw(&p, context);
}

QString MarkupLabel::linkAt(QPoint point) const
{
    m_document->setTextWidth(width());
    const QString anchor = m_document->documentLayout()->anchorAt(point);
    // A mention without a handler counts as no link: it gets no hand cursor, and its anchor never
    // reaches the desktop.
    return mentionedUser(anchor) && !m_onMention ? QString() : anchor;
}

void MarkupLabel::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void MarkupLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const QString link = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : QString();
    if (const auto user = mentionedUser(link); user && m_onMention)
        m_onMention(*user);
    else if (!link.isEmpty())
        openLinkThroughDesktop(link);
    QWidget::mouseReleaseEvent(event);
}

} // namespace quenli::ui::messages
