/*
 * Shows a person's or a bot's profile as a rounded card that paints its own background. Both cards
 * hold a stack with a spinner page at index 0 and the content page at index 1; the constructor
 * builds the pages, and setModel() picks one, fills in the content and resizes the card. A repeat
 * of the model already on show is ignored. The user card turns the model's actions into buttons
 * whose clicks go to a callback, while the bot card adds a block about the bot's extension when
 * the model has one.
 */
#include "ui/panels/profile_cards.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/bot_badge.h"
#include "ui/kit/chip_label.h"
#include "ui/kit/clamped_label.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/panel_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quenli::ui::panels {
namespace {

// Both content pages are fixed to this width, so long texts wrap and add height instead.
// BotProfileCard::sizeHint() measures with it too.
constexpr int kCardWidth = 340;

// Plain text shows a name or headline letter for letter, even if it looks like HTML. Labels start
// out wrapped and centred; callers that put one in a row or align it left change that afterwards.
QLabel *textLabel(QWidget *parent, int pixels, QFont::Weight weight, const QColor &color, bool italic = false)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QFont f = label->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    f.setItalic(italic);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

/// The loading page: a 280 × 180 box around a spinner.
QWidget *loadingPage(config::ThemeManager &theme, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("profile.loading"));
    // BotProfileCard::sizeHint() returns this fixed size while the page is showing.
    page->setFixedSize(280, 180);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new kit::Spinner(theme, page), 0, Qt::AlignCenter);
    return page;
}

// A pen is centred on the edge it draws, so half a pixel is taken off each side to keep the
// 1-pixel border inside the widget. The corner radius is twice the theme's: 8 gives 16.
void paintCard(QWidget *widget, const config::Theme &theme)
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.3), 1));
    p.setBrush(theme.surface);
    p.drawRoundedRect(
        QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.dialogRadius * 2, theme.dialogRadius * 2);
}

// Captions for the user card's buttons. With no default case, a compiler that checks switches over
// enums can report an action added without one.
QString actionLabel(ProfileAction action)
{
    switch (action) {
    case ProfileAction::Message:
        return QStringLiteral("Message");
    case ProfileAction::RemoveFriend:
        return QStringLiteral("Remove Friend");
    case ProfileAction::CancelRequest:
        return QStringLiteral("Cancel Request");
    case ProfileAction::AcceptRequest:
        return QStringLiteral("Accept Request");
    case ProfileAction::Decline:
        return QStringLiteral("Decline");
    case ProfileAction::AddFriend:
        return QStringLiteral("Add Friend");
    }
    return {};
}

