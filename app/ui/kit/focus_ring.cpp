#include "ui/kit/focus_ring.h"

#include "config/theme_manager.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace quenli::ui::kit {

namespace {

constexpr int kDefaultRadius = 6;
constexpr double kWidth = 2.0;
// How far outside the control's edge the ring stands.
constexpr int kOutside = 3;

/// Drawn around the focused control, just outside its edge (so that it
/// shows on a filled button too), over its parent; takes no input.
class RingWidget final : public QWidget {
public:
    RingWidget(config::ThemeManager &theme, QWidget *target)
        : QWidget(target->parentWidget() ? target->parentWidget() : target)
        , m_theme(theme)
        , m_target(target)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        follow();
        connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
        connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    }

    QWidget *target() const { return m_target; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_target) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::ZOrderChange:
                follow();
                break;
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_theme.current().extension.accent, kWidth));
        p.setBrush(Qt::NoBrush);
        const QRectF box = QRectF(rect()).adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
        const QVariant asked = m_target->property("focusRadius");
        const double radius
            = std::min((asked.isValid() ? asked.toDouble() : kDefaultRadius) + kOutside, box.height() / 2);
        p.drawRoundedRect(box, radius, radius);
    }

private:
    void follow()
    {
        QWidget *over = parentWidget();
        const QRect box = over == m_target.data()
            ? m_target->rect()
            : m_target->geometry().adjusted(-kOutside, -kOutside, kOutside, kOutside).intersected(over->rect());
        setGeometry(box);
        setVisible(m_target->isVisible());
        raise();
    }

    config::ThemeManager &m_theme;
    QPointer<QWidget> m_target;
};

} // namespace

FocusRing::FocusRing(config::ThemeManager &theme, QObject *parent)
    : QObject(parent)
    , m_theme(theme)
{
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    qApp->removeEventFilter(this);
    hideRing();
}

QWidget *FocusRing::target() const
{
    return m_ring ? static_cast<RingWidget *>(m_ring.data())->target() : nullptr;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Styles and windows hear focus events too; only the focused control counts.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget != QApplication::focusWidget())
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            showOn(widget);
        else if (widget != target())
            hideRing();
        break;
    }
    case QEvent::FocusOut:
        if (watched == target())
            hideRing();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        hideRing();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::showOn(QWidget *target)
{
    if (target == this->target())
        return;
    hideRing();
    m_ring = new RingWidget(m_theme, target);
    m_ring->show();
}

void FocusRing::hideRing()
{
    delete m_ring.data();
}

} // namespace quenli::ui::kit
