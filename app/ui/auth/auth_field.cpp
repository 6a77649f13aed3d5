/*
 * Builds a form field from a label, a line edit and a row below for the error and the counter.
 * Text passes the character filter on its way into the edit; each change then refreshes the
 * counter and is announced to the form, which runs its rules and hands back a message through
 * setError. The eye button lives inside the edit, outside any layout, so an event filter moves it
 * whenever the edit is resized. Colours are set again on each theme change.
 */
#include "ui/auth/auth_field.h"

#include "config/theme_manager.h"
#include "ui/kit/length_limit.h"
#include "ui/kit/text_styles.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QValidator>

namespace quenli::ui::auth {

/// Drops forbidden characters from whatever enters the edit; as a validator it
/// sees typed and pasted text alike.
class CharacterFilter final : public QValidator {
public:
    CharacterFilter(FieldCharacters allowed, QObject *parent)
        : QValidator(parent)
        , m_allowed(allowed)
    {
    }

    // Repairs the text instead of refusing it. With whitespace forbidden, pasting "a b" with the
    // cursor at 3 gives "ab" with the cursor at 2.
    State validate(QString &input, int &pos) const override
    {
        // The kept part of the text left of the cursor gives the new cursor position, so dropping
        // characters further right does not move it.
        const QString before = filterCharacters(input.left(pos), m_allowed);
        const QString filtered = filterCharacters(input, m_allowed);
        // The filter only removes characters, so an equal size means nothing changed and the input
        // can stay untouched.
        if (filtered.size() != input.size()) {
            pos = int(before.size());
            input = filtered;
        }
        // Any other state would keep QLineEdit from emitting returnPressed, and Enter would stop
        // submitting the form.
        return Acceptable;
    }

private:
    FieldCharacters m_allowed;
};

/// The eye button of a secret field: a crossed-out eye while the text is hidden.
class VisibilityToggle final : public QAbstractButton {
public:
    explicit VisibilityToggle(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        // Checked means hidden, which must agree with the Password echo mode the field starts in.
        setChecked(true);
        setCursor(Qt::PointingHandCursor);
        // Clicking the eye leaves the keyboard focus in the edit, and Tab passes over the button.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::PlaceholderText), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c(width() / 2.0, height() / 2.0);
        QPainterPath eye;
        eye.moveTo(c.x() - 8, c.y());
        // A quadratic curve reaches only half way to its control point, so the 8 pixel offsets
        // give an eye 16 wide and 8 high.
        eye.quadTo(c.x(), c.y() - 8, c.x() + 8, c.y());
        eye.quadTo(c.x(), c.y() + 8, c.x() - 8, c.y());
        p.drawPath(eye);
        p.drawEllipse(c, 2.5, 2.5);
        if (isChecked())
            p.drawLine(QPointF(c.x() - 7, c.y() + 7), QPointF(c.x() + 7, c.y() - 7));
    }
};

AuthField::AuthField(
    const QString &name, const QString &label, Options options, config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_options(options)
    , m_label(new QLabel(label, this))
    , m_edit(new QLineEdit(this))
    , m_error(new QLabel(this))
{
    setObjectName(name + QStringLiteral(".field"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_label->setTextFormat(Qt::PlainText);
    m_label->setBuddy(m_edit);
    column->addWidget(m_label);

    m_edit->setObjectName(name);
    m_edit->setMinimumHeight(40);
    m_edit->setAccessibleName(label);
    // The edit owns the filter as its parent, so both are destroyed together.
    if (options.characters != FieldCharacters::Any)
        m_edit->setValidator(new CharacterFilter(options.characters, m_edit));
    if (options.limit)
        kit::limitLength(m_edit, *options.limit);
    if (options.email)
        m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    if (options.secret) {
        m_edit->setEchoMode(QLineEdit::Password);
        // Combined with the present hints, so that the e-mail hint set above is kept for a field
        // with both options.
        m_edit->setInputMethodHints(m_edit->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
        m_toggle = new VisibilityToggle(m_edit);
        m_toggle->setObjectName(name + QStringLiteral(".toggle"));
        m_toggle->setAccessibleName(QStringLiteral("Show password"));
        // Reserves the button's 32 pixels at the right end of the edit's text area.
        m_edit->setTextMargins(0, 0, m_toggle->width(), 0);
        connect(m_toggle, &QAbstractButton::toggled, this, [this](bool hidden) {
            m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
            m_toggle->setAccessibleName(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
        });
        // Installed only for secret fields, which is why placeToggle can use m_toggle without a
        // null check.
        m_edit->installEventFilter(this);
    }
    column->addWidget(m_edit);

    auto *below = new QHBoxLayout;
    below->setContentsMargins(12, 0, 12, 0);
    m_error->setObjectName(name + QStringLiteral(".error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    below->addWidget(m_error, 1);
    // A counter without a limit is not created: updateCounter reads the limit unchecked whenever
    // the label exists.
    if (options.counter && options.limit) {
        m_counter = new QLabel(this);
        m_counter->setObjectName(name + QStringLiteral(".counter"));
        m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
        below->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignTop);
        updateCounter();
    }
    column->addLayout(below);

    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        // The counter is refreshed before the signal, so listeners find the field already up to
        // date.
        updateCounter();
        emit changed();
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &AuthField::submitted);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &AuthField::applyTheme);
    // Comes after the optional counter is created; otherwise the counter would keep default
    // colours and font until the next theme change.
    applyTheme();
}

QString AuthField::text() const
{
    return m_edit->text();
}

// Visibility, not the text, marks an error: an empty message still counts as one, and only nullopt
// clears it.
void AuthField::setError(const std::optional<QString> &message)
{
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
}

std::optional<QString> AuthField::error() const
{
    // isHidden reads the label's own flag, so the answer is right even while the page itself is
    // not on screen.
    if (m_error->isHidden())
        return std::nullopt;
    return m_error->text();
}

// Tells whether the text is masked, not whether the widget is hidden. QWidget::isHidden is not
// virtual, so a call through a QWidget pointer gets that other answer.
bool AuthField::isHidden() const
{
    return m_edit->echoMode() == QLineEdit::Password;
}

void AuthField::updateCounter()
{
    if (m_counter)
        m_counter->setText(
            QStringLiteral("%1/%2").arg(utils::visibleLength(m_edit->text())).arg(m_options.limit->characters));
}

bool AuthField::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event is passed on, so the edit still handles its own resize.
    if (watched == m_edit && event->type() == QEvent::Resize)
        placeToggle();
    return QWidget::eventFilter(watched, event);
}

void AuthField::placeToggle()
{
    // In an edit of 300 by 40 the 32 pixel button lands at x = 300 - 32 - 4 = 264 and y = (40 -
    // 32) / 2 = 4.
    m_toggle->move(m_edit->width() - m_toggle->width() - 4, (m_edit->height() - m_toggle->height()) / 2);
}

void AuthField::applyTheme()
{
    const auto &roles = m_theme.current().extension;
    QPalette muted = palette();
    muted.setColor(QPalette::WindowText, roles.mutedForeground);
    m_label->setPalette(muted);
    if (m_counter)
        m_counter->setPalette(muted);
    QPalette error = palette();
    error.setColor(QPalette::WindowText, m_theme.current().error);
    m_error->setPalette(error);
    const QFont small = kit::fontFor(kit::TextRole::Tiny, m_error->font());
    m_error->setFont(small);
    if (m_counter)
        m_counter->setFont(small);
}

} // namespace quenli::ui::auth