/// The extension's 36 × 36 icon box: its image, else the generic mark.
class ExtensionIcon final : public QWidget {
public:
    ExtensionIcon(config::ThemeManager &theme, kit::NetworkImageCache *images, QUrl url, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
        , m_images(images)
        , m_url(std::move(url))
    {
        setFixedSize(36, 36);
        // The signal covers each URL the cache settles, so the icon repaints only for its own, and
        // paintEvent() then asks the cache again. Without a cache there is nothing to wait for and
        // the generic mark stays.
        if (m_images) {
            connect(m_images, &kit::NetworkImageCache::settled, this, [this](const QUrl &settled) {
                if (settled == m_url)
                    update();
            });
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &ext = m_theme.current().extension;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(box, config::withOpacity(ext.borderBase, 0.08));
        // The order of the tests matters: a null cache is not dereferenced, and image() is asked
        // only for a URL that isLoadable() accepts. Failing either test gives a null image and so
        // the generic mark.
        const QImage image = m_images && kit::NetworkImageCache::isLoadable(m_url) ? m_images->image(m_url) : QImage();
        if (image.isNull()) {
            // The 18-pixel glyph has 9 pixels on each side, which centres it in the 36-pixel box.
            kit::paintNavGlyph(p, kit::NavGlyph::Extension, QRectF(9, 9, 18, 18), ext.accent);
            return;
        }
        // Cuts the image to the same rounded corners as the box behind it.
        p.setClipPath(box);
        p.drawImage(QRectF(rect()), image);
    }

private:
    config::ThemeManager &m_theme;
    kit::NetworkImageCache *m_images;
    QUrl m_url;
};

} // namespace

// Builds both pages once; setModel() later changes texts and visibility and makes the buttons. The
// theme is kept by reference and must outlive the card. act may be empty, in which case a click
// does nothing.
UserProfileCard::UserProfileCard(
    config::ThemeManager &theme, kit::AvatarPictures *pictures, std::function<void(ProfileAction)> act, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_act(std::move(act))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("profile.user"));
    const auto &ext = theme.current().extension;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);
    // setModel() relies on this order: the loading page is added first and gets index 0, the
    // content page gets index 1.
    m_pages->addWidget(loadingPage(theme, m_pages));

    auto *page = new QWidget(m_pages);
    page->setFixedWidth(kCardWidth);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(6);
    m_avatar = new kit::Avatar(theme, page);
    m_avatar->setPictures(pictures);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_name = textLabel(page, 18, QFont::Bold, theme.current().onSurface);
    m_name->setObjectName(QStringLiteral("profile.name"));
    m_username = textLabel(page, 13, QFont::Normal, ext.mutedForeground);
    m_username->setObjectName(QStringLiteral("profile.username"));
    m_headline = textLabel(page, 13, QFont::Normal, ext.mutedForeground, true);
    m_headline->setObjectName(QStringLiteral("profile.headline"));
    // Not made by textLabel(), because the pill should not wrap and gets its colours from a style
    // sheet in setModel().
    m_pill = new QLabel(page);
    m_pill->setObjectName(QStringLiteral("profile.status"));
    QFont pillFont = m_pill->font();
    pillFont.setPixelSize(12);
    pillFont.setWeight(QFont::Medium);
    m_pill->setFont(pillFont);
    m_privacy = textLabel(page, 12, QFont::Normal, ext.mutedForeground);
    m_privacy->setObjectName(QStringLiteral("profile.privacy"));
    m_memberSince = textLabel(page, 12, QFont::Normal, ext.mutedForeground);
    m_memberSince->setObjectName(QStringLiteral("profile.memberSince"));
    for (QWidget *w :
        { static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_username), static_cast<QWidget *>(m_headline) })
        column->addWidget(w);
    column->addWidget(m_pill, 0, Qt::AlignHCenter);
    m_privacyRow = new QWidget(page);
    auto *privacyLine = new QHBoxLayout(m_privacyRow);
    privacyLine->setContentsMargins(0, 0, 0, 0);
    privacyLine->setSpacing(6);
    // The stretches on both sides centre icon and note as a pair. That needs the note at its
    // natural width on one line, so its wrapping is turned off below.
    privacyLine->addStretch(1);
    m_privacyIcon = new QLabel(m_privacyRow);
    m_privacyIcon->setObjectName(QStringLiteral("profile.privacyIcon"));
    privacyLine->addWidget(m_privacyIcon);
    // The label was made as a child of the page; inside the row it is hidden together with its
    // icon.
    m_privacy->setParent(m_privacyRow);
    m_privacy->setWordWrap(false);
    privacyLine->addWidget(m_privacy);
    privacyLine->addStretch(1);
    column->addWidget(m_privacyRow);
    column->addWidget(m_memberSince);
    m_actions = new QWidget(page);
    m_actionColumn = new QVBoxLayout(m_actions);
    m_actionColumn->setContentsMargins(0, 10, 0, 0);
    m_actionColumn->setSpacing(8);
    column->addWidget(m_actions);
    m_pages->addWidget(page);
    m_pages->setCurrentIndex(0);
}

