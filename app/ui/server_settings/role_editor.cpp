/*
 * Edits a private draft of one role and sends only the difference when saved. Every input changes
 * the name field, m_permissions or m_color and marks the editor dirty, and refreshControls then
 * derives what is visible, enabled, chosen or locked from that state and the current rights.
 * save() compares the draft with the opened role and starts saveChanges, a coroutine that waits
 * for the owner's save callback. The close callback runs after success, while a failure leaves the
 * editor open for another try. Two helper widgets lay out and paint the colour circles.
 */
#include "ui/server_settings/role_editor.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/screen_frame.h"
#include "ui/kit/settings_rows.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "utils/friendly_error.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

constexpr int kRoleHeaderHeight = 48;
constexpr int kCircle = 32;
constexpr int kCircleGap = 8;

/// The colour circles in rows that wrap at the width given.
class ColorRow final : public QWidget {
public:
    explicit ColorRow(QWidget *parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(QWidget *circle) { m_circles.append(circle); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // n circles need n * 40 - 8 pixels because the last one has no gap after it, so one gap is
        // added before dividing. At width 200 that is 208 / 40 = 5 per row, and 13 circles take
        // (13 + 4) / 5 = 3 rows. The lower bound of 1 prevents a division by zero at tiny widths.
        const int perRow = std::max(1, (width + kCircleGap) / (kCircle + kCircleGap));
        const int rows = int((m_circles.size() + perRow - 1) / perRow);
        // Three rows give 3 * 40 - 8 = 112. With no circles the formula would give -8, so one
        // circle's height is the minimum.
        return std::max(kCircle, rows * (kCircle + kCircleGap) - kCircleGap);
    }
    QSize sizeHint() const override
    {
        // 13 is the twelve palette colours plus the no-colour circle. The hint is 520 wide, where
        // all of them fit in one row of height 32.
        return { 13 * (kCircle + kCircleGap), heightForWidth(13 * (kCircle + kCircleGap)) };
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // This must stay the same formula as in heightForWidth, or circles would land outside the
        // height the layout granted. With 5 per row, circle 7 sits at x = 2 * 40 = 80 and y = 1 *
        // 40 = 40.
        const int perRow = std::max(1, (width() + kCircleGap) / (kCircle + kCircleGap));
        for (int i = 0; i < m_circles.size(); ++i)
            m_circles.at(i)->setGeometry(
                (i % perRow) * (kCircle + kCircleGap), (i / perRow) * (kCircle + kCircleGap), kCircle, kCircle);
    }

private:
    QList<QWidget *> m_circles;
};

} // namespace

ColorCircle::ColorCircle(config::ThemeManager &theme, std::optional<QString> color, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_color(std::move(color))
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_color.value_or(QStringLiteral("No colour")));
    setFixedSize(kCircle, kCircle);
    // Colours are read from the theme at paint time, so a repaint is all a theme change needs.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void ColorCircle::setChosen(bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

QSize ColorCircle::sizeHint() const
{
    return { kCircle, kCircle };
}

void ColorCircle::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = theme.extension.mutedForeground;
    const QColor fill = m_color ? QColor(*m_color) : QColor(Qt::transparent);
    const double border = m_chosen ? 3 : 1;
    // An unchosen circle is ringed in its own colour at half opacity. The no-colour circle falls
    // back to the muted colour, since a ring derived from its transparent fill would not mark its
    // edge.
    const QColor ring = m_chosen ? theme.extension.accent : config::withOpacity(m_color ? fill : muted, 0.5);
    p.setPen(QPen(ring, border));
    p.setBrush(fill);
    // The pen is centred on the outline, so the ellipse is inset by half its width to keep the
    // stroke inside the widget: 1.5 pixels for the chosen ring, 0.5 otherwise.
    p.drawEllipse(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2));
    if (!m_color)
        kit::paintNavGlyph(p, kit::NavGlyph::Block, QRectF((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16), muted);
}

