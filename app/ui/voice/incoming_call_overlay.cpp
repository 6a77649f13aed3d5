#include "ui/voice/incoming_call_overlay.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/panel_deps.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

namespace quenli::ui::voice {

namespace {
QPushButton *actionButton(const QString &text, const QColor &background, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(34);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 17px; padding: 0 16px; font-weight: 600; }")
                              .arg(background.name(QColor::HexArgb)));
    return button;
}
} // namespace

QString callerIdOf(const models::Friendship &call, const std::optional<QString> &ownId)
{
    if (call.callCallerId)
        return *call.callCallerId;
    return ownId ? call.friendId(*ownId) : call.requesterId;
}

IncomingCallModel incomingCallFor(const std::optional<models::User> &caller)
{
    return { caller ? panels::shownName(*caller) : QString() };
}

IncomingCallOverlay::IncomingCallOverlay(config::ThemeManager &theme, QString callId, IncomingCallActions actions,
    const core::Timings &timings, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_callId(std::move(callId))
    , m_actions(std::move(actions))
    , m_avatar(new kit::Avatar(theme, this))
    , m_title(new kit::TextLabel(theme, kit::TextRole::Body, {}, this))
    , m_timeout(new QTimer(this))
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("incomingCall"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(14);
    m_avatar->setObjectName(QStringLiteral("incomingCall.avatar"));
    m_avatar->setRadius(20);
    row->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new kit::TextLabel(theme, kit::TextRole::Caption, QStringLiteral("Incoming Call"), this));
    m_title->setObjectName(QStringLiteral("incomingCall.title"));
    m_title->setStrong(true);
    texts->addWidget(m_title);
    row->addLayout(texts, 1);
    auto *dismissButton
        = actionButton(QStringLiteral("Dismiss"), QColor(0xFFED4245), QStringLiteral("incomingCall.dismiss"), this);
    auto *joinButton
        = actionButton(QStringLiteral("Join"), QColor(0xFF3BA55D), QStringLiteral("incomingCall.join"), this);
    row->addWidget(dismissButton);
    row->addWidget(joinButton);
    connect(joinButton, &QPushButton::clicked, this, &IncomingCallOverlay::join);
    connect(dismissButton, &QPushButton::clicked, this, &IncomingCallOverlay::dismiss);

    m_timeout->setObjectName(QStringLiteral("incomingCall.timeout"));
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(timings.incomingCallTimeout);
    connect(m_timeout, &QTimer::timeout, this, &IncomingCallOverlay::dismiss);
    m_timeout->start();

    m_slide->setDuration(int(timings.incomingCallSlide.count()));
    m_slide->setStartValue(-double(kHeight));
    m_slide->setEndValue(0.0);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &y) { move(0, int(y.toDouble())); });
    m_slide->start();
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    setModel({});
}

void IncomingCallOverlay::setModel(const IncomingCallModel &model)
{
    const QString name = model.callerName.isEmpty() ? QStringLiteral("Someone") : model.callerName;
    m_title->setText(name + QStringLiteral(" is calling you"));
    m_avatar->setName(model.callerName);
}

void IncomingCallOverlay::join()
{
    if (m_answered)
        return;
    m_answered = true;
    m_timeout->stop();
    if (m_actions.join)
        m_actions.join();
}

void IncomingCallOverlay::dismiss()
{
    if (m_answered)
        return;
    m_answered = true;
    m_timeout->stop();
    if (m_actions.dismiss)
        m_actions.dismiss();
}

void IncomingCallOverlay::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.fillRect(rect(), theme.extension.panelBackground);
    p.setPen(config::withOpacity(theme.extension.accent, 0.6));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace quenli::ui::voice
