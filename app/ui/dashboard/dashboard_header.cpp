/*
 * Shows a HeaderModel as a row of an icon, a title and buttons. The constructor makes all the
 * widgets once and forwards their clicks as signals; after that setModel only changes visibility,
 * icons and texts. The model is kept, so applyColours can recolour the row on a theme change
 * without being given a new one.
 */
#include "ui/dashboard/dashboard_header.h"

#include "config/theme_manager.h"
#include "ui/dashboard/layout_rules.h"
#include "ui/panels/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quenli::ui::dashboard {

/// The view's icon before the title.
class TitleIcon final : public QWidget {
public:
    TitleIcon(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setFixedSize(22, 22);
    }
    void setIcon(panels::Icon icon)
    {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Inset by one pixel on each side, so the 22-pixel square holds a 20-pixel icon.
        panels::paintIcon(
            p, m_icon, QRectF(rect()).adjusted(1, 1, -1, -1), m_theme.current().extension.mutedForeground);
    }

private:
    config::ThemeManager &m_theme;
    panels::Icon m_icon = panels::Icon::Hash;
};

DashboardHeader::DashboardHeader(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("dashboard.header"));
    setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the buttons off the line that paintEvent draws there.
    row->setContentsMargins(8, 0, 12, 1);
    row->setSpacing(4);
    // Appends to the row at once, so the order of the calls below is the order on screen.
    auto button = [this, row](panels::Icon icon, const QString &name, const QString &tooltip) {
        auto *b = new panels::IconButton(m_theme, icon, this);
        b->setObjectName(name);
        b->setToolTip(tooltip);
        row->addWidget(b);
        return b;
    };
    m_menu = button(panels::Icon::Menu, QStringLiteral("header.menu"), {});
    m_titleIcon = new TitleIcon(m_theme, this);
    m_titleIcon->setObjectName(QStringLiteral("header.icon"));
    row->addSpacing(6);
    row->addWidget(m_titleIcon);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("header.title"));
    // Names are shown literally, even when they contain markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setPixelSize(15);
    m_title->setFont(titleFont);
    row->addWidget(m_title);
    // Takes the spare width, which pushes the buttons added after it to the right edge.
    row->addStretch(1);
    m_callToggle = button(panels::Icon::ChatBubble, QStringLiteral("header.callToggle"), {});
    m_joinCall = button(panels::Icon::Phone, QStringLiteral("header.joinCall"), {});
    m_joinCall->setLabel(QStringLiteral("Join Call"));
    m_voiceCall = button(panels::Icon::Phone, QStringLiteral("header.voiceCall"), QStringLiteral("Voice Call"));
    m_videoCall = button(panels::Icon::VideoCamera, QStringLiteral("header.videoCall"), QStringLiteral("Video Call"));
    m_pinned = button(panels::Icon::Pin, QStringLiteral("header.pinned"), QStringLiteral("Pinned Messages"));
    m_members = button(panels::Icon::People, QStringLiteral("header.members"), {});

    connect(m_menu, &QAbstractButton::clicked, this, &DashboardHeader::menuPressed);
    connect(m_callToggle, &QAbstractButton::clicked, this, &DashboardHeader::toggleCallViewPressed);
    connect(m_joinCall, &QAbstractButton::clicked, this, &DashboardHeader::joinCallPressed);
    connect(m_voiceCall, &QAbstractButton::clicked, this, &DashboardHeader::voiceCallPressed);
    connect(m_videoCall, &QAbstractButton::clicked, this, &DashboardHeader::videoCallPressed);
    connect(m_pinned, &QAbstractButton::clicked, this, &DashboardHeader::pinnedPressed);
    connect(m_members, &QAbstractButton::clicked, this, &DashboardHeader::memberTogglePressed);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &DashboardHeader::applyColours);
    // Applies the default model, so visibility and colours are set before the first outside call.
    // It must stay after the widgets are made, as setModel touches them all.
    setModel(m_model);
}

void DashboardHeader::setModel(const HeaderModel &model)
{
    // Stored first, because applyColours below reads memberToggleOn from m_model and not from the
    // argument.
    m_model = model;
    m_menu->setVisible(model.menuButton);
    m_titleIcon->setVisible(model.titleIcon.has_value());
    if (model.titleIcon)
        m_titleIcon->setIcon(*model.titleIcon);
    m_title->setText(model.title);
    // With an icon the label stays even when its text is empty; it goes only when both are
    // missing.
    m_title->setVisible(!model.title.isEmpty() || model.titleIcon.has_value());
    // callAction holds one value, so the toggle, the join button and the pair of start buttons
    // exclude each other.
    m_callToggle->setVisible(model.callAction == CallAction::ToggleCallView);
    // The button shows where a press leads: the chat while the call view is shown, the call
    // otherwise.
    m_callToggle->setIcon(model.callViewShown ? panels::Icon::ChatBubble : panels::Icon::Phone);
    m_callToggle->setToolTip(model.callViewShown ? QStringLiteral("Open Chat") : QStringLiteral("Show Call"));
    m_joinCall->setVisible(model.callAction == CallAction::JoinCall);
    m_voiceCall->setVisible(model.callAction == CallAction::StartCall);
    m_videoCall->setVisible(model.callAction == CallAction::StartCall);
    m_pinned->setVisible(model.pinnedButton);
    m_members->setVisible(model.memberToggle);
    m_members->setIcon(model.memberIcon);
    applyColours();
}

void DashboardHeader::applyColours()
{
    const auto &ext = m_theme.current().extension;
    QPalette palette = m_title->palette();
    // WindowText is the role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, m_theme.current().onSurface);
    m_title->setPalette(palette);
    for (panels::IconButton *plain : { m_menu, m_voiceCall, m_videoCall, m_pinned })
        plain->setColor(ext.mutedForeground);
    m_callToggle->setColor(ext.accent);
    m_joinCall->setColor(ext.accent);
    m_members->setColor(m_model.memberToggleOn ? ext.accent : ext.mutedForeground);
    update();
}

void DashboardHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(config::withOpacity(m_theme.current().extension.borderBase, 0.2));
    // The half pixel centres the line on the last pixel row: at a height of 48 it runs at y 47.5.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace quenli::ui::dashboard
