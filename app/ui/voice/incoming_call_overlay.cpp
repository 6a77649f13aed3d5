#include "ui/voice/incoming_call_overlay.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/call_service.h"
#include "state/verbs.h"
#include "ui/panels/quenli_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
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

IncomingCallOverlay::IncomingCallOverlay(panels::PanelDeps deps, providers::CallService &calls,
    models::Friendship friendship, std::function<void()> onJoined, const core::Timings &timings, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_calls(calls)
    , m_friendship(std::move(friendship))
    , m_onJoined(std::move(onJoined))
    , m_timeout(new QTimer(this))
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("incomingCall"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(14);
    auto *avatar = new panels::QuenliAvatar(m_deps.theme, this);
    avatar->setObjectName(QStringLiteral("incomingCall.avatar"));
    avatar->setRadius(20);
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *heading = new QLabel(QStringLiteral("Incoming Call"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(11);
    heading->setFont(headingFont);
    QPalette muted = heading->palette();
    muted.setColor(QPalette::WindowText, m_deps.theme.current().extension.mutedForeground);
    heading->setPalette(muted);
    texts->addWidget(heading);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("incomingCall.title"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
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

    state::watch(this, m_deps.auth.userCacheProvider, [this, avatar](const auto &) {
        showCaller();
        const auto users = m_deps.auth.userCacheProvider.read();
        const auto user = users ? users->value(callerId()) : std::nullopt;
        avatar->setName(user ? panels::shownName(*user) : QString());
    });
    const auto users = m_deps.auth.userCacheProvider.read();
    if (!users || !users->contains(callerId()))
        core::detach(m_deps.zone, m_deps.auth.userCacheProvider.get().fetchMany({ callerId() }));
}

QString IncomingCallOverlay::callerId() const
{
    if (m_friendship.callCallerId)
        return *m_friendship.callCallerId;
    const auto &me = m_deps.auth.currentUserProvider.read();
    return me ? m_friendship.friendId(me->id) : m_friendship.requesterId;
}

void IncomingCallOverlay::showCaller()
{
    const auto users = m_deps.auth.userCacheProvider.read();
    const auto user = users ? users->value(callerId()) : std::nullopt;
    m_title->setText((user ? panels::shownName(*user) : QStringLiteral("Someone")) + QStringLiteral(" is calling you"));
}

void IncomingCallOverlay::join()
{
    if (m_answered)
        return;
    m_answered = true;
    m_timeout->stop();
    const auto &me = m_deps.auth.currentUserProvider.read();
    const QString avatarPath = me ? me->avatarPath.value_or(QString()) : QString();
    const QString name = me ? panels::shownName(*me) : QString();
    core::detach(m_deps.zone, m_calls.joinFromNotification(m_friendship, avatarPath, name));
    if (m_onJoined)
        m_onJoined();
}

void IncomingCallOverlay::dismiss()
{
    if (m_answered)
        return;
    m_answered = true;
    m_timeout->stop();
    core::detach(m_deps.zone, m_calls.dismissNotification(m_friendship));
}

void IncomingCallOverlay::resizeEvent(QResizeEvent *)
{
    update();
}

void IncomingCallOverlay::paintEvent(QPaintEvent *)
{
    const auto &theme = m_deps.theme.current();
    QPainter p(this);
    p.fillRect(rect(), theme.extension.panelBackground);
    p.setPen(config::withOpacity(theme.extension.accent, 0.6));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace quenli::ui::voice
