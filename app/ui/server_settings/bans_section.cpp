/*
 * Converts raw ban rows into a model and shows it as a spinner, an empty-list text or a column of
 * tiles. setModel is the one path to the screen: it ignores a model equal to the current one, and
 * otherwise drops the old tiles and builds new ones. A tile's button only passes its ban to the
 * unban action, so a row goes away when a later model lacks it.
 */
#include "ui/server_settings/bans_section.h"

#include "ui/kit/avatar.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/server_settings/user_row_names.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

BansModel bansFor(bool loaded, const QList<QJsonObject> &banRows)
{
    BansModel model;
    model.loaded = loaded;
    // Rows are left out until loaded, so unloaded models compare equal and setModel skips the
    // repeats.
    if (!loaded)
        return model;
    for (const QJsonObject &row : banRows) {
        // Qt's JSON conversions yield empty values for absent or mistyped fields, so a row without
        // "users" still becomes a ban, just with an empty user object.
        const QJsonObject user = row.value(QLatin1String("users")).toObject();
        BanRowModel ban;
        ban.userId = row.value(QLatin1String("user_id")).toString();
        ban.name = shownNameOf(user, QStringLiteral("Unknown"));
        const QString avatar = user.value(QLatin1String("avatar_path")).toString();
        // An empty path is stored as no path, so the optional never holds an empty string.
        if (!avatar.isEmpty())
            ban.avatarPath = avatar;
        ban.reason = row.value(QLatin1String("reason")).toString();
        model.rows.append(std::move(ban));
    }
    return model;
}

namespace {

// The tile is returned without a parent; the caller has to adopt it, as setModel does.
QWidget *banTile(
    config::ThemeManager &theme, kit::AvatarPictures *pictures, const BanRowModel &ban, std::function<void()> unban)
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("bans.row.") + ban.userId);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    auto *avatar = new kit::Avatar(theme, tile);
    avatar->setPictures(pictures);
    avatar->setModel(
        { .name = ban.name, .path = ban.avatarPath, .showStatus = false, .online = false, .status = std::nullopt });
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new kit::TextLabel(theme, kit::TextRole::Subtitle, {}, tile);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    name->setObjectName(QStringLiteral("bans.name"));
    name->setElidedText(ban.name);
    texts->addWidget(name);
    if (!ban.reason.isEmpty()) {
        auto *reason = new kit::TextLabel(theme, kit::TextRole::Small, {}, tile);
        reason->setObjectName(QStringLiteral("bans.reason"));
        reason->setColor(kit::TextColor::Muted);
        reason->setElidedText(ban.reason);
        texts->addWidget(reason);
    }
    // The stretch gives the texts the spare width, which keeps the button at the right edge.
    row->addLayout(texts, 1);
    auto *button = new kit::DialogButton(theme, QStringLiteral("Unban"), kit::DialogButton::Style::Text, tile);
    button->setObjectName(QStringLiteral("bans.unban"));
    QObject::connect(button, &QAbstractButton::clicked, tile, std::move(unban));
    row->addWidget(button);
    return tile;
}

} // namespace

BansSection::BansSection(
    config::ThemeManager &theme, kit::AvatarPictures *pictures, BansActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
    , m_actions(std::move(actions))
    , m_spinner(new kit::Spinner(theme, this))
    , m_empty(new kit::TextLabel(theme, kit::TextRole::Body, QStringLiteral("No banned users."), this))
{
    m_spinner->setObjectName(QStringLiteral("bans.loading"));
    m_empty->setObjectName(QStringLiteral("bans.empty"));
    m_empty->setColor(kit::TextColor::Muted);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_empty, 0, Qt::AlignHCenter);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    column->addStretch(1);
    setModel({});
}

void BansSection::setModel(const BansModel &model)
{
    // The constructor's setModel({}) equals the default m_model; without m_applied it would return
    // here and leave the spinner and the empty text both visible.
    if (m_applied && model == m_model)
        return;
    m_applied = true;
    m_model = model;
    m_spinner->setVisible(!model.loaded);
    m_empty->setVisible(model.loaded && model.rows.isEmpty());
    // A rebuild may be reached from a tile's own button click, so deletion waits for the event
    // loop instead of destroying the sender mid-signal. Hiding takes the old tiles off screen at
    // once.
    for (QWidget *tile : std::as_const(m_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    for (const BanRowModel &ban : model.rows) {
        // The ban is captured by value because the tile outlives the loop, while m_actions is read
        // at click time, so setActions also reaches tiles already built.
        QWidget *tile = banTile(m_theme, m_pictures, ban, [this, ban] {
            if (m_actions.unban)
                m_actions.unban(ban);
        });
        tile->setParent(this);
        m_rows->addWidget(tile);
        m_tiles.append(tile);
    }
}

} // namespace quenli::ui::server_settings
