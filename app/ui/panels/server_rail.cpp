#include "ui/panels/server_rail.h"

#include "config/theme_manager.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"

#include <QAbstractButton>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quenli::ui::panels {

/// A 48-pixel server (or home) icon: initials on a rounded square, with the
/// selection pill at the rail's edge.
class RailButton final : public QAbstractButton {
public:
    RailButton(config::ThemeManager &theme, QString id, const QString &name, bool home, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
        , m_id(std::move(id))
        , m_home(home)
    {
        setText(name);
        setToolTip(name);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(ServerRail::kWidth, 56);
    }

    const QString &id() const { return m_id; }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }

    static QString initials(const QString &name)
    {
        QString letters;
        for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            letters += word.left(1).toUpper();
            if (letters.size() == 2)
                break;
        }
        return letters.isEmpty() ? QStringLiteral("?") : letters;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool lit = m_selected || underMouse();
        const QRectF icon((width() - 48) / 2.0, (height() - 48) / 2.0, 48, 48);
        if (m_selected || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.onSurface);
            const double pill = m_selected ? 36 : 16;
            p.drawRoundedRect(QRectF(-4, (height() - pill) / 2, 8, pill), 4, 4);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? theme.extension.accent : theme.surface);
        p.drawRoundedRect(icon, lit ? 16 : 24, lit ? 16 : 24);
        QFont f = font();
        f.setPixelSize(m_home ? 20 : 16);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(lit ? theme.onPrimary : theme.onSurface);
        p.drawText(icon, Qt::AlignCenter, m_home ? QStringLiteral("Q") : initials(text()));
    }

private:
    config::ThemeManager &m_theme;
    QString m_id;
    bool m_home;
    bool m_selected = false;
};

ServerRail::ServerRail(providers::ServerProviders &servers, providers::SocialProviders &social,
    config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_servers(servers)
    , m_social(social)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("serverRail"));
    setFixedWidth(kWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 8);
    outer->setSpacing(0);
    m_home = new RailButton(theme, {}, QStringLiteral("Direct Messages"), true, this);
    m_home->setObjectName(QStringLiteral("rail.home"));
    connect(m_home, &QAbstractButton::clicked, this, &ServerRail::chooseHome);
    outer->addWidget(m_home);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget(scroll);
    m_list = new QVBoxLayout(column);
    m_list->setContentsMargins(0, 4, 0, 0);
    m_list->setSpacing(0);
    m_list->addStretch(1);
    scroll->setWidget(column);
    // The scroll area paints its content's background; the panel's own shows through.
    column->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    state::watch(this, m_servers.serversProvider, [this](const QList<models::Server> &list) { showServers(list); });
    state::watch(this, m_servers.selectedServerIdProvider, [this](const std::optional<QString> &) { showSelection(); });
}

void ServerRail::chooseServer(const QString &serverId)
{
    m_servers.selectedChannelIdProvider.set(std::nullopt);
    m_social.selectedFriendIdProvider.set(std::nullopt);
    m_servers.selectedServerIdProvider.set(serverId);
}

void ServerRail::chooseHome()
{
    m_servers.selectedChannelIdProvider.set(std::nullopt);
    m_social.selectedFriendIdProvider.set(std::nullopt);
    m_servers.selectedServerIdProvider.set(std::nullopt);
}

void ServerRail::showServers(const QList<models::Server> &servers)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    int at = 0;
    for (const models::Server &server : servers) {
        auto *button = new RailButton(m_theme, server.id, server.name, false, m_list->parentWidget());
        button->setObjectName(QStringLiteral("rail.server.") + server.id);
        connect(button, &QAbstractButton::clicked, this, [this, id = server.id] { chooseServer(id); });
        m_list->insertWidget(at++, button);
        m_buttons.append(button);
    }
    showSelection();
}

void ServerRail::showSelection()
{
    const auto &selected = m_servers.selectedServerIdProvider.read();
    m_home->setSelected(!selected);
    for (RailButton *button : std::as_const(m_buttons))
        button->setSelected(selected && *selected == button->id());
}

void ServerRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.current().extension.titleBarBackground);
    p.setPen(config::withOpacity(m_theme.current().extension.borderBase, 0.4));
    p.drawLine(QPointF(16, 64), QPointF(width() - 16, 64));
}

} // namespace quenli::ui::panels
