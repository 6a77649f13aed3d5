/*
 * Shows a pop-up menu made of self-painted rows and runs the chosen entry's action once it has
 * closed. The coroutine wraps each item in a widget action, places and shows the menu, then waits
 * for it to hide. A row does not run its action itself: it stores it in the coroutine's local
 * variable and closes the menu, and the coroutine calls it last. A process-wide flag, held by a
 * scope guard, keeps a second menu from opening meanwhile.
 */
#include "ui/kit/context_menu.h"

#include "config/theme_manager.h"
#include "ui/kit/popup_placement.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

#include <memory>

namespace quenli::ui::kit {

namespace {

bool g_menuOpen = false;

constexpr int kMenuWidth = 220;
constexpr int kSidePadding = 12;
constexpr int kHeaderPadding = 16;

/// Clears the open flag however the menu's coroutine ends, unless cleared before.
class OpenFlag {
public:
    OpenFlag() { g_menuOpen = true; }
    ~OpenFlag() { clear(); }
    OpenFlag(const OpenFlag &) = delete;
    OpenFlag &operator=(const OpenFlag &) = delete;
    void clear()
    {
        // Clearing takes effect once per guard. After the early clear() a tap may open another
        // menu, which sets g_menuOpen again, and this guard's destructor must then leave it alone.
        if (std::exchange(m_set, false))
            g_menuOpen = false;
    }

private:
    bool m_set = true;
};

/// A painted entry: a header, a divider or a tappable line with glyph and
/// label; a release over an enabled line chooses it.
class MenuRow final : public QWidget {
public:
    MenuRow(config::ThemeManager &theme, const ContextMenuItem &item, std::function<void()> choose)
        : m_theme(theme)
        , m_item(item)
        , m_choose(std::move(choose))
    {
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() reads the
        // highlight from underMouse() and keeps no hover state.
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        // A divider wins over a header if both flags are set, the same order as in paintEvent().
        setFixedHeight(m_item.isDivider ? kMenuDividerHeight : m_item.isHeader ? kMenuHeaderHeight : kMenuEntryHeight);
        setMinimumWidth(kMenuWidth);
        if (interactive())
            setCursor(Qt::PointingHandCursor);
    }

    bool interactive() const { return !m_item.isHeader && !m_item.isDivider && !m_item.isDisabled; }

