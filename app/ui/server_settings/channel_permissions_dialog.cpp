/*
 * Shows one channel's role overrides and lets the user edit and save them. The stored inputs, the
 * chosen role, the pending taps and the saving flag are the whole editing state; apply() turns
 * them into one model and brings the widgets in line with it. Selecting, tapping, clearing and
 * saving change that state and then call apply(), so none of them sets up a chip or tile itself.
 * Saving runs as a coroutine over a copy of the pending list, while the dialog stays open to
 * further taps. Chips and tiles paint from the model they were last given.
 */
#include "ui/server_settings/channel_permissions_dialog.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/text_styles.h"
#include "utils/friendly_error.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

// Fixed colours that do not follow the theme; only the inherited state takes its ink from there.
constexpr QRgb kAllowColor = 0xFF4CAF50;
constexpr QRgb kDenyColor = 0xFFF44336;
constexpr int kChipGap = 6;

// There is no default label, so a compiler can warn when a state is added without a colour.
// Inherit leaves the switch and gets the muted ink below it.
QColor stateColor(OverrideState state, const config::Theme &theme)
{
    switch (state) {
    case OverrideState::Allow:
        return QColor(kAllowColor);
    case OverrideState::Deny:
        return QColor(kDenyColor);
    case OverrideState::Inherit:
        break;
    }
    return theme.extension.mutedForeground;
}

QString stateWord(OverrideState state)
{
    switch (state) {
    case OverrideState::Allow:
        return QStringLiteral("Allow");
    case OverrideState::Deny:
        return QStringLiteral("Deny");
    case OverrideState::Inherit:
        break;
    }
    return QStringLiteral("Inherit");
}

enum class Mark { Minus, Check, Cross, Bang };

