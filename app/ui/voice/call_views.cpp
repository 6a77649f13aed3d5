/*
 * Fills the content area of a selected voice channel with two centred lines of text on the page
 * background. The name follows the selection through a watch set up at the end of construction,
 * while the note stays fixed.
 */
#include "ui/voice/call_views.h"

#include "config/theme_manager.h"
#include "providers/server_providers.h"
#include "state/verbs.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::voice {

namespace {
// Plain text is forced because QLabel otherwise guesses the format, and a channel name containing
// tags could be rendered as markup.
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
    // Comes after m_name is created, since the callback writes to it. With no channel selected the
    // name goes blank.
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
