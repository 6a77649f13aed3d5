/*
 * Draws the signed-in user's strip at the bottom of the sidebar and the pop-out with profile,
 * status choices and account tiles. Both widgets take the same UserPanelModel through setModel,
 * and clicks go out through optional action callbacks. Choosing a status only calls the action;
 * the check moves when a model with the new status arrives. The small buttons paint themselves and
 * read theme colours while painting, whereas the pop-out's labels get theirs through palettes.
 */
#include "ui/panels/user_panel.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/drop_shadow.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/text_styles.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

// Looked up again on each call, so a repaint after a theme change picks up the new colours.
const config::QuenliThemeExtension &ext(config::ThemeManager &theme)
{
    return theme.current().extension;
}

/// The left of the strip: avatar and names; hover tints it, a click opens the pop-out.
class UserArea final : public QAbstractButton {
public:
    UserArea(config::ThemeManager &theme, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
    {
        setObjectName(QStringLiteral("userPanel.user"));
        // The strip is 52 high with margins of 6 above and below, which leaves 40.
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave; paintEvent asks underMouse() and would otherwise
        // show a stale tint.
        setAttribute(Qt::WA_Hover);
    }

    void setNames(const QString &name, const QString &username)
    {
        m_name = name;
        m_username = username;
        // The tooltip holds the full name, as the painted one may be cut short.
        setToolTip(kit::plainToolTip(name));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(ext(m_theme).accent, 0.08));
            p.drawRoundedRect(rect(), 6, 6);
        }
        // The avatar is a child at the left; the names follow it.
        const int left = 4 + 32 + 8;
        // The names start at 44, after the avatar's 4 + 32 and a gap of 8. An area 144 wide leaves
        // 96 for text, and qMax keeps the width from going negative when the area is very narrow.
        const int width = qMax(0, this->width() - left - 4);
        const QFont nameFont = kit::sizedFont(font(), 13, QFont::DemiBold);
        const QFont userFont = kit::sizedFont(font(), 11);
        // Centres the two lines as one block: with line heights of 16 and 14 in an area 40 high,
        // the name starts at 5 and the username at 21.
        const int top = height() / 2 - (QFontMetrics(nameFont).height() + QFontMetrics(userFont).height()) / 2;
        p.setFont(nameFont);
        p.setPen(m_theme.current().onSurface);
        p.drawText(QRect(left, top, width, QFontMetrics(nameFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, width));
        p.setFont(userFont);
        p.setPen(ext(m_theme).mutedForeground);
        p.drawText(QRect(left, top + QFontMetrics(nameFont).height(), width, QFontMetrics(userFont).height()),
            Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(userFont).elidedText(m_username, Qt::ElideRight, width));
    }

private:
    config::ThemeManager &m_theme;
    QString m_name;
    QString m_username;
};