void UserProfileCard::setModel(const UserProfileModel &model)
{
    // The page is checked as well, because a first model equal to the initial m_model would
    // otherwise be dropped while the spinner still shows.
    if (model == m_model && m_pages->currentIndex() == (model.loading ? 0 : 1))
        return;
    // Must be worked out before m_model is overwritten. An empty column counts as changed because
    // a loading model stores its actions without making buttons; if the next model had the same
    // actions, none would appear.
    const bool actionsChanged = model.actions != m_model.actions || m_actionColumn->count() == 0;
    m_model = model;
    m_pages->setCurrentIndex(model.loading ? 0 : 1);
    // While loading, the earlier content stays in the hidden page until a full model overwrites
    // it.
    if (model.loading) {
        adjustSize();
        return;
    }
    m_avatar->setRadius(36);
    m_avatar->setModel({ .name = model.displayName,
        .path = model.avatarPath,
        .showStatus = model.showPresence,
        .online = model.online,
        .status = model.liveStatus });
    m_name->setText(model.displayName);
    m_username->setText(model.username);
    m_headline->setVisible(model.headline.has_value());
    m_headline->setText(model.headline.value_or(QString()));
    m_pill->setVisible(model.showPresence);
    const QColor pill = statusPillColor(model.pillStatus);
    m_pill->setText(statusPillText(model.pillStatus));
    // HexArgb keeps the alpha in the colour's text. The default form of name() has none, so the
    // faint background would turn solid and hide the text, which has the same colour.
    m_pill->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 12px; padding: 3px 10px; }")
            .arg(pill.name(QColor::HexArgb), config::withOpacity(pill, 0.15).name(QColor::HexArgb)));
    m_privacyRow->setVisible(model.privacyNote.has_value());
    m_privacy->setText(model.privacyNote.value_or(QString()));
    m_privacyIcon->setPixmap(kit::navGlyphIcon(model.privateNote ? kit::NavGlyph::Lock : kit::NavGlyph::People,
        m_theme.current().extension.mutedForeground, 14)
                                 .pixmap(14, 14));
    m_memberSince->setVisible(model.memberSince.has_value());
    m_memberSince->setText(model.memberSince.value_or(QString()));
    // Unchanged actions keep their buttons, so a new name or status does not disturb one that is
    // hovered or focused.
    if (actionsChanged) {
        // takeAt(0) returns null once the column is empty, which ends the loop. Deleting a layout
        // item does not delete its widget, so each gets its own delete.
        while (QLayoutItem *item = m_actionColumn->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (ProfileAction action : model.actions) {
            using Style = kit::DialogButton::Style;
            // Messaging, accepting and adding are filled as the main choices; removing, cancelling
            // and declining are outlined.
            const bool filled = action == ProfileAction::Message || action == ProfileAction::AcceptRequest
                || action == ProfileAction::AddFriend;
            auto *button = new kit::DialogButton(
                m_theme, actionLabel(action), filled ? Style::Filled : Style::Outlined, m_actions);
            button->setObjectName(QStringLiteral("profile.action"));
            if (action == ProfileAction::RemoveFriend)
                button->setInk(QColor(kit::kDangerButtonColor));
            if (action == ProfileAction::CancelRequest)
                button->setInk(m_theme.current().extension.mutedForeground);
            if (action == ProfileAction::Message)
                button->setGlyph(kit::NavGlyph::SpeechBubble);
            if (action == ProfileAction::AcceptRequest)
                button->setGlyph(kit::NavGlyph::Check);
            if (action == ProfileAction::AddFriend)
                button->setGlyph(kit::NavGlyph::PersonAdd);
            // The action is captured by value, so each button reports the one it was made for.
            connect(button, &QAbstractButton::clicked, this, [this, action] {
                if (m_act)
                    m_act(action);
            });
            m_actionColumn->addWidget(button);
        }
    }
    // Hiding the whole area also drops its top margin of 10 when there is nothing to press.
    m_actions->setVisible(!model.actions.isEmpty());
    adjustSize();
}

void UserProfileCard::paintEvent(QPaintEvent *)
{
    paintCard(this, m_theme.current());
}

// Of the content page, only the avatar, the name row and an empty container are made here.
// setModel() gives that container a layout and widgets when the model has an extension. The theme
// must outlive the card.
BotProfileCard::BotProfileCard(
    config::ThemeManager &theme, kit::AvatarPictures *pictures, kit::NetworkImageCache *images, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_images(images)
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("profile.bot"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);
    m_pages->addWidget(loadingPage(theme, m_pages));
    auto *page = new QWidget(m_pages);
    page->setFixedWidth(kCardWidth);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(6);
    m_avatar = new kit::Avatar(theme, page);
    m_avatar->setPictures(pictures);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    // Name and badge are centred as a pair by the two stretches, which works only while the name
    // does not wrap.
    nameRow->addStretch(1);
    m_name = textLabel(page, 18, QFont::Bold, theme.current().onSurface);
    m_name->setObjectName(QStringLiteral("profile.name"));
    m_name->setWordWrap(false);
    nameRow->addWidget(m_name);
    nameRow->addWidget(new kit::BotBadge(page));
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    m_extension = new QWidget(page);
    m_extension->setObjectName(QStringLiteral("profile.extension"));
    column->addWidget(m_extension);
    m_pages->addWidget(page);
}