/// A round mark: filled with the ink and cut out in white, or outlined.
void paintMark(QPainter &p, Mark mark, const QRectF &box, const QColor &ink, bool filled)
{
    // Pen, brush and render hint are the caller's again afterwards, so both ways out of this
    // function must call restore().
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // All measures are shares of the box width, so one drawing serves each size. A box 20 wide is
    // inset by 1.6 on each side, which gives a circle 16.8 wide with a radius of 8.4.
    const double side = box.width();
    const QRectF circle = box.adjusted(side * 0.08, side * 0.08, -side * 0.08, -side * 0.08);
    // On a filled circle the sign must stand out from the ink, so it is white; on an outlined one
    // it shares the ink.
    QPen pen(filled ? QColor(Qt::white) : ink, side * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The minus has no circle and ignores `filled`: it is one line in the ink, from 5 to 15 in a
    // box 20 wide.
    if (mark == Mark::Minus) {
        p.setPen(QPen(ink, side * 0.14, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(
            QPointF(box.left() + side * 0.25, box.center().y()), QPointF(box.right() - side * 0.25, box.center().y()));
        p.restore();
        return;
    }
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
    } else {
        p.setPen(QPen(ink, side * 0.09));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(circle);
    // The sign's pen is set only now, because the circle needed no pen or a thinner one.
    p.setPen(pen);
    const QPointF c = circle.center();
    const double r = circle.width() / 2;
    switch (mark) {
    case Mark::Check: {
        QPainterPath tick;
        // With a radius of 8.4 the tick runs from (-3.78, 0) through (-0.84, 2.94) to (4.2, -2.94)
        // around the centre; y grows downwards, so it dips first and then rises.
        tick.moveTo(c.x() - r * 0.45, c.y());
        tick.lineTo(c.x() - r * 0.1, c.y() + r * 0.35);
        tick.lineTo(c.x() + r * 0.5, c.y() - r * 0.35);
        // drawPath also fills an open path with the current brush, so the brush is dropped to
        // leave just the stroke.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case Mark::Cross:
        p.drawLine(QPointF(c.x() - r * 0.35, c.y() - r * 0.35), QPointF(c.x() + r * 0.35, c.y() + r * 0.35));
        p.drawLine(QPointF(c.x() + r * 0.35, c.y() - r * 0.35), QPointF(c.x() - r * 0.35, c.y() + r * 0.35));
        break;
    case Mark::Bang:
        p.drawLine(QPointF(c.x(), c.y() - r * 0.5), QPointF(c.x(), c.y() + r * 0.1));
        // The round cap turns a single point into a dot as wide as the pen.
        p.drawPoint(QPointF(c.x(), c.y() + r * 0.45));
        break;
    // Handled by the early return above; named here so that the switch covers the whole enum.
    case Mark::Minus:
        break;
    }
    p.restore();
}

/// The chips, wrapped over as many lines as the width needs.
class ChipFlow final : public QWidget {
public:
    explicit ChipFlow(QWidget *parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag the parent layout would not ask heightForWidth(), and wrapped lines
        // would get no room of their own.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // A dry run: it measures the lines without moving a chip, so a layout may ask as often as it
    // likes.
    int heightForWidth(int width) const override { return arrange(width, false); }
    // The width is taken as at least 200, so a flow that has not been laid out yet does not report
    // the height of a very narrow column.
    QSize sizeHint() const override { return { 200, heightForWidth(std::max(width(), 200)) }; }

protected:
    // Chips are placed only here. A change of chips without a change of size therefore needs a
    // resize event of its own, which rebuildChips() sends.
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    // Measures and places with the same steps, so the reported height matches the result. Chips
    // 80, 70 and 60 wide and 32 high in a width of 200: the first two start at 0 and 86, the third
    // would end at 222 and so wraps to y = 38, and the height is 70. Without chips it is 0.
    int arrange(int width, bool place) const
    {
        int x = 0;
        int y = 0;
        int line = 0;
        for (QObject *child : children()) {
            auto *chip = qobject_cast<QWidget *>(child);
            // isHidden() rather than !isVisible(): before the dialog is on screen no chip is
            // visible, yet they must be measured. Chips waiting for deletion are hidden and take
            // no space.
            if (!chip || chip->isHidden())
                continue;
            const QSize size = chip->sizeHint();
            // The test for x > 0 keeps a chip wider than the whole flow at the start of its line
            // instead of leaving an empty line above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + kChipGap;
                line = 0;
            }
            if (place)
                chip->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + kChipGap;
            line = std::max(line, size.height());
        }
        return y + line;
    }
};

/// The status line's mark.
class StatusMark final : public QWidget {
public:
    explicit StatusMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
    }
    void setError(bool error)
    {
        m_error = error;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintMark(
            p, m_error ? Mark::Bang : Mark::Check, QRectF(rect()), QColor(m_error ? kDenyColor : kAllowColor), false);
    }

private:
    bool m_error = false;
};

} // namespace

RoleChip::RoleChip(config::ThemeManager &theme, RoleChipModel model, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("channelPermissions.role.") + m_model.id);
    setText(m_model.name);
    setCursor(Qt::PointingHandCursor);
    setFont(kit::fontFor(kit::TextRole::Body, font()));
}

// The object name holds the role's id and is set only in the constructor, so the new model must be
// for the same role; rebuildChips() compares ids before it comes here. A longer name changes
// sizeHint(), and the caller lays the flow out again.
void RoleChip::setModel(RoleChipModel model)
{
    m_model = std::move(model);
    setText(m_model.name);
    update();
}

QSize RoleChip::sizeHint() const
{
    // Left margin, dot, gap, name, right margin. A name 60 wide gives 100; paintEvent() then
    // starts the text at 28 and has 100 - 40 = 60 for it, so the two must change together.
    return { 12 + 10 + 6 + fontMetrics().horizontalAdvance(text()) + 12, 32 };
}

void RoleChip::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = theme.extension.accent;
    // Half a pixel inwards, so the 1-pixel outline lies on whole pixels and is not cut off at the
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_model.selected ? accent : config::withOpacity(theme.extension.mutedForeground, 0.3), 1));
    p.setBrush(m_model.selected ? config::withOpacity(accent, 0.15) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(m_model.color.value_or(theme.extension.mutedForeground));
    p.drawEllipse(QRectF(12, (height() - 10) / 2.0, 10, 10));
    p.setPen(kit::textColor(kit::TextColor::Normal, theme));
    p.drawText(QRect(28, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

OverrideTile::OverrideTile(config::ThemeManager &theme, OverrideRowModel model, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("channelPermissions.row.") + m_model.permission.name());
    setText(m_model.label);
    setToolTip(m_model.locked.value_or(QString()));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves; the hover fill in paintEvent()
    // depends on it.
    setAttribute(Qt::WA_Hover);
}

// Takes over the label, state and lock reason, but not whether the tile can be clicked:
// rebuildRows() sets that next to this call.
void OverrideTile::setModel(OverrideRowModel model)
{
    m_model = std::move(model);
    setText(m_model.label);
    // A row that is no longer locked loses its old reason here.
    setToolTip(m_model.locked.value_or(QString()));
    update();
}

QSize OverrideTile::sizeHint() const
{
    // The height is 8 above, 20 for the label, 16 for the origin line and 8 below, as paintEvent()
    // places them.
    return { 300, 52 };
}

void OverrideTile::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted after it, so a disabled tile fades as a whole, mark included.
    if (!isEnabled())
        p.setOpacity(0.5);
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(theme.extension.mutedForeground, 0.08));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const OverrideState state = m_model.state;
    const QColor ink = stateColor(state, theme);
    // Mark, gap and state word together: 74 pixels kept free at the right.
    const int markBox = 20 + 4 + 50;
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(kit::textColor(kit::TextColor::Normal, theme));
    // In a tile 300 wide this leaves 194, so the text spans 16 to 210, and 210 is where the mark
    // begins. Longer text is elided and never runs under the mark.
    const int textWidth = width() - 32 - markBox;
    p.drawText(QRect(16, 8, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(text(), Qt::ElideRight, textWidth));
    f.setPixelSize(11);
    p.setFont(f);
    QString origin;
    // An override says only that it is one. An inherited state instead shows what the server's own
    // permissions come to, in green or red, since the grey mark at the right does not tell.
    if (state != OverrideState::Inherit) {
        p.setPen(config::withOpacity(theme.extension.mutedForeground, 0.6));
        origin = QStringLiteral("Override");
    } else {
        p.setPen(config::withOpacity(QColor(m_model.serverAllowed ? kAllowColor : kDenyColor), 0.7));
        origin = m_model.serverAllowed ? QStringLiteral("Server: Allowed") : QStringLiteral("Server: Denied");
    }
    // A row the viewer may not change says why after where its state comes from.
    if (m_model.locked)
        origin += QStringLiteral(" · ") + *m_model.locked;
    p.drawText(QRect(16, 28, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(origin, Qt::ElideRight, textWidth));
    const int left = width() - 16 - markBox;
    const Mark mark = state == OverrideState::Allow ? Mark::Check
        : state == OverrideState::Deny              ? Mark::Cross
                                                    : Mark::Minus;
    // Always asks for a filled mark; the minus of an inherited state is drawn as a bare line all
    // the same.
    paintMark(p, mark, QRectF(left, (height() - 20) / 2.0, 20, 20), ink, true);
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRect(left + 24, 0, 50, height()), Qt::AlignVCenter | Qt::AlignLeft, stateWord(state));
}

// Builds the widgets from top to bottom and leaves their content to apply() at the end. That call
// must stay last, as it uses nearly all the widgets made here.
ChannelPermissionsDialog::ChannelPermissionsDialog(config::ThemeManager &theme, core::ErrorZone &zone,
    const QString &channelName, models::ChannelType type, ChannelPermissionsActions actions, bool card,
    std::chrono::milliseconds statusTime, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_zone(zone)
    , m_type(type)
    , m_actions(std::move(actions))
    , m_card(card)
    , m_statusTime(statusTime)
{
    setObjectName(QStringLiteral("channelPermissions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    // Voice channels get the "#" too.
    auto *title = new kit::TextLabel(theme, kit::TextRole::ScreenTitle, {}, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setObjectName(QStringLiteral("channelPermissions.title"));
    title->setElidedText(QStringLiteral("Permissions — #") + channelName);
    titleRow->addWidget(title, 1);
    auto *close = new kit::GlyphButton(theme, kit::NavGlyph::Cross, QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("channelPermissions.close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        // The callback may be unset; the button then does nothing.
        if (m_actions.close)
            m_actions.close();
    });
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    auto *hint = new kit::TextLabel(theme, kit::TextRole::Body, QStringLiteral("Select a role to configure:"), this);
    hint->setColor(kit::TextColor::Muted);
    column->addWidget(hint);
    m_chips = new ChipFlow(this);
    m_chips->setObjectName(QStringLiteral("channelPermissions.roles"));
    column->addWidget(m_chips);

    m_loadError = new kit::TextLabel(theme, kit::TextRole::Body, {}, this);
    m_loadError->setObjectName(QStringLiteral("channelPermissions.loadError"));
    m_loadError->setColor(kit::TextColor::Error);
    m_loadError->setWordWrap(true);
    m_loadError->hide();
    column->addWidget(m_loadError);

    m_rowsScroll = new QScrollArea(this);
    m_rowsScroll->setObjectName(QStringLiteral("channelPermissions.rows"));
    m_rowsScroll->setFrameShape(QFrame::NoFrame);
    // The pane follows the viewport's width, so the tiles stretch with the dialog instead of
    // keeping their hint of 300.
    m_rowsScroll->setWidgetResizable(true);
    m_rowsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsScroll->viewport()->setAutoFillBackground(false);
    m_rowsPane = new QWidget;
    m_rowsColumn = new QVBoxLayout(m_rowsPane);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    // The stretch stays the last item and pushes the tiles to the top; rebuildRows() counts on it
    // when it inserts before the end.
    m_rowsColumn->addStretch(1);
    m_rowsScroll->setWidget(m_rowsPane);
    // The rows stand on the dialog's own surface (setWidget fills them otherwise).
    m_rowsPane->setAutoFillBackground(false);
    column->addWidget(m_rowsScroll, 1);
    m_bodyText = new kit::TextLabel(theme, kit::TextRole::Body, {}, this);
    m_bodyText->setObjectName(QStringLiteral("channelPermissions.bodyText"));
    m_bodyText->setColor(kit::TextColor::Muted);
    m_bodyText->setAlignment(Qt::AlignCenter);
    m_bodyText->setWordWrap(true);
    // Same stretch as the scroll area. apply() shows one of the two at a time, and that one fills
    // the middle.
    column->addWidget(m_bodyText, 1);

    m_statusRow = new QWidget(this);
    m_statusRow->setObjectName(QStringLiteral("channelPermissions.status"));
    auto *statusLine = new QHBoxLayout(m_statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(6);
    auto *mark = new StatusMark(m_statusRow);
    // Kept as a plain QWidget because StatusMark is known only in this source file; showStatus()
    // casts it back.
    m_statusMark = mark;
    statusLine->addWidget(mark);
    m_statusText = new kit::TextLabel(theme, kit::TextRole::Body, {}, m_statusRow);
    m_statusText->setObjectName(QStringLiteral("channelPermissions.statusText"));
    statusLine->addWidget(m_statusText, 1);
    m_statusFade = new QGraphicsOpacityEffect(m_statusRow);
    // The row takes ownership of the effect, whose opacity the fades in showStatus() animate.
    m_statusRow->setGraphicsEffect(m_statusFade);
    m_statusRow->hide();
    column->addWidget(m_statusRow);

    m_buttons = new QWidget(this);
    auto *buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    buttonRow->addStretch(1);
    m_clear = new kit::DialogButton(theme, QStringLiteral("Clear"), kit::DialogButton::Style::Text, m_buttons);
    m_clear->setObjectName(QStringLiteral("channelPermissions.clear"));
    buttonRow->addWidget(m_clear);
    m_save = new kit::DialogButton(theme, QStringLiteral("Save"), kit::DialogButton::Style::Filled, m_buttons);
    m_save->setObjectName(QStringLiteral("channelPermissions.save"));
    m_save->setFixedWidth(130);
    buttonRow->addWidget(m_save);
    m_buttons->hide();
    column->addWidget(m_buttons);
    connect(m_clear, &QAbstractButton::clicked, this, &ChannelPermissionsDialog::clear);
    connect(m_save, &QAbstractButton::clicked, this, &ChannelPermissionsDialog::save);

    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // The first run finds m_applied false, so it fills every part even if the model equals a
    // default one.
    apply();
}

// Equal inputs end here, so a provider that reports without a real change costs one comparison.
// Pending taps are kept when new stored rows arrive.
void ChannelPermissionsDialog::setInputs(const ChannelPermissionsInputs &inputs)
{
    if (m_applied && inputs == m_inputs)
        return;
    m_inputs = inputs;
    apply();
}

// m_pending is left alone, so changes to several roles add up until one save or clear.
void ChannelPermissionsDialog::selectRole(const QString &roleId)
{
    m_selected = roleId;
    apply();
}

void ChannelPermissionsDialog::tap(models::Permission permission)
{
    // The method is public, so the disabled tiles alone do not protect it: it checks for itself
    // that rows show, that they may be edited and that a role is chosen. The last check also makes
    // the dereference below valid.
    if (m_model.body != OverrideBody::Rows || !m_model.editable || !m_selected)
        return;
    const auto row = std::find_if(m_model.rows.cbegin(), m_model.rows.cend(),
        [&](const OverrideRowModel &r) { return r.permission == permission; });
    if (row != m_model.rows.cend() && row->locked)
        return;
    // The pair is worked out from the pending list as well as the stored rows, so a further tap
    // goes on from the one before it. The result replaces the whole pending list; nothing is
    // written yet.
    const providers::OverrideEntry pair = effectiveOverride(m_pending, m_inputs.saved, *m_selected);
    m_pending = withChange(m_pending, m_inputs.saved, *m_selected, cycledOverride(pair, permission));
    apply();
}

void ChannelPermissionsDialog::clear()
{
    // The list must stay as it is during a save, because saveAll() compares it with what it has
    // written once it is done.
    if (m_saving)
        return;
    m_pending.clear();
    apply();
}

void ChannelPermissionsDialog::save()
{
    // One save at a time. The flag is set before the coroutine starts, so a second call made while
    // the first is waiting returns here.
    if (m_pending.isEmpty() || m_saving || !m_model.editable)
        return;
    m_saving = true;
    // Disables both buttons before the first write begins.
    apply();
    core::detach(m_zone, saveAll());
}

// Writes the entries one by one and stops at the first that throws. With three entries and a
// failure at the second, the first is stored and the third is not tried; the pending list then
// stays whole, so the next save sends all three again.
QCoro::Task<> ChannelPermissionsDialog::saveAll()
{
    // The dialog may be destroyed while a write is awaited. From the first co_await until this
    // pointer is checked, only locals may be used.
    QPointer<ChannelPermissionsDialog> self(this);
    // Taps go on while the writes run: only what was written leaves the list.
    const PendingOverrides written = m_pending;
    // A copy in the coroutine's frame, so the remaining writes and the saved callback still run
    // after the dialog is gone.
    const ChannelPermissionsActions actions = m_actions;
    std::exception_ptr failure;
    try {
        for (const PendingOverride &entry : written) {
            if (removesOverride(entry)) {
                auto remove = actions.removeOverride(entry.roleId);
                co_await std::move(remove);
            } else {
                // The pair is read only for entries that removesOverride() has turned down.
                auto set = actions.setOverride(entry.roleId, *entry.pair);
                co_await std::move(set);
            }
        }
        // Inside the try block: an exception from the callback counts as a failed save, although
        // the writes went through.
        if (actions.saved)
            actions.saved();
    } catch (...) {
        // Carried out of the handler so that success and failure pass the same check for a living
        // dialog.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showStatus(utils::friendlyError(failure), true);
    } else {
        // Starts from the current list, not the copy, so taps made during the writes are taken
        // into account.
        m_pending = pendingAfterSave(m_pending, written);
        showStatus(QStringLiteral("Permissions saved."));
    }
    // Cleared after success and failure alike, and after the list is updated, so apply() sees both
    // changes at once.
    m_saving = false;
    apply();
}

void ChannelPermissionsDialog::showStatus(const QString &message, bool error)
{
    m_status = message;
    m_statusError = error;
    m_statusText->setText(message);
    QPalette palette = m_statusText->palette();
    palette.setColor(QPalette::WindowText, QColor(error ? kDenyColor : kAllowColor));
    m_statusText->setPalette(palette);
    // Valid because the constructor stores a StatusMark in this member and nothing replaces it.
    static_cast<StatusMark *>(m_statusMark)->setError(error);
    // Must be read before show(), which would make it true for a new status as well.
    const bool wasShown = m_statusRow->isVisible();
    m_statusRow->show();
    if (!wasShown) {
        // Owned by the row and deleted when it stops, so no pointer to it is kept.
        auto *fadeIn = new QPropertyAnimation(m_statusFade, "opacity", m_statusRow);
        fadeIn->setDuration(200);
        fadeIn->setStartValue(0.0);
        fadeIn->setEndValue(1.0);
        fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Each status has its own timer, which clears whatever shows when it fires.
    QTimer::singleShot(m_statusTime, this, [this] {
        // Emptied when the fade starts, so statusMessage() is already empty while the old text is
        // still fading.
        m_status.clear();
        m_statusError = false;
        auto *fadeOut = new QPropertyAnimation(m_statusFade, "opacity", m_statusRow);
        fadeOut->setDuration(200);
        // Starts from the present opacity, so the row does not jump if it is not fully shown at
        // that moment.
        fadeOut->setStartValue(m_statusFade->opacity());
        fadeOut->setEndValue(0.0);
        connect(fadeOut, &QAbstractAnimation::finished, m_statusRow, [this] {
            if (m_status.isEmpty())
                m_statusRow->hide();
        });
        fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// The one place where state reaches the widgets. It builds a whole new model and compares it with
// the last one; an equal model ends the call with no widget touched.
void ChannelPermissionsDialog::apply()
{
    const ChannelPermissionsModel model = channelPermissionsFor(m_inputs, m_type, m_selected, m_pending, m_saving);
    if (m_applied && model == m_model)
        return;
    // Both comparisons need the old model, so they come before m_model is replaced; the rebuild
    // methods read the new one, so they come after.
    const bool chipsChanged = !m_applied || model.chips != m_model.chips;
    // `editable` counts as a change of rows because it decides which tiles are enabled, even when
    // the rows themselves are equal.
    const bool rowsChanged = !m_applied || model.rows != m_model.rows || model.editable != m_model.editable;
    m_applied = true;
    m_model = model;
    if (chipsChanged)
        rebuildChips();
    if (rowsChanged)
        rebuildRows();
    m_rowsScroll->setVisible(model.body == OverrideBody::Rows);
    m_bodyText->setVisible(model.body != OverrideBody::Rows);
    m_bodyText->setText(model.body == OverrideBody::NotEditable
            ? QStringLiteral("You cannot edit overrides for this role.")
            : QStringLiteral("Select a role above to configure its channel permissions."));
    // Independent of the body: a load error can stand above the rows or the hint text.
    m_loadError->setVisible(!model.loadError.isEmpty());
    m_loadError->setText(model.loadError);
    m_buttons->setVisible(model.showButtons);
    m_clear->setEnabled(!model.saving);
    // Save also needs an editable role, while Clear only waits for a running save.
    m_save->setEnabled(!model.saving && model.editable);
    m_save->setBusy(model.saving);
}

void ChannelPermissionsDialog::rebuildChips()
{
    // A chip's own click lands here: the old chips go after it returned.
    bool sameRoles = m_chipButtons.size() == m_model.chips.size();
    // Compares ids in order, so the same roles in another order are built anew. Lists of different
    // length skip the loop, which keeps at(i) within both.
    for (qsizetype i = 0; sameRoles && i < m_chipButtons.size(); ++i)
        sameRoles = m_chipButtons.at(i)->model().id == m_model.chips.at(i).id;
    if (sameRoles) {
        for (qsizetype i = 0; i < m_chipButtons.size(); ++i)
            m_chipButtons.at(i)->setModel(m_model.chips.at(i));
    } else {
        for (RoleChip *chip : std::as_const(m_chipButtons)) {
            // deleteLater() leaves the chip in the flow until the event loop runs; hiding it takes
            // it out of the arrangement at once.
            chip->hide();
            chip->deleteLater();
        }
        m_chipButtons.clear();
        for (const RoleChipModel &chipModel : m_model.chips) {
            auto *chip = new RoleChip(m_theme, chipModel, m_chips);
            // The id is read from the chip at the click, and the chip is alive then as it is the
            // sender.
            connect(chip, &QAbstractButton::clicked, this, [this, chip] { selectRole(chip->model().id); });
            // A child added to a parent already on screen stays hidden until shown, and the flow
            // passes over hidden chips.
            chip->show();
            m_chipButtons.append(chip);
        }
    }
    // Tells the dialog's layout that the flow may need another height. If its size stays the same
    // no resize follows, so the event below places the chips in any case; it is sent, not posted,
    // and may live on the stack.
    m_chips->updateGeometry();
    QResizeEvent relayout(m_chips->size(), m_chips->size());
    QCoreApplication::sendEvent(m_chips, &relayout);
}

void ChannelPermissionsDialog::rebuildRows()
{
    // A tile's own tap lands here: same rows are updated in place.
    if (m_tiles.size() == m_model.rows.size()) {
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            m_tiles.at(i)->setModel(m_model.rows.at(i));
            // Set along with the model, since a tile can become locked or free without the number
            // of rows changing.
            m_tiles.at(i)->setEnabled(m_model.editable && !m_model.rows.at(i).locked);
        }
        return;
    }
    for (OverrideTile *tile : std::as_const(m_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    for (const OverrideRowModel &row : m_model.rows) {
        auto *tile = new OverrideTile(m_theme, row, m_rowsPane);
        tile->setEnabled(m_model.editable && !row.locked);
        // Reads the permission when tapped, so the connection stays right after setModel() has
        // given the tile another row.
        connect(tile, &QAbstractButton::clicked, this, [this, tile] { tap(tile->model().permission); });
        // Just before the closing stretch: with two tiles present the count is 3 and the new tile
        // goes in at 2.
        m_rowsColumn->insertWidget(m_rowsColumn->count() - 1, tile);
        m_tiles.append(tile);
    }
}

void ChannelPermissionsDialog::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.surface);
    // A card leaves its corners unpainted so the page shows through; the full-page form fills its
    // whole area.
    if (m_card)
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    else
        p.drawRect(rect());
}

} // namespace quenli::ui::server_settings
