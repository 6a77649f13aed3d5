/*
 * Provides the widgets that friend lists are made of: a checkable filter chip with a count, a row
 * for a friend, and a row for a pending request or a section heading. Both row types embed
 * FriendUserPart, which shows avatar, name and username and lets the mouse through to the row
 * around it. State comes in through setModel or setCount, and clicks leave as signals, so the
 * widgets themselves carry out none of the requested actions.
 */
#include "ui/panels/friend_rows.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/icons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

constexpr int kBadgeFontSize = 10;

/// The in-call mark of a friend row, in its own green.
class CallMark final : public QWidget {
public:
    explicit CallMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(20, 20);
        setToolTip(QStringLiteral("In a call"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIcon(p, Icon::Phone, QRectF(rect()).adjusted(2, 2, -2, -2), QColor::fromRgba(FriendRow::kInCallGreen));
    }
};

} // namespace

FilterChip::FilterChip(config::ThemeManager &theme, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Clicking a chip leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void FilterChip::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // The size hint depends on whether there is a count, so the layout must be told as well as the
    // painting.
    updateGeometry();
    update();
}

QSize FilterChip::sizeHint() const
{
    // The width is measured in the heavier checked weight even while unchecked, so checking a chip
    // does not change its size and push its neighbours.
    QFont strong = font();
    strong.setWeight(QFont::DemiBold);
    // The 24 is the 12 pixel margin on both sides of the text. A badge adds another 24, which
    // holds the 6 pixel gap and a badge at its minimum width of 16.
    int width = QFontMetrics(strong).horizontalAdvance(text()) + 24;
    if (m_count > 0)
        width += 24;
    return { width, 30 };
}