// The settings button of the strip. Its glyph of 18 sits in the 32 square with 7 on each side.
class GearButton final : public QAbstractButton {
public:
    GearButton(config::ThemeManager &theme, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
    {
        setObjectName(QStringLiteral("userPanel.settings"));
        setToolTip(QStringLiteral("User Settings"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        kit::paintNavGlyph(p, kit::NavGlyph::Gear, QRectF(7, 7, 18, 18), ext(m_theme).mutedForeground);
    }

private:
    config::ThemeManager &m_theme;
};

// Draws a status as a shape as well as a colour, so that states can be told apart without the
// colour. The painter's state is restored at the end, and callers can go on with their own pen and
// brush.
void paintStatusIcon(QPainter &p, models::UserStatus status, const QRectF &box, const QColor &color)
{
    using models::UserStatus;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // One unit of air on each side: a box of 14 gives a circle of 12.
    const QRectF circle = box.adjusted(1, 1, -1, -1);
    switch (status) {
    case UserStatus::Online:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        break;
    case UserStatus::Idle: {
        QPainterPath moon;
        moon.addEllipse(circle);
        QPainterPath bite;
        // The bite is the same circle moved left and up, by 4.8 and 3.6 for a circle of 12; what
        // remains is a crescent at the lower right.
        bite.addEllipse(circle.translated(-circle.width() * 0.4, -circle.height() * 0.3));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(moon.subtracted(bite));
        break;
    }
    case UserStatus::Dnd: {
        QPainterPath sign;
        sign.addEllipse(circle);
        QPainterPath bar;
        // The bar is centred: 22% free on each side and 56% wide. In a circle of 12 it is 6.72 ×
        // 2.4. It is cut out of the disc and not painted over it, so the background shows through,
        // hover tint included.
        const double h = circle.height() * 0.2;
        bar.addRect(
            QRectF(circle.left() + circle.width() * 0.22, circle.center().y() - h / 2, circle.width() * 0.56, h));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(sign.subtracted(bar));
        break;
    }
    case UserStatus::Invisible:
    case UserStatus::Offline:
        // Both states look the same, an open ring. A pen is centred on its path, so the inset of
        // 0.8, half the pen's width, keeps the ring's outer edge level with the filled shapes.
        p.setPen(QPen(color, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(0.8, 0.8, -0.8, -0.8));
        break;
    }
    p.restore();
}

/// One row of the status selector; checked on the current status.
class StatusRow final : public QAbstractButton {
public:
    StatusRow(config::ThemeManager &theme, StatusChoice choice, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
        , m_choice(std::move(choice))
    {
        // The name is also the key by which UserPopout finds the row and decides its check, so the
        // prefix has to match in all three places.
        setObjectName(QStringLiteral("userPopout.status:") + models::storedName(m_choice.status));
        setText(m_choice.label);
        // Checkable lets the row hold the check, while the empty nextCheckState keeps a click from
        // toggling it. Only UserPopout::setModel sets it, which is also why the rows need no
        // exclusive group.
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(32);
    }

protected:
    // The check follows the model, not the click.
    void nextCheckState() override { }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = ext(m_theme).accent;
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(accent, 0.08));
            p.drawRoundedRect(rect(), 6, 6);
        }
        // The icon takes its colour from the choice, while label and check use the theme's accent.
        paintStatusIcon(p, m_choice.status, QRectF(8, (height() - 14) / 2.0, 14, 14), m_choice.color);
        p.setFont(kit::sizedFont(font(), 13));
        p.setPen(accent);
        // The 32 on the left clears the icon, which ends at 22; the 32 on the right keeps the
        // label clear of the check, which starts 24 from the edge, whether or not it is drawn.
        p.drawText(rect().adjusted(32, 0, -32, 0), Qt::AlignLeft | Qt::AlignVCenter, m_choice.label);
        if (isChecked())
            kit::paintNavGlyph(p, kit::NavGlyph::Check, QRectF(width() - 24, (height() - 16) / 2.0, 16, 16), accent);
    }

private:
    config::ThemeManager &m_theme;
    StatusChoice m_choice;
};

/// "Edit Profile" and "Log Out": icon and label in the accent colour.
class PopoutTile final : public QAbstractButton {
public:
    PopoutTile(config::ThemeManager &theme, kit::NavGlyph glyph, const QString &label, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
        , m_glyph(glyph)
    {
        setObjectName(QStringLiteral("userPopout.tile:") + label);
        // paintEvent draws this text, and UserPopout::tile finds the tile by it.
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = ext(m_theme).accent;
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(accent, 0.08));
            p.drawRoundedRect(rect(), 6, 6);
        }
        kit::paintNavGlyph(p, m_glyph, QRectF(8, (height() - 18) / 2.0, 18, 18), accent);
        p.setFont(kit::sizedFont(font(), 14));
        p.setPen(accent);
        p.drawText(rect().adjusted(36, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    config::ThemeManager &m_theme;
    kit::NavGlyph m_glyph;
};

// A thin line with space around it: the widget is 17 high and the line runs through its middle at
// 8.5.
class Divider final : public QWidget {
public:
    Divider(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setFixedHeight(17);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(config::withOpacity(ext(m_theme).borderBase, 0.15));
        p.drawLine(QPointF(0, 8.5), QPointF(width(), 8.5));
    }

private:
    config::ThemeManager &m_theme;
};

// Makes a centred label for text that comes from users. Plain text format matters here: by default
// a QLabel detects markup, and a name containing tags would be rendered as rich text.
QLabel *label(const QFont &font, QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

void setColor(QLabel *label, const QColor &color)
{
    // The palette is copied, changed and set again, so the label's other colours stay as they
    // were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// The strip is the parent of the user area and the gear, and the user area that of the avatar, so
// they must be initialised in that order. The order of declaration in the class decides this, not
// the order of the list here.
UserPanel::UserPanel(
    config::ThemeManager &theme, kit::AvatarPictures *pictures, UserPanelActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_column(new QVBoxLayout(this))
    , m_strip(new QWidget(this))
    , m_userArea(new UserArea(theme, m_strip))
    , m_avatar(new kit::Avatar(theme, m_userArea))
    , m_settings(new GearButton(theme, m_strip))
{
    setObjectName(QStringLiteral("userPanel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_strip->setObjectName(QStringLiteral("userPanel.strip"));
    m_strip->setFixedHeight(52);
    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    row->addWidget(m_userArea, 1);
    row->addWidget(m_settings);
    m_column->addWidget(m_strip);
    m_avatar->setPictures(pictures);
    // The avatar is in no layout. Its left of 4 and width of 32 are counted in
    // UserArea::paintEvent, so moving or resizing it means changing the text's start there; (40 -
    // 32) / 2 centres it vertically.
    m_avatar->move(4, (40 - 32) / 2);
    connect(static_cast<UserArea *>(m_userArea), &QAbstractButton::clicked, this, [this] {
        if (m_actions.openPopout)
            m_actions.openPopout();
    });
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    // Colours are read while painting, so a repaint is all a theme change needs here.
    connect(&theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    setAutoFillBackground(false);
    // Fills the avatar and names from the default model, so the panel is consistent before the
    // first real one.
    setModel(m_model);
}

// Puts the controls above the strip and makes them a child of this panel, which then deletes them.
// `controls` must not be null. An earlier widget is not removed: a second call places its widget
// above the first.
void UserPanel::setVoiceControls(QWidget *controls)
{
    controls->setParent(this);
    m_column->insertWidget(0, controls);
}

void UserPanel::setModel(const UserPanelModel &model)
{
    m_model = model;
    m_avatar->setModel({ .name = model.avatarName,
        .path = model.avatarPath,
        .showStatus = true,
        .online = true,
        .status = model.status });
    // The cast is valid because the constructor creates m_userArea as a UserArea, a type known
    // only in this source.
    static_cast<UserArea *>(m_userArea)->setNames(model.displayName, model.username);
}

// Builds the column from top to bottom: profile, status rows, tiles. The rows have to exist before
// the closing setModel, which sets the check on the current one.
UserPopout::UserPopout(
    config::ThemeManager &theme, kit::AvatarPictures *pictures, UserPopoutActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_avatar(new kit::Avatar(theme, this))
    , m_name(label(kit::sizedFont(font(), 16, QFont::DemiBold), this, QStringLiteral("userPopout.name")))
    , m_username(label(kit::sizedFont(font(), 13), this, QStringLiteral("userPopout.username")))
    , m_headline(label(kit::sizedFont(font(), 12), this, QStringLiteral("userPopout.headline")))
{
    // Elevation 8, as the menus and dialogs float.
    kit::addDropShadow(this, 24, 6, 110);
    setObjectName(QStringLiteral("userPopout"));
    setFixedWidth(kWidth);
    m_avatar->setPictures(pictures);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 12);
    column->setSpacing(4);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(m_name);
    column->addWidget(m_username);
    // font() gives a read-only reference, so the italic is set on a copy and handed back.
    QFont italic = m_headline->font();
    italic.setItalic(true);
    m_headline->setFont(italic);
    m_headline->setWordWrap(true);
    column->addWidget(m_headline);
    column->addWidget(new Divider(theme, this));

    auto *caption = new QLabel(QStringLiteral("STATUS"), this);
    QFont captionFont = kit::sizedFont(font(), 10, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    caption->setFont(captionFont);
    caption->setContentsMargins(8, 0, 0, 2);
    setColor(caption, ext(theme).mutedForeground);
    column->addWidget(caption);
    for (const StatusChoice &choice : statusChoices()) {
        auto *row = new StatusRow(theme, choice, this);
        // Copied out because the click comes long after the loop and its `choice` are gone.
        const models::UserStatus status = choice.status;
        connect(row, &QAbstractButton::clicked, this, [this, status] {
            if (m_actions.chooseStatus)
                m_actions.chooseStatus(status);
        });
        m_statusRows.append(row);
        column->addWidget(row);
    }
    column->addWidget(new Divider(theme, this));
    const std::pair<kit::NavGlyph, QString> tiles[] = {
        { kit::NavGlyph::Person, QStringLiteral("Edit Profile") },
        { kit::NavGlyph::Logout, QStringLiteral("Log Out") },
    };
    for (const auto &[glyph, text] : tiles) {
        auto *tile = new PopoutTile(theme, glyph, text, this);
        // The label decides which action the tile runs. Renaming "Log Out" in the list above
        // without changing it here would make that tile open the profile editor.
        const bool logOut = text == QLatin1String("Log Out");
        connect(tile, &QAbstractButton::clicked, this, [this, logOut] {
            // The callback is picked at the click, and an unset one does nothing.
            const auto &action = logOut ? m_actions.logOut : m_actions.editProfile;
            if (action)
                action();
        });
        m_tiles.append(tile);
        column->addWidget(tile);
    }
    setModel(m_model);
}

// Finds a row by its object name; null when statusChoices() offers no row for this status.
QAbstractButton *UserPopout::statusRow(models::UserStatus status) const
{
    for (QAbstractButton *row : m_statusRows)
        if (row->objectName() == QStringLiteral("userPopout.status:") + models::storedName(status))
            return row;
    return nullptr;
}

// Needs the exact label, such as "Edit Profile", and gives null for any other text.
QAbstractButton *UserPopout::tile(const QString &label) const
{
    for (QAbstractButton *tile : m_tiles)
        if (tile->text() == label)
            return tile;
    return nullptr;
}

void UserPopout::setModel(const UserPanelModel &model)
{
    m_model = model;
    const auto &theme = ext(m_theme);
    m_avatar->setRadius(36);
    // The status mark is off here, since the rows below already show the current status.
    m_avatar->setModel({ .name = model.avatarName,
        .path = model.avatarPath,
        .showStatus = false,
        .online = false,
        .status = std::nullopt });
    // The layout's side margins of 16 each are taken off, which leaves the width a line of text
    // really has.
    const int width = kWidth - 32;
    m_name->setText(QFontMetrics(m_name->font()).elidedText(model.displayName, Qt::ElideRight, width));
    // Palettes keep the colour they were given, so the labels' colours are taken from the theme
    // again with each model.
    setColor(m_name, m_theme.current().onSurface);
    m_username->setText(model.username);
    setColor(m_username, theme.mutedForeground);
    // At most two lines: elided to about two widths, then wrapped.
    m_headline->setText(QFontMetrics(m_headline->font()).elidedText(model.headline, Qt::ElideRight, width * 2 - 24));
    // An empty headline is hidden and not just blank, so the layout gives it neither a line nor
    // spacing.
    m_headline->setVisible(!model.headline.isEmpty());
    setColor(m_headline, theme.mutedForeground);
    // Each row is set, not only the new one, which also clears the old check. A status without a
    // row leaves them all unchecked.
    for (QAbstractButton *row : std::as_const(m_statusRows))
        row->setChecked(row->objectName() == QStringLiteral("userPopout.status:") + models::storedName(model.status));
    // Comes last, because a headline that appears, vanishes or wraps changes the height the
    // pop-out needs.
    adjustSize();
}

void UserPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Only the strip is painted; voice controls placed above it keep their own background.
    const QRect strip = m_strip->geometry();
    p.fillRect(strip, config::withOpacity(ext(m_theme).titleBarBackground, 0.5));
    p.setPen(config::withOpacity(ext(m_theme).borderBase, 0.1));
    // The 0.5 puts the line in the middle of the top pixel row. QRect::right() is one less than
    // the real edge: a strip 240 wide from 0 gives 239, so 1 is added to reach 240.
    p.drawLine(QPointF(strip.left(), strip.top() + 0.5), QPointF(strip.right() + 1, strip.top() + 0.5));
}

void UserPopout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ext(m_theme).panelBackground);
    // The corners outside the rounded shape are left unpainted.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace quenli::ui::panels
