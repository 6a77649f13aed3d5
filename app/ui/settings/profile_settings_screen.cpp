/*
 * Builds the "Edit Profile" screen and links its widgets to the callbacks it is given. Data comes
 * in two ways: the starting texts and privacy go once to the constructor, while the avatar and its
 * busy state come through `setModel`, as often as needed. Taps go out through the callbacks, and
 * the typed texts stay in their fields until `displayNameText` and `headlineText` read them. The
 * screen itself saves nothing.
 */
#include "ui/settings/profile_settings_screen.h"

#include "config/theme_manager.h"
#include "flows/profile_rules.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/length_limit.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/screen_frame.h"
#include "ui/kit/scroll_column.h"
#include "ui/kit/settings_rows.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "ui/settings/avatar_edit_button.h"
#include "ui/settings/profile_rows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::settings {

namespace {

// Given to both the header widget and the painted frame, which must agree on where the header
// ends.
constexpr int kProfileHeaderHeight = 52;

// Starts empty; `updateCounters` writes the text.
kit::TextLabel *counterLabel(config::ThemeManager &theme, QWidget *parent)
{
    auto *counter = new kit::TextLabel(theme, kit::TextRole::Caption, {}, parent);
    counter->setAlignment(Qt::AlignRight);
    return counter;
}

// The glyph is captured by value because the tile keeps the returned function and calls it at each
// paint, long after this call has ended.
ProfileTile::Painter glyphPainter(kit::NavGlyph glyph)
{
    return [glyph](QPainter &p, const QRectF &box, const QColor &color) { kit::paintNavGlyph(p, glyph, box, color); };
}

} // namespace

// Without a user the avatar gets the name "?" and no path, so the screen has something to show
// before a user is known.
ProfileScreenModel profileScreenFor(const models::User *user, bool avatarBusy)
{
    ProfileScreenModel model;
    model.avatarRadius = 40;
    model.avatar.showStatus = false;
    model.avatar.name = user ? user->displayName : QStringLiteral("?");
    if (user)
        model.avatar.path = user->avatarPath;
    model.avatarBusy = avatarBusy;
    return model;
}

// Without a user both texts stay empty, but the privacy is still worked out, as the cached user
// may be enough for `startingPrivacy`. A missing headline and an empty one look the same in the
// field.
ProfileFields profileFieldsFor(const models::User *user, const std::optional<models::User> &cached)
{
    ProfileFields fields;
    if (user) {
        fields.displayName = user->displayName;
        fields.headline = user->headline.value_or(QString());
    }
    fields.privacy = flows::startingPrivacy(cached, user);
    return fields;
}

