/*
 * Covers a page with a half-transparent barrier and keeps a card centred on it. Callers fill
 * body() and actions(), then call present(); until then the widget stays hidden. No layout manages
 * the barrier or the card's position: an event filter on the page and the card, together with the
 * resize and show events, leads back to placeCard().
 */
#include "ui/updates/modal_card.h"

#include "config/theme_manager.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::updates {
namespace {

// The card's background as a widget of its own, so the title, body and actions can be laid out
// inside it. It reads the theme at each paint and needs only an update() when that changes.
class CardSurface final : public QWidget {
public:
    CardSurface(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const config::Theme &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.3), 1));
        p.setBrush(theme.surface);
        const double radius = theme.dialogRadius;
        // The one-pixel pen is centred on the outline; half a pixel of inset keeps the whole
        // border inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

ModalCard::ModalCard(const QString &name, const QString &title, QWidget *page, config::ThemeManager &theme)
    : QWidget(page)
    , m_theme(theme)
    , m_card(new CardSurface(theme, this))
    , m_title(new QLabel(title, m_card))
    , m_body(new QVBoxLayout)
    , m_actions(new QHBoxLayout)
{
    setObjectName(name);
    // The barrier must be able to hold the focus, as present() gives it the focus and Escape
    // arrives in its keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    m_card->setObjectName(name + QStringLiteral(".card"));
    m_title->setObjectName(name + QStringLiteral(".title"));
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setPointSize(14);
    f.setWeight(QFont::DemiBold);
    m_title->setFont(f);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    column->addWidget(m_title);
    column->addLayout(m_body);
    m_actions->addStretch(1);
    column->addLayout(m_actions);
    m_card->setFixedWidth(400);

    page->installEventFilter(this);
    m_card->installEventFilter(this);
    setGeometry(page->rect());
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &ModalCard::applyTheme);
    applyTheme();
    hide();
}

void ModalCard::present()
{
    // Content added since construction is laid out first, so placeCard() measures the final size.
    m_card->layout()->activate();
    placeCard();
    show();
    raise();
    setFocus();
}

bool ModalCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The filter runs before the card handles the request itself. Queuing the call lets its layout
    // update first, so the new size is measured.
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ModalCard::placeCard, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void ModalCard::resizeEvent(QResizeEvent *)
{
    placeCard();
}

void ModalCard::showEvent(QShowEvent *)
{
    placeCard();
}

void ModalCard::placeCard()
{
    m_card->adjustSize();
    // In a page 1000 wide the 400-wide card lands at x = 300.
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

void ModalCard::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed even when it may not end the dialog, so it does not travel on to the
    // page.
    if (event->key() == Qt::Key_Escape) {
        if (m_escapable)
            emit escaped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalCard::mousePressEvent(QMouseEvent *event)
{
    // The barrier keeps clicks beside the card from the page and closes nothing.
    event->accept();
}

void ModalCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

void ModalCard::applyTheme()
{
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, m_theme.current().onSurface);
    m_title->setPalette(p);
    m_card->update();
}

} // namespace quenli::ui::updates