void BotProfileCard::setModel(const BotProfileModel &model)
{
    if (model == m_model && m_pages->currentIndex() == (model.loading ? 0 : 1))
        return;
    m_model = model;
    // The page is switched before any resize, because sizeHint() measures the current page.
    m_pages->setCurrentIndex(model.loading ? 0 : 1);
    if (model.loading) {
        resize(sizeHint());
        return;
    }
    m_avatar->setRadius(36);
    m_avatar->setModel(
        { .name = model.name, .path = model.avatarPath, .showStatus = false, .online = false, .status = std::nullopt });
    m_name->setText(model.name);
    qDeleteAll(m_extension->children());
    delete m_extension->layout();
    m_extension->setVisible(model.extension.has_value());
    if (model.extension) {
        const services::BotExtension &e = *model.extension;
        const auto &theme = m_theme.current();
        const auto &ext = theme.extension;
        auto *column = new QVBoxLayout(m_extension);
        column->setContentsMargins(0, 20, 0, 0);
        column->setSpacing(8);
        auto *label = textLabel(m_extension, 10, QFont::Bold, ext.mutedForeground);
        label->setAlignment(Qt::AlignLeft);
        QFont spaced = label->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        label->setFont(spaced);
        label->setText(QStringLiteral("EXTENSION"));
        column->addWidget(label);
        auto *card = new QFrame(m_extension);
        card->setObjectName(QStringLiteral("profile.extensionCard"));
        // The dot in the object name would start a class selector, so the sheet escapes it.
        // Selecting by name keeps the border and background off the labels inside, which are also
        // subject to their parent's sheet.
        card->setStyleSheet(
            QStringLiteral("#profile\\.extensionCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                // The themes have no surface-container colours: the surface it is.
                .arg(theme.surface.name(QColor::HexArgb),
                    config::withOpacity(ext.borderBase, 0.12).name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        row->addWidget(
            new ExtensionIcon(m_theme, m_images, e.iconUrl ? QUrl(*e.iconUrl) : QUrl(), card), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto *title = textLabel(card, 13, QFont::DemiBold, ext.accent);
        title->setObjectName(QStringLiteral("profile.extensionName"));
        title->setAlignment(Qt::AlignLeft);
        title->setText(e.name.value_or(QStringLiteral("Extension")));
        titleRow->addWidget(title);
        // The chip shows version "1.2" as "v1.2"; without a version the title stands alone.
        if (e.version) {
            auto *version = kit::chipLabel(
                u'v' + *e.version, ext.mutedForeground, config::withOpacity(ext.borderBase, 0.1), card);
            version->setObjectName(QStringLiteral("profile.extensionVersion"));
            titleRow->addWidget(version);
        }
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        if (e.description) {
            auto *description = new kit::ClampedLabel(*e.description, 2, card);
            description->setObjectName(QStringLiteral("profile.extensionDescription"));
            description->setFont(kit::sizedFont(description->font(), 11, QFont::Normal));
            description->setColor(ext.mutedForeground);
            texts->addWidget(description);
        }
        const std::optional<QString> author = botExtensionAuthor(e);
        // The line is made only when it has something to hold, so an extension with neither author
        // nor category leaves no gap under its description.
        if (author || e.category) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            if (author) {
                auto *icon = new QLabel(card);
                QPixmap person(12, 12);
                person.fill(Qt::transparent);
                QPainter painter(&person);
                paintPanelIcon(painter, QStringLiteral("person"), QRectF(0, 0, 12, 12), ext.mutedForeground);
                painter.end();
                icon->setPixmap(person);
                line->addWidget(icon);
                // Takes 4 pixels off the line's spacing of 8, which brings the icon closer to the
                // author it belongs to while the category keeps its distance.
                line->addSpacing(-4);
                auto *who = textLabel(card, 11, QFont::Normal, ext.mutedForeground);
                who->setObjectName(QStringLiteral("profile.extensionAuthor"));
                who->setWordWrap(false);
                who->setText(*author);
                line->addWidget(who);
            }
            if (e.category) {
                auto *category = kit::chipLabel(*e.category, ext.accent, config::withOpacity(ext.accent, 0.15), card);
                category->setObjectName(QStringLiteral("profile.extensionCategory"));
                line->addWidget(category);
            }
            line->addStretch(1);
            texts->addLayout(line);
        }
        row->addLayout(texts, 1);
        column->addWidget(card);
    }
    // Comes last so that the height takes in the extension block just built.
    resize(sizeHint());
}

QSize BotProfileCard::sizeHint() const
{
    // The card's own width: the description wraps within it rather than
    // widening the card by its one-line length.
    QWidget *page = m_pages->currentWidget();
    if (m_pages->currentIndex() == 0 || !page->layout())
        return page->size();
    // The layout's own margins are part of this: of the 340 pixels, 24 go on each side, which
    // leaves 292 for the content. Each further line of wrapped text adds to the height.
    return { kCardWidth, page->layout()->totalHeightForWidth(kCardWidth) };
}

void BotProfileCard::paintEvent(QPaintEvent *)
{
    paintCard(this, m_theme.current());
}

} // namespace quenli::ui::panels