RoleEditorScreen::RoleEditorScreen(config::ThemeManager &theme, core::ErrorZone &zone, models::Role role,
    RoleEditorActions actions, bool rounded, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_zone(zone)
    , m_role(std::move(role))
    , m_actions(std::move(actions))
    , m_rounded(rounded)
    , m_permissions(m_role.permissions)
    , m_color(m_role.color)
    , m_save(new kit::DialogButton(theme, QStringLiteral("Save"), kit::DialogButton::Style::Filled))
    , m_reason(new kit::TextLabel(theme, kit::TextRole::Caption, {}))
{
    setObjectName(QStringLiteral("roleEditor.screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(kRoleHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    headerRow->setSpacing(8);
    auto *title = new kit::TextLabel(theme, kit::TextRole::PanelTitle, {}, header);
    title->setObjectName(QStringLiteral("roleEditor.title"));
    // The title keeps the name the role had when opened and does not follow typing in the name
    // field.
    title->setElidedText(QStringLiteral("Edit Role — ") + m_role.name);
    headerRow->addWidget(title, 1);
    m_save->setObjectName(QStringLiteral("roleEditor.save"));
    m_save->setParent(header);
    m_save->hide();
    connect(m_save, &QAbstractButton::clicked, this, &RoleEditorScreen::save);
    headerRow->addWidget(m_save);
    auto *close = new kit::GlyphButton(theme, kit::NavGlyph::Cross, QStringLiteral("Close"), header);
    close->setObjectName(QStringLiteral("roleEditor.close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });
    headerRow->addWidget(close);
    column->addWidget(header);
    m_reason->setObjectName(QStringLiteral("roleEditor.reason"));
    m_reason->setParent(this);
    m_reason->setContentsMargins(16, 8, 16, 0);
    m_reason->setWordWrap(true);
    column->addWidget(m_reason);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(4);

    // For a default role m_name stays null and m_circles stays empty; draft() and
    // refreshControls() depend on that.
    if (!m_role.isDefault) {
        rows->addWidget(kit::settingsSectionHeader(theme, QStringLiteral("DISPLAY"), list));
        rows->addSpacing(8);
        rows->addWidget(new kit::TextLabel(theme, kit::TextRole::Caption, QStringLiteral("Role Name"), list));
        m_name = new kit::TextField(theme, QString(), list);
        m_name->setObjectName(QStringLiteral("roleEditor.name"));
        m_name->setText(m_role.name);
        // textEdited fires for user input only, so filling the field from code never marks the
        // editor dirty.
        connect(m_name, &QLineEdit::textEdited, this, [this] { markDirty(); });
        rows->addWidget(m_name);
        rows->addSpacing(12);
        rows->addWidget(new kit::TextLabel(theme, kit::TextRole::Caption, QStringLiteral("Role Color"), list));
        auto *palette = new ColorRow(list);
        QList<std::optional<QString>> choices;
        for (const QString &color : rolePalette())
            choices.append(color);
        // The empty choice comes last, at index 12 after palette indexes 0 to 11, and gets the
        // object name ending in "none" instead of a number.
        choices.append(std::nullopt);
        for (int i = 0; i < choices.size(); ++i) {
            auto *circle = new ColorCircle(theme, choices.at(i), palette);
            circle->setObjectName(
                choices.at(i) ? QStringLiteral("roleEditor.color.%1").arg(i) : QStringLiteral("roleEditor.color.none"));
            // Captured by value because the choices list is gone by the time a circle is clicked.
            const std::optional<QString> color = choices.at(i);
            connect(circle, &QAbstractButton::clicked, this, [this, color] { chooseColor(color); });
            palette->add(circle);
            m_circles.append(circle);
        }
        rows->addWidget(palette);
        rows->addWidget(kit::settingsSectionDivider(theme, list));
    }

    const QList<PermissionSection> sections = permissionSections();
    for (int s = 0; s < sections.size(); ++s) {
        if (s > 0)
            rows->addWidget(kit::settingsSectionDivider(theme, list));
        rows->addWidget(kit::settingsSectionHeader(theme, sections.at(s).header, list));
        for (const models::Permission &permission : sections.at(s).permissions) {
            auto *row = new kit::SwitchRow(theme, permission.label(), QString(), list);
            row->setObjectName(QStringLiteral("roleEditor.permission.") + permission.name());
            const int bit = permission.bit();
            connect(row, &kit::SwitchRow::toggledByUser, this, [this, bit](bool on) {
                // The mask starts as the opened role's and changes one bit per toggle, so switches
                // can be used in any order before saving.
                m_permissions = on ? models::Permissions::withBit(m_permissions, bit)
                                   : models::Permissions::withoutBit(m_permissions, bit);
                markDirty();
            });
            rows->addWidget(row);
            m_switches.insert(bit, row);
        }
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    // QScrollArea::setWidget turns the widget's background fill on, so this has to come after it;
    // otherwise the list would cover the frame drawn in paintEvent.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // m_rights starts with a refusal present, so every control is locked until setRights supplies
    // rights without one.
    refreshControls();
}

void RoleEditorScreen::setRights(RoleEditRights rights)
{
    m_rights = std::move(rights);
    refreshControls();
}

RoleDraft RoleEditorScreen::draft() const
{
    // Without a name field the opened name stands in. The text is returned untrimmed;
    // roleChangesFor does the trimming.
    return { m_name ? m_name->text() : m_role.name, m_permissions, m_color };
}

void RoleEditorScreen::markDirty()
{
    // Dirty means touched, not different: undoing an edit by hand does not clear it, and save()
    // deals with a draft that ended up unchanged.
    if (m_dirty)
        return;
    m_dirty = true;
    refreshControls();
}

void RoleEditorScreen::chooseColor(const std::optional<QString> &color)
{
    m_color = color;
    markDirty();
    // markDirty refreshes only on the first edit, so without this call a second colour choice
    // would not move the ring.
    refreshControls();
}

void RoleEditorScreen::refreshControls()
{
    const bool may = mayEdit();
    m_save->setVisible(m_dirty && may);
    m_save->setEnabled(!m_saving);
    m_reason->setText(m_rights.refusal.value_or(QString()));
    m_reason->setVisible(!may);
    if (m_name)
        m_name->setEnabled(may);
    for (ColorCircle *circle : std::as_const(m_circles))
        circle->setChosen(circle->color() == m_color);
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        // The role's reason says it all; a bit's own one is shown under it.
        const QString locked = may ? m_rights.lockedBits.value(it.key()) : QString();
        it.value()->setOn(models::Permissions::isBitSet(m_permissions, it.key()));
        it.value()->setEnabled(may && locked.isEmpty());
        it.value()->setSubtitle(locked);
        // Dereferencing the refusal is valid here because mayEdit() is false exactly when it holds
        // a value.
        it.value()->setToolTip(may ? locked : *m_rights.refusal);
    }
}

void RoleEditorScreen::save()
{
    // This method is public and can be called while the button is hidden or disabled, so it
    // repeats both conditions.
    if (!mayEdit() || m_saving)
        return;
    const std::optional<RoleChanges> changes = roleChangesFor(m_role, draft());
    // No result means the trimmed name is empty; the editor stays open and dirty with nothing
    // sent.
    if (!changes)
        return;
    // Switching a permission on and off again ends here: there is nothing to send, so the editor
    // closes without a request.
    if (changes->isEmpty()) {
        m_dirty = false;
        if (m_actions.close)
            m_actions.close();
        return;
    }
    // Set before the coroutine starts, so a second click during the request returns early.
    m_saving = true;
    refreshControls();
    core::detach(m_zone, saveChanges(*changes));
}

// The changes are taken by value because the caller's local copy is destroyed while the coroutine
// is suspended.
QCoro::Task<> RoleEditorScreen::saveChanges(RoleChanges changes)
{
    // The editor may be destroyed during the wait. The pointer then turns null, and no member may
    // be touched after the co_await until it has been checked.
    QPointer<RoleEditorScreen> self(this);
    std::exception_ptr failure;
    try {
        auto send = m_actions.save(changes);
        co_await std::move(send);
    } catch (...) {
        // The exception is kept rather than handled here so that the lifetime check runs first; if
        // the editor is gone, the failure is dropped. An empty save callback also ends up here, as
        // std::bad_function_call.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        refreshControls();
        kit::showQuenliSnackBar(this, utils::friendlyError(failure));
        co_return;
    }
    m_dirty = false;
    refreshControls();
    // Runs last, so no member is used after a callback that could tear the editor down.
    if (m_actions.close)
        m_actions.close();
}

void RoleEditorScreen::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    kit::paintScreenFrame(p, rect(), theme, m_rounded, kRoleHeaderHeight);
}

} // namespace quenli::ui::server_settings
