#include "ui/kit/context_menu.h"

#include "config/theme_manager.h"

#include <QCoroSignal>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

#include <memory>

namespace quenli::ui::kit {

namespace {

bool g_menuOpen = false;

constexpr int kRowHeight = 32;
constexpr int kMenuWidth = 220;

/// One painted entry: its glyph, its label, hover tint; a press chooses it.
class MenuRow final : public QWidget {
public:
    MenuRow(config::ThemeManager &theme, const ContextMenuItem &item, std::function<void()> choose)
        : m_theme(theme)
        , m_item(item)
        , m_choose(std::move(choose))
    {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setFixedHeight(m_item.isHeader ? 28 : kRowHeight);
        setMinimumWidth(kMenuWidth);
        if (interactive())
            setCursor(Qt::PointingHandCursor);
    }

    bool interactive() const { return !m_item.isHeader && !m_item.isDisabled; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && interactive() && rect().contains(event->position().toPoint()))
            m_choose();
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_item.isDisabled)
            p.setOpacity(0.4);
        if (interactive() && underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(
                m_item.isDestructive ? theme.extension.errorForeground : theme.extension.mutedForeground, 0.15));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
        }
        QFont f = font();
        if (m_item.isHeader) {
            f.setPixelSize(11);
            f.setWeight(QFont::Bold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            p.setFont(f);
            p.setPen(theme.extension.mutedForeground);
            p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, m_item.label.toUpper());
            return;
        }
        const QColor ink = m_item.isDestructive ? theme.extension.errorForeground : theme.onSurface;
        int x = 12;
        if (m_item.icon) {
            paintNavGlyph(p, *m_item.icon, QRectF(x, (height() - 16) / 2.0, 16, 16), ink);
            x += 26;
        }
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect().adjusted(x, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, m_item.label);
    }

private:
    config::ThemeManager &m_theme;
    ContextMenuItem m_item;
    std::function<void()> m_choose;
};

QString styleSheet(const config::Theme &theme)
{
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 6px; padding: 4px 0; }"
                          "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
        .arg(theme.extension.panelBackground.name(QColor::HexArgb),
            config::withOpacity(theme.extension.borderBase, 0.4).name(QColor::HexArgb));
}

} // namespace

ContextMenuItem ContextMenuItem::header(QString label)
{
    ContextMenuItem item;
    item.label = std::move(label);
    item.isHeader = true;
    return item;
}

ContextMenuItem ContextMenuItem::divider()
{
    ContextMenuItem item;
    item.isDivider = true;
    return item;
}

bool isQuenliContextMenuOpen()
{
    return g_menuOpen;
}

QCoro::Task<> showQuenliContextMenu(
    QWidget *context, config::ThemeManager &theme, QPoint at, QList<ContextMenuItem> items)
{
    if (g_menuOpen)
        co_return;
    g_menuOpen = true;
    // Parentless, so the menu outlives a context that goes while it is open.
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("contextMenu"));
    menu->setStyleSheet(styleSheet(theme.current()));
    std::function<void()> chosen;
    QMenu *raw = menu.get();
    for (const ContextMenuItem &item : std::as_const(items)) {
        if (item.isDivider) {
            menu->addSeparator();
            continue;
        }
        auto *action = new QWidgetAction(raw);
        action->setObjectName(item.label);
        action->setText(item.label);
        action->setEnabled(!item.isDisabled && !item.isHeader);
        QWidget *row = nullptr;
        if (item.customBuilder)
            row = item.customBuilder();
        else
            row = new MenuRow(theme, item, [raw, &chosen, tap = item.onTap] {
                chosen = tap;
                raw->close();
            });
        row->setObjectName(QStringLiteral("contextMenu.item:") + item.label);
        action->setDefaultWidget(row);
        menu->addAction(action);
    }
    QPointer<QWidget> owner(context);
    if (context)
        QObject::connect(context, &QObject::destroyed, raw, &QMenu::close);
    menu->popup(at);
    if (menu->isVisible())
        co_await qCoro(raw, &QMenu::aboutToHide);
    g_menuOpen = false;
    menu.release()->deleteLater();
    if (chosen)
        chosen();
}

} // namespace quenli::ui::kit
