/*
 * Draws the member list of the server settings and passes clicks on its buttons to callbacks. A
 * new model reaches the section, which matches its rows to existing tiles by member id, and each
 * tile hands its row to a summary that paints the name and wrapped role badges. A click travels
 * the other way: button, tile signal, then whichever callback the section holds at that moment,
 * called with the tile's current row. Measuring and painting share one badge layout, so the height
 * a summary asks for fits what it draws.
 */
#include "ui/server_settings/members_section.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/text_styles.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

// Shared by the height calculation and the painting: the first badge line starts at 20 + 4 = 24,
// the next at 48.
constexpr int kNameLine = 20;
constexpr int kBadgeHeight = 20;
constexpr int kBadgeGap = 4;

QFont nameFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    return f;
}

QFont badgeFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
}

/// "Transfer Ownership": swap arrows in an outlined pill, in the error colour.
class TransferPill final : public QAbstractButton {
public:
    TransferPill(config::ThemeManager &theme, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
    {
        setFixedSize(64, 32);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Transfer Ownership"));
        setAccessibleName(QStringLiteral("Transfer Ownership"));
        connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor ink = m_theme.current().error;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.setBrush(config::withOpacity(ink, 0.1));
        p.setPen(QPen(ink, 1));
        // The half-pixel inset keeps the 1 px outline inside the widget: for 64 by 32 the box runs
        // from 0.5 to 63.5 across, and its radius is 31 / 2 = 15.5, which makes the ends round.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // Centred by hand for the fixed size: 22 + 20 + 22 = 64 and 6 + 20 + 6 = 32, so a change
        // of size has to change these numbers too.
        kit::paintNavGlyph(p, kit::NavGlyph::SwapArrows, QRectF(22, 6, 20, 20), ink);
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

MemberSummary::MemberSummary(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    // Takes the width the avatar and buttons leave free; the height then depends on that width,
    // because badges wrap.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void MemberSummary::setRow(const MemberSettingsRow &row)
{
    m_row = row;
    setAccessibleName(row.name);
    // A different set of roles can change the number of badge lines, so the layout must ask for
    // the height again; a repaint alone would keep the old one.
    updateGeometry();
    update();
}

// Flows the badges from left to right and returns one box per role in the order of the roles,
// which lets the painter pair box i with role i. With a width of 120 and three badges 54 wide, the
// first two sit at x 0 and 58 (58 + 54 = 112 fits), and the third would end at 170, so it goes to
// x 0 on the next line.
QList<QRectF> MemberSummary::badgeBoxes(int width) const
{
    const QFontMetricsF metrics(badgeFont(font()));
    QList<QRectF> boxes;
    double x = 0;
    double y = kNameLine + kBadgeGap;
    for (const RoleBadgeModel &badge : m_row.roles) {
        // Left padding, dot, gap, text, right padding: a name 30 wide makes a badge of 54. The
        // offsets in paintEvent repeat these numbers.
        const double w = 6 + 8 + 4 + metrics.horizontalAdvance(badge.name) + 6;
        // The x > 0 test lets a badge wider than the whole line stay where it is instead of
        // leaving an empty line above it; it is not shortened.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kBadgeHeight + kBadgeGap;
        }
        boxes.append(QRectF(x, y, w, kBadgeHeight));
        x += w + kBadgeGap;
    }
    return boxes;
}

int MemberSummary::heightForWidth(int width) const
{
    const QList<QRectF> boxes = badgeBoxes(width);
    // The last box is also the lowest, since y only grows. One line of badges ends at 44 and gives
    // 45; no badges give just the name line, 20.
    return boxes.isEmpty() ? kNameLine : int(boxes.last().bottom()) + 1;
}

QSize MemberSummary::sizeHint() const
{
    return { 240, heightForWidth(240) };
}

void MemberSummary::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont name = nameFont(font());
    p.setFont(name);
    p.setPen(m_row.nameColor.value_or(theme.onSurface));
    QFont owner = font();
    owner.setPixelSize(12);
    const QString ownerText = QStringLiteral("(Owner)");
    // Room for "(Owner)" and its gap is set aside before the name is elided, so a long name can't
    // push it out. At width 200 with a text 44 wide, 50 is reserved and the name gets at most 150.
    const int ownerWidth = m_row.isOwner ? QFontMetrics(owner).horizontalAdvance(ownerText) + 6 : 0;
    const QString shown = QFontMetrics(name).elidedText(m_row.name, Qt::ElideRight, std::max(0, width() - ownerWidth));
    p.drawText(QRect(0, 0, width(), kNameLine), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (m_row.isOwner) {
        p.setFont(owner);
        p.setPen(theme.extension.mutedForeground);
        // Measured from the elided text, so "(Owner)" follows what is really drawn: a name of 150
        // puts it at 156.
        const int x = QFontMetrics(name).horizontalAdvance(shown) + 6;
        p.drawText(QRect(x, 0, ownerWidth, kNameLine), Qt::AlignLeft | Qt::AlignVCenter, ownerText);
    }
    const QList<QRectF> boxes = badgeBoxes(width());
    p.setFont(badgeFont(font()));
    for (int i = 0; i < boxes.size(); ++i) {
        const RoleBadgeModel &badge = m_row.roles.at(i);
        const QRectF &box = boxes.at(i);
        const QColor ink = badge.color.value_or(theme.extension.mutedForeground);
        p.setPen(QPen(config::withOpacity(ink, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The dot covers 6 to 14 from the left edge; the text starts at 18, after the gap of 4.
        p.drawEllipse(QRectF(box.left() + 6, box.center().y() - 4, 8, 8));
        p.setPen(ink);
        p.drawText(box.adjusted(18, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, badge.name);
    }
}

MemberSettingsTile::MemberSettingsTile(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_avatar(new kit::Avatar(theme, this))
    , m_summary(new MemberSummary(theme, this))
    , m_roles(new kit::GlyphButton(theme, kit::NavGlyph::Shield, QStringLiteral("Manage Roles"), this))
    , m_kick(new kit::GlyphButton(theme, kit::NavGlyph::PersonRemove, QStringLiteral("Kick"), this))
    , m_ban(new kit::GlyphButton(theme, kit::NavGlyph::Block, QStringLiteral("Ban"), this))
    , m_transfer(new TransferPill(theme, this))
{
    m_avatar->setPictures(pictures);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(m_avatar, 0, Qt::AlignTop);
    row->addWidget(m_summary, 1);
    for (kit::GlyphButton *button : { m_roles, m_kick, m_ban }) {
        button->setGlyphSide(20);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    row->addWidget(m_transfer, 0, Qt::AlignVCenter);
    m_kick->setInk(theme.current().error);
    m_ban->setInk(theme.current().error);
    connect(m_roles, &QAbstractButton::clicked, this, &MemberSettingsTile::manageRolesRequested);
    connect(m_kick, &QAbstractButton::clicked, this, &MemberSettingsTile::kickRequested);
    connect(m_ban, &QAbstractButton::clicked, this, &MemberSettingsTile::banRequested);
    connect(m_transfer, &QAbstractButton::clicked, this, &MemberSettingsTile::transferRequested);
}

// Fills a new tile and also refreshes a reused one, so everything that depends on the row has to
// be set here, the object names with the member id included. Hidden buttons take no space in the
// layout, which leaves more width to the summary.
void MemberSettingsTile::setRow(const MemberSettingsRow &row)
{
    m_row = row;
    setObjectName(QStringLiteral("members.row.") + row.id);
    m_roles->setObjectName(QStringLiteral("members.roles.") + row.id);
    m_kick->setObjectName(QStringLiteral("members.kick.") + row.id);
    m_ban->setObjectName(QStringLiteral("members.ban.") + row.id);
    m_transfer->setObjectName(QStringLiteral("members.transfer.") + row.id);
    kit::AvatarModel avatar;
    avatar.path = row.avatarPath;
    avatar.name = row.name;
    m_avatar->setModel(avatar);
    m_summary->setRow(row);
    m_roles->setVisible(row.actions.manageRoles);
    m_kick->setVisible(row.actions.kick);
    m_ban->setVisible(row.actions.ban);
    m_transfer->setVisible(row.actions.transferOwnership);
}

MembersSection::MembersSection(
    config::ThemeManager &theme, kit::AvatarPictures *pictures, MembersSectionActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
    , m_actions(std::move(actions))
    , m_count(new kit::TextLabel(theme, kit::TextRole::Body, QString(), this))
    , m_column(new QVBoxLayout)
{
    setObjectName(QStringLiteral("members.section"));
    m_count->setObjectName(QStringLiteral("members.count"));
    m_count->setColor(kit::TextColor::Muted);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(8);
    outer->addWidget(m_count);
    m_column->setSpacing(2);
    outer->addLayout(m_column);
    // Takes up the spare height, so a short list stays packed at the top.
    outer->addStretch(1);
}

void MembersSection::setModel(const MembersSectionModel &model)
{
    // A refresh often brings the same values; stopping here spares the tiles any work.
    if (model == m_model)
        return;
    m_model = model;
    m_count->setText(model.count);
    // Tiles are kept by member id, so a row that moves keeps its widget.
    QHash<QString, MemberSettingsTile *> held;
    for (MemberSettingsTile *tile : std::as_const(m_tiles))
        held.insert(tile->row().id, tile);
    QList<MemberSettingsTile *> next;
    for (const MemberSettingsRow &row : model.rows) {
        // Taking the tile out of the map means that whatever is left after the loop belongs to
        // members no longer in the model.
        MemberSettingsTile *tile = held.take(row.id);
        if (!tile) {
            tile = new MemberSettingsTile(m_theme, m_pictures, this);
            // The tile holds its latest row, which is what the actions get.
            const auto run = [this, tile](RowAction MembersSectionActions::*action) {
                // The callback is looked up at click time through the member pointer, so
                // setActions also reaches tiles that already exist, and an unset callback makes
                // the click do nothing.
                return [this, tile, action] {
                    if (m_actions.*action)
                        (m_actions.*action)(tile->row());
                };
            };
            connect(tile, &MemberSettingsTile::manageRolesRequested, this, run(&MembersSectionActions::manageRoles));
            connect(tile, &MemberSettingsTile::kickRequested, this, run(&MembersSectionActions::kick));
            connect(tile, &MemberSettingsTile::banRequested, this, run(&MembersSectionActions::ban));
            connect(tile, &MemberSettingsTile::transferRequested, this, run(&MembersSectionActions::transferOwnership));
        }
        tile->setRow(row);
        next.append(tile);
    }
    for (MemberSettingsTile *gone : std::as_const(held))
        delete gone;
    // addWidget appends, so the tiles are taken out first and put back in model order: A, B, C
    // becomes C, A, B without making new widgets. For a tile just created the removal has no
    // effect.
    for (MemberSettingsTile *tile : std::as_const(next))
        m_column->removeWidget(tile);
    for (MemberSettingsTile *tile : std::as_const(next))
        m_column->addWidget(tile);
    m_tiles = next;
}

} // namespace quenli::ui::server_settings
