#include "ui/voice/call_views.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/server_providers.h"
#include "providers/voice_providers.h"
#include "state/verbs.h"
#include "ui/kit/avatar.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenli::ui::voice {

namespace {
QLabel *centredLabel(QWidget *parent, int pixelSize, bool bold)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    label->setFont(f);
    return label;
}
} // namespace

DirectCallView::DirectCallView(
    panels::PanelDeps deps, providers::VoiceProviders &voice, QString friendId, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_voice(voice)
    , m_friendId(std::move(friendId))
{
    setObjectName(QStringLiteral("directCallView"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *avatar = new kit::Avatar(m_deps.theme, this);
    avatar->setRadius(48);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_name = centredLabel(this, 20, true);
    m_name->setObjectName(QStringLiteral("directCallView.name"));
    column->addWidget(m_name);
    m_state = centredLabel(this, 13, false);
    m_state->setObjectName(QStringLiteral("directCallView.state"));
    QPalette muted = m_state->palette();
    muted.setColor(QPalette::WindowText, m_deps.theme.current().extension.mutedForeground);
    m_state->setPalette(muted);
    column->addWidget(m_state);
    column->addSpacing(20);
    auto *hangUp = new QPushButton(QStringLiteral("Leave Call"), this);
    hangUp->setObjectName(QStringLiteral("directCallView.leave"));
    hangUp->setCursor(Qt::PointingHandCursor);
    hangUp->setMinimumHeight(38);
    hangUp->setStyleSheet(QStringLiteral("QPushButton { background: #FFED4245; color: white; border: none;"
                                         " border-radius: 19px; padding: 0 20px; font-weight: 600; }"));
    connect(hangUp, &QPushButton::clicked, this,
        [this] { core::detach(m_deps.zone, m_voice.callServiceProvider.get().endCall()); });
    column->addWidget(hangUp, 0, Qt::AlignHCenter);
    column->addStretch(1);

    state::watch(this, m_deps.auth.userCacheProvider, [this, avatar](const auto &users) {
        const auto user = users ? users->value(m_friendId) : std::nullopt;
        m_name->setText(user ? panels::shownName(*user) : QStringLiteral("..."));
        avatar->setName(user ? panels::shownName(*user) : QString());
    });
    state::watch(this, m_voice.friendsInCallProvider, [this](const auto &) { refresh(); });
    state::watch(this, m_voice.voiceChannelIdProvider, [this](const auto &) { refresh(); });
}

void DirectCallView::refresh()
{
    const auto &room = m_voice.voiceChannelIdProvider.read();
    const bool joined = room.has_value();
    m_state->setText(joined ? QStringLiteral("In call") : QStringLiteral("Call ended"));
}

void DirectCallView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_deps.theme.current().pageBackground);
}

VoiceChannelView::VoiceChannelView(panels::PanelDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("voiceChannelView"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    m_name = centredLabel(this, 20, true);
    m_name->setObjectName(QStringLiteral("voiceChannelView.name"));
    column->addWidget(m_name);
    auto *note = centredLabel(this, 13, false);
    note->setText(QStringLiteral("Voice channels are not available in this build yet."));
    QPalette muted = note->palette();
    muted.setColor(QPalette::WindowText, m_deps.theme.current().extension.mutedForeground);
    note->setPalette(muted);
    column->addWidget(note);
    column->addStretch(1);
    state::watch(this, m_deps.servers.selectedChannelProvider, [this](const std::optional<models::Channel> &channel) {
        m_name->setText(channel ? QStringLiteral("\u266A ") + channel->name : QString());
    });
}

void VoiceChannelView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_deps.theme.current().pageBackground);
}

} // namespace quenli::ui::voice