void FilterChip::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    const QColor muted = theme.extension.mutedForeground;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(muted, 0.15));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    QFont f = font();
    f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(isChecked() ? theme.extension.accent : muted);
    // Measured in the weight being drawn, so the badge keeps its 6 pixel gap from the text in both
    // states.
    const int textWidth = QFontMetrics(f).horizontalAdvance(text());
    p.drawText(QRect(12, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // Zero and negative counts draw no badge, matching the test in sizeHint.
    if (m_count <= 0)
        return;
    QFont small = font();
    small.setPixelSize(kBadgeFontSize);
    small.setWeight(QFont::Bold);
    const QString count = QString::number(m_count);
    // The minimum equals the badge height, so with corner radius 8 a narrow count gives a circle.
    // A count 12 pixels wide gives a pill of 20.
    const double w = std::max(16.0, QFontMetricsF(small).horizontalAdvance(count) + 8);
    const QRectF badge(12 + textWidth + 6, height() / 2.0 - 8, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.extension.accent);
    p.drawRoundedRect(badge, 8, 8);
    p.setFont(small);
    p.setPen(theme.surface);
    p.drawText(badge, Qt::AlignCenter, count);
}

FriendUserPart::FriendUserPart(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_avatar(new kit::Avatar(theme, this))
    , m_name(new kit::TextLabel(theme, kit::TextRole::Subtitle, {}, this))
    , m_username(new kit::TextLabel(theme, kit::TextRole::Small, {}, this))
{
    m_avatar->setRadius(18);
    m_avatar->setPictures(pictures);
    m_name->setObjectName(QStringLiteral("friendRow.name"));
    m_name->setStrong(true);
    m_username->setObjectName(QStringLiteral("friendRow.username"));
    m_username->setColor(kit::TextColor::Muted);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch(1);
    names->addWidget(m_name);
    names->addWidget(m_username);
    names->addStretch(1);
    row->addLayout(names, 1);
    // Mouse events fall through to the enclosing row, its children included. FriendRow relies on
    // this to receive presses on the avatar and names and sort them out itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FriendUserPart::set(const std::optional<QString> &avatarPath, const QString &displayName, const QString &username,
    std::optional<bool> online, std::optional<models::UserStatus> status)
{
    // An empty `online` turns off both flags, as pending rows do, while a known false still passes
    // the first one as true. That keeps "offline" distinct from "presence not given".
    m_avatar->setModel({ displayName, avatarPath, online.has_value(), online.value_or(false), status });
    m_name->setElidedText(displayName);
    m_username->setElidedText(username);
}

FriendRow::FriendRow(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_user(new FriendUserPart(theme, pictures, this))
    , m_call(new CallMark(this))
    , m_message(new kit::GlyphButton(theme, kit::NavGlyph::SpeechBubble, QStringLiteral("Message"), this))
    , m_more(new kit::GlyphButton(theme, kit::NavGlyph::MoreVertical, QStringLiteral("More"), this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(60);
    m_message->setObjectName(QStringLiteral("friendRow.message"));
    m_more->setObjectName(QStringLiteral("friendRow.more"));
    for (kit::GlyphButton *button : { m_message, m_more })
        button->setFixedSize(32, 32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(m_user, 1);
    row->addWidget(m_call);
    row->addWidget(m_message);
    row->addWidget(m_more);
    // Hidden until a model reports a call. A hidden widget takes no room in the layout, so the
    // name gets the space meanwhile.
    m_call->hide();
    connect(m_message, &QAbstractButton::clicked, this, &FriendRow::messageRequested);
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        // Anchored to the row: 120 pixels left of its right end, at its middle.
        emit moreRequested(mapToGlobal(QPoint(width() - 120, height() / 2)));
    });
    // Covers the hover fill and the separator line, which the row paints itself from the current
    // theme.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

// Hands the new state to the child widgets. The row's own painting uses only the theme and the
// hover state, so no update call is needed here.
void FriendRow::setModel(const FriendRowModel &model)
{
    m_model = model;
    m_user->set(model.avatarPath, model.displayName, model.username, model.online, model.status);
    m_call->setVisible(model.inCall);
}

QAbstractButton *FriendRow::messageButton() const
{
    return m_message;
}

QAbstractButton *FriendRow::moreButton() const
{
    return m_more;
}

void FriendRow::mousePressEvent(QMouseEvent *event)
{
    // Accepting the left press claims the click for the row; presses of other buttons are ignored
    // and go on to the parent widget.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void FriendRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the row cancels the click, so a press can be taken back by dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    const QWidget *avatar = m_user->avatar();
    // The avatar sits inside the user part, so its corner is mapped into row coordinates before
    // the test. A click on it asks for the profile; a click elsewhere on the row emits the same
    // signal as the message button.
    if (QRect(avatar->mapTo(this, QPoint(0, 0)), avatar->size()).contains(event->position().toPoint()))
        emit profileRequested();
    else
        emit messageRequested();
}

void FriendRow::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(theme.extension.mutedForeground, 0.08));
        // The fill stops 2 pixels short of the top and bottom, which keeps it clear of the
        // separator line at the foot.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 6, 6);
    }
    p.setPen(config::withOpacity(theme.extension.borderBase, 0.1));
    // The half pixel puts the one pixel line on a pixel's centre, so antialiasing does not smear
    // it over two. At height 60 it lies at 59.5.
    p.drawLine(QPointF(12, height() - 0.5), QPointF(width() - 12, height() - 0.5));
}

// The kind fixes which children exist for the life of the widget, and setModel only fills them in.
// A model of another kind therefore needs a new row, not a setModel call on this one.
PendingRow::PendingRow(
    config::ThemeManager &theme, kit::AvatarPictures *pictures, PendingRowModel::Kind kind, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    if (kind == PendingRowModel::Kind::Section) {
        m_label = new kit::TextLabel(theme, kit::TextRole::Section, {}, this);
        m_label->setObjectName(QStringLiteral("pendingRow.label"));
        m_label->setStrong(true);
        row->setContentsMargins(12, 16, 12, 6);
        row->addWidget(m_label);
        // A section row ends here with a label only, no user part and no buttons, and without the
        // fixed height of 60. setModel and button depend on this split.
        return;
    }
    setFixedHeight(60);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    m_user = new FriendUserPart(theme, pictures, this);
    row->addWidget(m_user, 1);
    // The label serves as caption, as the end of the object name ("pendingRow.Accept") and as the
    // key button searches for, so changing a caption changes all three. The lambda captures by
    // reference and is used only within this constructor.
    auto add = [&](const QString &label, kit::DialogButton::Style style) {
        auto *button = new kit::DialogButton(theme, label, style, this);
        button->setObjectName(QStringLiteral("pendingRow.") + label);
        m_buttons.append(button);
        row->addWidget(button);
        return button;
    };
    if (kind == PendingRowModel::Kind::Incoming) {
        kit::DialogButton *accept = add(QStringLiteral("Accept"), kit::DialogButton::Style::Filled);
        accept->setGlyph(kit::NavGlyph::Check);
        connect(accept, &QAbstractButton::clicked, this, &PendingRow::accepted);
        connect(add(QStringLiteral("Decline"), kit::DialogButton::Style::Outlined), &QAbstractButton::clicked, this,
            &PendingRow::declined);
    } else {
        kit::DialogButton *cancel = add(QStringLiteral("Cancel"), kit::DialogButton::Style::Outlined);
        cancel->setInk(theme.current().extension.mutedForeground);
        connect(cancel, &QAbstractButton::clicked, this, &PendingRow::cancelled);
    }
}

void PendingRow::setModel(const PendingRowModel &model)
{
    m_model = model;
    // The pointer that is set tells which form the constructor built, so a section takes only the
    // label text and a request only the user details.
    if (m_label)
        m_label->setText(model.label);
    if (m_user)
        m_user->set(model.avatarPath, model.displayName, model.username, std::nullopt, std::nullopt);
}

// Finds a button by its exact caption. The result is null for a section row or a caption the row's
// kind lacks, such as "Accept" on a row that offers only Cancel, so callers have to check it.
QAbstractButton *PendingRow::button(const QString &label) const
{
    for (kit::DialogButton *button : m_buttons) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

} // namespace quenli::ui::panels