    QSize sizeHint() const override
    {
        // Measured in the 13 px font that entries are painted with. A 200 px label with an icon
        // asks for 200 + 2 * 12 + 24 = 248 px, the 24 being the 16 px glyph and its 8 px gap;
        // short labels get the menu's 220.
        QFont f = font();
        f.setPixelSize(13);
        const int text = QFontMetrics(f).horizontalAdvance(m_item.label);
        return { std::max(kMenuWidth, text + 2 * kSidePadding + (m_item.icon ? 24 : 0)), height() };
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a click that started here: the release of the press that opened the menu chooses nothing.
        if (std::exchange(m_pressed, false) && event->button() == Qt::LeftButton && interactive()
            && rect().contains(event->position().toPoint()))
            m_choose();
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_item.isDivider) {
            p.fillRect(QRectF(kSidePadding, height() / 2.0 - 0.5, width() - 2 * kSidePadding, 1),
                config::withOpacity(theme.extension.borderBase, 0.4));
            return;
        }
        QFont f = font();
        if (m_item.isHeader) {
            f.setPixelSize(10);
            f.setWeight(QFont::Bold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            p.setFont(f);
            p.setPen(theme.extension.mutedForeground);
            p.drawText(rect().adjusted(kHeaderPadding, 0, -kHeaderPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                m_item.label.toUpper());
            return;
        }
        if (m_item.isDisabled)
            p.setOpacity(0.4);
        if (interactive() && underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(
                m_item.isDestructive ? theme.extension.errorForeground : theme.extension.mutedForeground, 0.12));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 4, 4);
        }
        int x = kSidePadding;
        if (m_item.icon) {
            const QColor glyph
                = m_item.isDestructive ? theme.extension.errorForeground : theme.extension.mutedForeground;
            paintNavGlyph(p, *m_item.icon, QRectF(x, (height() - 16) / 2.0, 16, 16), glyph);
            // With an icon the label starts at 12 + 24 = 36 px instead of 12.
            x += 16 + 8;
        }
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(m_item.isDestructive ? theme.extension.errorForeground : theme.onSurface);
        const QRect text = rect().adjusted(x, 0, -kSidePadding, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(f).elidedText(m_item.label, Qt::ElideRight, text.width()));
    }

private:
    config::ThemeManager &m_theme;
    ContextMenuItem m_item;
    std::function<void()> m_choose;
    bool m_pressed = false;
};

/// The frame of a caller's own row: the full entry height, nothing tappable of its own.
QWidget *customRow(QWidget *content)
{
    auto *row = new QWidget;
    row->setFixedHeight(kMenuEntryHeight);
    row->setMinimumWidth(kMenuWidth);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return row;
}

QString styleSheet(const config::Theme &theme)
{
    // The colours are written with their alpha, so the border's 0.2 opacity survives the trip
    // through text.
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px 0; }")
        .arg(theme.surface.name(QColor::HexArgb),
            config::withOpacity(theme.extension.borderBase, 0.2).name(QColor::HexArgb));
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
    // Nothing suspends between this test and the guard below, so two calls cannot both get past
    // it.
    if (g_menuOpen)
        co_return;
    OpenFlag open;
    // Parentless, so the menu outlives a context that goes while it is open.
    auto menu = std::make_unique<QMenu>();
    QMenu *raw = menu.get();
    raw->setObjectName(QStringLiteral("contextMenu"));
    raw->setWindowFlags(raw->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Lets what lies behind the menu show outside the rounded corners.
    raw->setAttribute(Qt::WA_TranslucentBackground);
    raw->setStyleSheet(styleSheet(theme.current()));
    std::function<void()> chosen;
    // A custom row may keep this function longer than the menu lives; the guarded pointer turns a
    // late call into a no-op.
    const std::function<void()> close = [menu = QPointer<QMenu>(raw)] {
        if (menu)
            menu->close();
    };
    for (const ContextMenuItem &item : std::as_const(items)) {
        auto *action = new QWidgetAction(raw);
        action->setObjectName(item.label);
        action->setText(item.label);
        QWidget *row = nullptr;
        if (item.customBuilder && !item.isDivider && !item.isHeader) {
            // Enabled unless asked otherwise, so that the controls it holds take
            // clicks; a disabled one is shown only and a click on it chooses nothing.
            row = customRow(item.customBuilder(context, close));
            action->setEnabled(!item.isDisabled);
        } else {
            row = new MenuRow(theme, item, [raw, &chosen, tap = item.onTap] {
                // Stored before closing, because closing emits the signal the coroutine waits for,
                // and it reads `chosen` when it resumes. The reference stays valid since the
                // variable lives in the coroutine's frame, which outlasts the wait.
                chosen = tap;
                raw->close();
            });
            action->setEnabled(!item.isDisabled && !item.isHeader && !item.isDivider);
        }
        row->setObjectName(QStringLiteral("contextMenu.item:") + item.label);
        // The action takes ownership of the row and the menu owns the action, so deleting the menu
        // frees them all, also when a later row's builder throws.
        action->setDefaultWidget(row);
        raw->addAction(action);
    }
    // After the wait below `context` is not used again, as it may have been destroyed by then.
    if (context)
        QObject::connect(context, &QObject::destroyed, raw, &QMenu::close);
    // Polishing applies the style sheet's padding and border first, so that the size hint used for
    // placing includes them.
    raw->ensurePolished();
    raw->adjustSize();
    QPoint place = at;
    if (context)
        place = placeInside(at, raw->sizeHint(), popupBounds(context));
    raw->popup(place);
    // Shown at its real size, which its rows' polished fonts may have widened.
    if (context && raw->isVisible())
        keepPopupInside(raw, context);
    // A menu that is already hidden would not emit the signal again, and the coroutine would wait
    // forever.
    if (raw->isVisible())
        co_await qCoro(raw, &QMenu::aboutToHide);
    // A tap may open the next menu.
    open.clear();
    // The close may have come from a row's own mouse handler, which is still on the stack here, so
    // the menu must not be deleted at once.
    menu.release()->deleteLater();
    if (chosen)
        chosen();
}

} // namespace quenli::ui::kit
