/*
 * Lists roles as tickable rows and writes each click at once through a callback the caller
 * supplies. A click starts the flip coroutine, detached into the error zone; it awaits the write
 * and only then changes the set of held roles, from which showTick sets the row's tick, lock
 * reason and enabled state. The pane or a row may be destroyed while a write is under way, so both
 * are followed by guarded pointers. The dialog function wraps the pane in a frame and ends when
 * the dialog is closed.
 */
#include "ui/kit/role_assignment_dialog.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/text_styles.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace quenli::ui::kit {

namespace {
constexpr int kRowHeight = 40;
constexpr int kBox = 18;
constexpr int kDot = 12;
} // namespace

RoleCheckRow::RoleCheckRow(config::ThemeManager &theme, const models::Role &role, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_roleId(role.id)
    , m_color(role.displayColor())
{
    setText(role.name);
    setObjectName(QStringLiteral("roleAssignment.role:") + role.name);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(role.name);
    connect(&theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void RoleCheckRow::setTicked(bool ticked)
{
    if (m_ticked == ticked)
        return;
    m_ticked = ticked;
    update();
}

void RoleCheckRow::setLockReason(const QString &reason)
{
    m_lockReason = reason;
    setToolTip(reason);
    // The reason adds 14 pixels to the size hint, so the layout must ask for it again.
    updateGeometry();
    update();
}

QSize RoleCheckRow::sizeHint() const
{
    return { 300, m_lockReason.isEmpty() ? kRowHeight : kRowHeight + 14 };
}

void RoleCheckRow::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Stays in force for all that follows, so box, name, dot and reason fade together.
    if (!isEnabled())
        p.setOpacity(0.55);
    if (underMouse() && isEnabled())
        p.fillRect(rect(), config::withOpacity(theme.onSurface, 0.05));
    const QRectF box(8, (height() - kBox) / 2.0, kBox, kBox);
    if (m_ticked) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.extension.accent);
        p.drawRoundedRect(box, 3, 3);
        QPainterPath check;
        check.moveTo(box.left() + 4, box.center().y());
        check.lineTo(box.left() + 7.5, box.bottom() - 5);
        check.lineTo(box.right() - 4, box.top() + 5);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    } else {
        p.setPen(QPen(theme.extension.mutedForeground, 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1.5-pixel pen, so the outline stays within the 18-pixel box.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
    QFont f = fontFor(TextRole::Subtitle, font());
    p.setFont(f);
    p.setPen(theme.onSurface);
    const int x = int(box.right()) + 14;
    const QFontMetrics metrics(f);
    // Keeps space for the dot with 8 pixels on either side. At a width of 300 the text starts at
    // 40 and has 232 pixels, so the dot after a full-length name ends at 292.
    const int room = width() - x - kDot - 16;
    const QString name = metrics.elidedText(text(), Qt::ElideRight, std::max(0, room));
    // With a reason, the name is centred in the top 34 of 54 pixels and the reason in a strip from
    // 28 to 54; the two overlap by 6 pixels.
    const int nameHeight = m_lockReason.isEmpty() ? height() : kRowHeight - 6;
    p.drawText(QRect(x, 0, std::max(0, room), nameHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color.value_or(theme.extension.mutedForeground));
    // Placed after the shortened name as drawn, not at a fixed column.
    p.drawEllipse(QRectF(x + metrics.horizontalAdvance(name) + 8, (nameHeight - kDot) / 2.0, kDot, kDot));
    if (!m_lockReason.isEmpty()) {
        QFont small = fontFor(TextRole::Small, font());
        p.setFont(small);
        p.setPen(theme.extension.mutedForeground);
        const QFontMetrics smallMetrics(small);
        p.drawText(QRect(x, nameHeight - 6, std::max(0, width() - x - 8), height() - nameHeight + 6),
            Qt::AlignVCenter | Qt::AlignLeft,
            smallMetrics.elidedText(m_lockReason, Qt::ElideRight, std::max(0, width() - x - 8)));
    }
}

// Rows keep the theme by reference and their click handlers the zone, so both must outlive the
// pane. Held roles that are not offered get no row but stay in the selected set.
RoleAssignmentPane::RoleAssignmentPane(config::ThemeManager &theme, core::ErrorZone &zone,
    const QList<models::Role> &offered, QSet<QString> held, QMap<QString, QString> locked, RoleToggle toggle,
    RoleToggleFailed failed, QWidget *parent)
    : QWidget(parent)
    , m_selected(std::move(held))
    , m_locked(std::move(locked))
    , m_toggle(std::move(toggle))
    , m_failed(std::move(failed))
{
    setObjectName(QStringLiteral("roleAssignment.pane"));
    setFixedWidth(300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (offered.isEmpty()) {
        auto *none = new TextLabel(theme, TextRole::Body, QStringLiteral("No roles available to assign."), this);
        none->setObjectName(QStringLiteral("roleAssignment.empty"));
        none->setColor(TextColor::Muted);
        column->addWidget(none);
        return;
    }
    for (const models::Role &role : offered) {
        auto *row = new RoleCheckRow(theme, role, this);
        showTick(row);
        // The row is not checkable, so a click leaves its box as it was until flip succeeds.
        connect(row, &QAbstractButton::clicked, this, [this, row, &zone] { core::detach(zone, flip(row)); });
        m_rows.append(row);
        column->addWidget(row);
    }
}

// Derives the whole look of a row from m_selected and m_locked. A locked role that is held starts
// enabled; once taken away, its row gets the reason and is disabled.
void RoleAssignmentPane::showTick(RoleCheckRow *row)
{
    const bool ticked = m_selected.contains(row->roleId());
    row->setTicked(ticked);
    // A held role may always be taken away; a locked one not given again.
    const QString reason = ticked ? QString() : m_locked.value(row->roleId());
    row->setLockReason(reason);
    row->setEnabled(reason.isEmpty());
}

// Gives or takes away the row's role, whichever is the opposite of what m_selected holds. A click
// on a role whose write is still running is dropped, not queued.
QCoro::Task<> RoleAssignmentPane::flip(RoleCheckRow *row)
{
    const QString id = row->roleId();
    // Holds the lock rule even if a click arrives from a row that is enabled.
    if (!m_selected.contains(id) && m_locked.contains(id))
        co_return;
    // One write per role at a time: a second click waits for the first.
    if (m_writing.contains(id))
        co_return;
    m_writing.insert(id);
    const bool on = !m_selected.contains(id);
    QPointer<RoleAssignmentPane> alive(this);
    QPointer<RoleCheckRow> shown(row);
    // Copied: the pane may be gone when the write ends.
    const RoleToggleFailed failed = m_failed;
    // Keeps the exception past the catch block, so the role is freed for another try before the
    // failure is reported.
    std::exception_ptr failure;
    try {
        // Called inside the try, so a throw from the callback itself is handled like a failed
        // write.
        auto write = m_toggle(id, on);
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        m_writing.remove(id);
    if (failure) {
        // Called even when the pane is gone, then with a null pointer, so a refused write is still
        // heard of. The box needs no undoing, as it has not changed yet.
        if (failed)
            failed(failure, alive.data());
        co_return;
    }
    if (!alive)
        co_return;
    if (on)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    // The row is checked apart from the pane, since m_selected must be updated even if the row no
    // longer exists.
    if (shown)
        showTick(shown);
}

QCoro::Task<> showRoleAssignmentDialog(OverlayLayer &layer, config::ThemeManager &theme, core::ErrorZone &zone,
    RoleAssignmentRequest request, RoleToggle toggle, RoleToggleFailed failed)
{
    // One const list, so that both iterators given to the set below belong to the same container.
    const QStringList held = request.held;
    auto *pane = new RoleAssignmentPane(theme, zone, request.offered, QSet<QString>(held.cbegin(), held.cend()),
        std::move(request.locked), std::move(toggle), std::move(failed));
    auto *frame = new AdaptiveDialogContent(theme, QStringLiteral("Roles — ") + request.memberName, pane, {}, true);
    auto shown = showAdaptiveQuenliDialog<int>(layer, frame, QStringLiteral("roleAssignment"));
    // The coroutine stays suspended while the dialog is open. The int result is dropped, as each
    // change was already written from the pane.
    co_await std::move(shown);
}

} // namespace quenli::ui::kit