// The callbacks are moved into `m_actions` first; the handlers below must read that member, since
// the parameter is left moved-from.
ProfileSettingsScreen::ProfileSettingsScreen(config::ThemeManager &theme, kit::AvatarPictures *pictures,
    const ProfileFields &fields, ProfileSettingsActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("profile.screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const kit::ScreenHeader header = kit::screenHeader(
        theme, QStringLiteral("Edit Profile"), QStringLiteral("profile"), kProfileHeaderHeight, 20, this);
    connect(header.close, &QAbstractButton::clicked, this, [this] {
        // Each callback is optional and tested at the moment of the tap, because calling an empty
        // `std::function` throws.
        if (m_actions.close)
            m_actions.close();
    });
    outer->addWidget(header.widget);

    auto *scroll = new kit::ScrollColumn(this);
    scroll->setObjectName(QStringLiteral("profile.scroll"));
    scroll->column()->setContentsMargins(24, 20, 24, 24);
    scroll->column()->setSpacing(8);
    QWidget *body = scroll->content();

    m_avatar = new AvatarEditButton(theme, pictures, body);
    connect(m_avatar, &AvatarEditButton::tapped, this, [this] {
        if (m_actions.avatarTapped)
            m_actions.avatarTapped();
    });
    scroll->addWidget(m_avatar, Qt::AlignHCenter);
    scroll->addSpacing(16);

    scroll->addWidget(kit::settingsSectionHeader(theme, QStringLiteral("Display Name"), body));
    m_name = new kit::TextField(theme, QStringLiteral("Display name"), body);
    m_name->setObjectName(QStringLiteral("profile.displayName"));
    m_name->setHintOpacity(0.4);
    kit::limitLength(m_name, utils::kDisplayNameLimit);
    m_name->setText(fields.displayName);
    scroll->addWidget(m_name);
    m_nameCounter = counterLabel(theme, body);
    m_nameCounter->setObjectName(QStringLiteral("profile.displayName.counter"));
    scroll->addWidget(m_nameCounter);

    scroll->addWidget(kit::settingsSectionHeader(theme, QStringLiteral("Headline"), body));
    m_headline = new ShortTextEdit(theme, QStringLiteral("Write a short headline..."), utils::kHeadlineLimit, body);
    m_headline->setObjectName(QStringLiteral("profile.headline"));
    // Passes through the editor's own clipping, which is already connected at this point.
    m_headline->setPlainText(fields.headline);
    scroll->addWidget(m_headline);
    m_headlineCounter = counterLabel(theme, body);
    m_headlineCounter->setObjectName(QStringLiteral("profile.headline.counter"));
    scroll->addWidget(m_headlineCounter);
    // Connected only once both fields and both counters exist, since `updateCounters` touches all
    // four. Connecting before the starting texts are set would run it while some pointers are not
    // yet assigned.
    connect(m_name, &QLineEdit::textChanged, this, &ProfileSettingsScreen::updateCounters);
    // The editor connected its clipping in its own constructor, and Qt calls slots in the order of
    // connection, so the counter sees the text after it was cut.
    connect(m_headline, &QPlainTextEdit::textChanged, this, &ProfileSettingsScreen::updateCounters);

    scroll->addWidget(kit::settingsSectionDivider(theme, body));
    scroll->addWidget(kit::settingsSectionHeader(theme, QStringLiteral("Profile Privacy"), body));
    m_privacy = new PrivacySelector(theme, fields.privacy, body);
    // The selector has already moved its mark when this runs; the screen only passes the choice
    // on.
    connect(m_privacy, &PrivacySelector::chosen, this, [this](models::ProfilePrivacy privacy) {
        if (m_actions.privacyChosen)
            m_actions.privacyChosen(privacy);
    });
    scroll->addWidget(m_privacy);

    scroll->addWidget(kit::settingsSectionDivider(theme, body));
    scroll->addWidget(kit::settingsSectionHeader(theme, QStringLiteral("Account"), body));
    // No colour is given, so this tile uses the theme's accent; the deletion below has a fixed
    // danger colour that no theme changes.
    auto *password
        = new ProfileTile(theme, glyphPainter(kit::NavGlyph::Lock), QStringLiteral("Change Password"), {}, body);
    password->setObjectName(QStringLiteral("profile.changePassword"));
    connect(password, &QAbstractButton::clicked, this, [this] {
        if (m_actions.changePassword)
            m_actions.changePassword();
    });
    scroll->addWidget(password);
    auto *remove = new ProfileTile(theme, glyphPainter(kit::NavGlyph::DeleteForever), QStringLiteral("Delete Account"),
        QColor::fromRgba(kit::kDangerButtonColor), body);
    remove->setObjectName(QStringLiteral("profile.deleteAccount"));
    connect(remove, &QAbstractButton::clicked, this, [this] {
        if (m_actions.deleteAccount)
            m_actions.deleteAccount();
    });
    scroll->addWidget(remove);
    // The stretch gives the scroll area all the height that the header leaves.
    outer->addWidget(scroll, 1);
    // Covers only the frame painted by the screen itself; the rows and tiles listen for theme
    // changes on their own.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // The starting texts were set before the counters were connected, so the first counts are
    // written here.
    updateCounters();
    // Puts the avatar in its idle state without a user until the owner sets a real model.
    setModel(profileScreenFor(nullptr, false));
}

// Leaves the text fields and the privacy alone, so a new model arriving while the user types does
// not overwrite the input.
void ProfileSettingsScreen::setModel(const ProfileScreenModel &model)
{
    m_model = model;
    m_avatar->setAvatar(model.avatar, model.avatarRadius);
    m_avatar->setBusy(model.avatarBusy);
}

// Returns the text as it stands in the field, with any spaces at the ends; trimming is up to the
// caller.
QString ProfileSettingsScreen::displayNameText() const
{
    return m_name->text();
}

QString ProfileSettingsScreen::headlineText() const
{
    return m_headline->toPlainText();
}

// Writes both counters whichever field changed. The count comes from `visibleLength` rather than
// `size()`, which counts UTF-16 units and gives at least 2 for an emoji such as a smiling face.
void ProfileSettingsScreen::updateCounters()
{
    m_nameCounter->setText(
        QStringLiteral("%1/%2").arg(utils::visibleLength(m_name->text())).arg(utils::kDisplayNameLimit.characters));
    m_headlineCounter->setText(QStringLiteral("%1/%2")
                                   .arg(utils::visibleLength(m_headline->toPlainText()))
                                   .arg(utils::kHeadlineLimit.characters));
}

void ProfileSettingsScreen::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    // Painted by the parent, so it lies beneath the header and the scroll area.
    kit::paintScreenFrame(p, rect(), theme, true, kProfileHeaderHeight);
}

} // namespace quenli::ui::settings
