/*
 * Supplies the shared frame of the signed-out pages and the failure box shown in them. A page
 * constructs the frame, fills its column with a logo, fields and links, and registers the fields
 * that may take the focus. The column sits in a scroll area between two stretches, which centre it
 * while there is room. Both classes read the current theme afresh on each theme change, since
 * colours are copied into palettes and would otherwise go stale.
 */
#include "ui/auth/auth_page.h"

#include "config/theme_manager.h"
#include "ui/kit/text_styles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quenli::ui::auth {

ErrorBox::ErrorBox(const QString &name, config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_text(new QLabel(this))
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    m_text->setObjectName(name + QStringLiteral(".text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(kit::fontFor(kit::TextRole::Body, m_text->font()));
    layout->addWidget(m_text);
    // Hides the box explicitly, so showing the page does not reveal it before there is a message.
    hide();
    connect(&m_theme, &config::ThemeManager::themeChanged, this, [this] { applyTheme(); });
    applyTheme();
}

void ErrorBox::setMessage(const std::optional<QString> &message)
{
    m_text->setText(message.value_or(QString()));
    setVisible(message.has_value());
}

QString ErrorBox::message() const
{
    // Tests the box's own hidden flag, so a message set before the page is on screen is still
    // returned.
    return isHidden() ? QString() : m_text->text();
}

void ErrorBox::applyTheme()
{
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, m_theme.current().extension.errorForeground);
    m_text->setPalette(p);
    // The frame and background are painted from the theme rather than a palette, so they need a
    // repaint of their own.
    update();
}

void ErrorBox::paintEvent(QPaintEvent *)
{
    const auto &roles = m_theme.current().extension;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(roles.errorForeground, 1));
    p.setBrush(roles.errorBackground);
    // A 1 pixel pen is centred on its path. Insetting by half a pixel puts the path of a 100 pixel
    // box from 0.5 to 99.5, so the whole stroke stays inside.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

AuthPage::AuthPage(const QString &name, config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setObjectName(name);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the canvas grow with the viewport, which gives the stretches below space to share.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *holder = new QWidget(canvas);
    holder->setMaximumWidth(380);
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *vertical = new QVBoxLayout(holder);
    vertical->setContentsMargins(0, 0, 0, 0);
    // This stretch and its twin after the column split the spare height equally. In a short window
    // they shrink to nothing and the page scrolls.
    vertical->addStretch(1);
    m_column = new QVBoxLayout;
    m_column->setSpacing(12);
    vertical->addLayout(m_column);
    vertical->addStretch(1);
    centre->addWidget(holder, 1, Qt::AlignHCenter);
    // QScrollArea wants the layout in place before this call, and takes ownership of the canvas,
    // which was created without a parent.
    scroll->setWidget(canvas);
    scroll->viewport()->setAutoFillBackground(false);
    canvas->setMinimumWidth(0);
    holder->setMinimumWidth(280);

    // No first applyTheme here: the logo and subtitle do not exist yet, and addLogo applies the
    // theme once it has made them.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &AuthPage::applyTheme);
}

// The object names derive from the page's own, so "page.login" gives "page.login.logo" and
// "page.login.subtitle".
void AuthPage::addLogo(QVBoxLayout *layout, const QString &subtitle)
{
    m_logo = new QLabel(QStringLiteral("Quenli."), this);
    m_logo->setObjectName(objectName() + QStringLiteral(".logo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setFont(kit::fontFor(kit::TextRole::Logo, m_logo->font()));
    layout->addWidget(m_logo);

    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(objectName() + QStringLiteral(".subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setFont(kit::fontFor(kit::TextRole::Subtitle, m_subtitle->font()));
    layout->addWidget(m_subtitle);
    layout->addSpacing(16);
    applyTheme();
}

QPushButton *AuthPage::addLink(QVBoxLayout *layout, const QString &name, const QString &text)
{
    auto *link = new QPushButton(text, this);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    // Inside a dialog an auto-default button can be pressed by Enter, which should not follow a
    // link.
    link->setAutoDefault(false);
    QPalette p = link->palette();
    p.setColor(QPalette::ButtonText, m_theme.current().extension.accent);
    link->setPalette(p);
    // With the link as context object, the connection ends when the link is destroyed and the
    // captured pointer is never used after that.
    connect(&m_theme, &config::ThemeManager::themeChanged, link, [this, link] {
        QPalette next = link->palette();
        next.setColor(QPalette::ButtonText, m_theme.current().extension.accent);
        link->setPalette(next);
    });
    layout->addWidget(link, 0, Qt::AlignHCenter);
    return link;
}

// Text of only spaces counts as filled. When no field qualifies, the focus stays where it was.
void AuthPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (QLineEdit *field : std::as_const(m_fields)) {
        // isVisibleTo looks at hiding below this page only, so fields the page has hidden are
        // skipped whatever the state of its window.
        if (field->text().isEmpty() && field->isVisibleTo(this)) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void AuthPage::applyTheme()
{
    const auto &roles = m_theme.current().extension;
    // A theme change can arrive on a page that never called addLogo, so both labels may be null.
    if (m_logo) {
        QPalette p = m_logo->palette();
        p.setColor(QPalette::WindowText, roles.accent);
        m_logo->setPalette(p);
    }
    if (m_subtitle) {
        QPalette p = m_subtitle->palette();
        p.setColor(QPalette::WindowText, roles.mutedForeground);
        m_subtitle->setPalette(p);
    }
}

} // namespace quenli::ui::auth
