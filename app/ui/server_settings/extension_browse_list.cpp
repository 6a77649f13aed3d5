/*
 * Shows the results of a marketplace query as a column of clickable cards.
 * ExtensionBrowseList::setModel takes the whole state at once: it picks between spinner, message
 * and list, then throws the old cards away and builds new ones from the listings. A click on a
 * card comes back out as the chosen signal with that card's listing. A card builds its labels
 * once, in its constructor, and its paintEvent draws just the rounded background beneath them, so
 * a different listing needs a new card.
 */
#include "ui/server_settings/extension_browse_list.h"

#include "config/theme_manager.h"
#include "ui/kit/chip_label.h"
#include "ui/kit/extension_icon.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/scroll_column.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

QLabel *glyphLabel(kit::NavGlyph glyph, const QColor &ink, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(kit::navGlyphIcon(glyph, ink, 12).pixmap(12, 12));
    return label;
}

kit::TextLabel *smallText(config::ThemeManager &theme, const QString &text, QWidget *parent)
{
    auto *label = new kit::TextLabel(theme, kit::TextRole::Caption, text, parent);
    label->setColor(kit::TextColor::Muted);
    return label;
}

} // namespace

// Copies the listing, so listing() stays valid after the caller's model is gone. The theme is kept
// by reference and must outlive the card.
ExtensionCard::ExtensionCard(config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures,
    const models::ExtensionListing &listing, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_listing(listing)
{
    setObjectName(QStringLiteral("installExtension.card.") + listing.id);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the card when the pointer enters or leaves; paintEvent reads underMouse()
    // and would otherwise keep a stale fill.
    setAttribute(Qt::WA_Hover);
    // The labels inside draw in their text role's colour, not a button's:
    // their roles follow this background role.
    setBackgroundRole(QPalette::Window);
    const auto &ext = theme.current().extension;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *icon = new kit::ExtensionIcon(theme, std::move(pictures), 40, kit::ExtensionIcon::Fallback::Accent, this);
    icon->setAddress(listing.iconUrl);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *name = new kit::TextLabel(theme, kit::TextRole::Body, listing.name, this);
    name->setStrong(true);
    name->setColor(kit::TextColor::Accent);
    titleRow->addWidget(name);
    // An absent version and an empty one are treated alike: no chip. A version "1.2" reads "v1.2".
    if (listing.version && !listing.version->isEmpty())
        titleRow->addWidget(kit::chipLabel(
            u'v' + *listing.version, ext.mutedForeground, config::withOpacity(ext.borderBase, 0.1), this));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (listing.description && !listing.description->isEmpty()) {
        auto *description = smallText(theme, {}, this);
        // With the Ignored policy a long description cannot widen the card through its size hint;
        // the label takes the width it is given and the text is elided.
        description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        description->setElidedText(*listing.description);
        texts->addWidget(description);
    }
    auto *facts = new QHBoxLayout;
    facts->setSpacing(4);
    if (listing.author && !listing.author->isEmpty()) {
        facts->addWidget(glyphLabel(kit::NavGlyph::Person, ext.mutedForeground, this));
        facts->addWidget(smallText(theme, *listing.author, this));
        facts->addSpacing(8);
    }
    if (listing.category && !listing.category->isEmpty()) {
        facts->addWidget(kit::chipLabel(*listing.category, ext.accent, config::withOpacity(ext.accent, 0.15), this));
        facts->addSpacing(8);
    }
    facts->addWidget(glyphLabel(kit::NavGlyph::ThumbUp, ext.mutedForeground, this));
    facts->addWidget(smallText(theme, QString::number(listing.upvotes), this));
    facts->addSpacing(8);
    facts->addWidget(glyphLabel(kit::NavGlyph::ThumbDown, ext.mutedForeground, this));
    facts->addWidget(smallText(theme, QString::number(listing.downvotes), this));
    facts->addStretch(1);
    texts->addLayout(facts);
    row->addLayout(texts, 1);
    row->addWidget(glyphLabel(kit::NavGlyph::ChevronRight, ext.mutedForeground, this), 0, Qt::AlignVCenter);
    // Lets presses and hover fall through the icon and labels to the button itself. findChildren
    // sees just the widgets that exist at this moment, so this loop has to stay after the last
    // child is created.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The fill and border are worked out in paintEvent, so a repaint is enough to pick up new
    // theme colours for them. qOverload<> selects the update() without arguments among its
    // overloads.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

// The width is a fixed 320, so long names do not drive it; the height follows the layout, which
// the constructor has to have installed.
QSize ExtensionCard::sizeHint() const
{
    return { 320, layout()->sizeHint().height() };
}

void ExtensionCard::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The theme's strongest surface: a step away from the dialog's own.
    QColor fill = theme.dark ? theme.surface.lighter(125) : theme.surface.darker(104);
    // Hovering goes one step further in the same direction: lighter on a dark theme, darker on a
    // light one. On a dark theme a surface with an HSV value of 40 is drawn at 50, and at 55 under
    // the mouse.
    if (underMouse())
        fill = theme.dark ? fill.lighter(110) : fill.darker(103);
    p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.12), 1));
    p.setBrush(fill);
    // The half pixel inset centres the 1 pixel border on whole pixels inside the widget; without
    // it the outer half of the line would be clipped and the rest blurred.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

ExtensionBrowseList::ExtensionBrowseList(
    config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(std::move(pictures))
    , m_spinner(new kit::Spinner(theme, this))
    , m_message(new kit::TextLabel(theme, kit::TextRole::Body, {}, this))
    , m_scroll(new kit::ScrollColumn(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_spinner->setObjectName(QStringLiteral("installExtension.loading"));
    m_spinner->setFixedHeight(48);
    column->addWidget(m_spinner);
    m_message->setObjectName(QStringLiteral("installExtension.listMessage"));
    m_message->setColor(kit::TextColor::Muted);
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);
    m_scroll->setObjectName(QStringLiteral("installExtension.results"));
    m_scroll->column()->setSpacing(8);
    column->addWidget(m_scroll, 1);
    // A default model is in the Loading state without a message, so the list starts with its
    // spinner.
    setModel({});
}

// An equal model is ignored, which keeps the present cards. m_applied lets the very first call
// through, since the default model passed by the constructor equals the untouched m_model.
void ExtensionBrowseList::setModel(const BrowseListModel &model)
{
    if (m_applied && model == m_model)
        return;
    m_applied = true;
    m_model = model;
    using State = BrowseListModel::State;
    m_spinner->setVisible(model.state == State::Loading);
    // The message does not depend on the state: a model with a text shows it, and browseListFor
    // sets one for Failed and Empty.
    m_message->setText(model.message);
    m_message->setVisible(!model.message.isEmpty());
    m_scroll->setVisible(model.state == State::Listed);
    // A new model may arrive while a card's click is still being handled, so the cards are not
    // deleted on the spot. deleteLater waits for the event loop, and hiding them first keeps them
    // from showing beside the new ones.
    for (ExtensionCard *card : std::as_const(m_cardList)) {
        card->hide();
        card->deleteLater();
    }
    m_cardList.clear();
    for (const models::ExtensionListing &listing : std::as_const(model.listings)) {
        auto *card = new ExtensionCard(m_theme, m_pictures, listing);
        // The listing is captured by value because the loop variable refers into the caller's
        // model, which may be gone by the time of the click.
        connect(card, &QAbstractButton::clicked, this, [this, listing] { emit chosen(listing); });
        m_scroll->addWidget(card);
        m_cardList.append(card);
    }
}

} // namespace quenli::ui::server_settings
