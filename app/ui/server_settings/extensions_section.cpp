/*
 * Shows a server's installed extensions as rows with a switch, a details button and an uninstall
 * button. ExtensionsSection::setModel decides what is visible and matches rows to tiles by
 * installation id, so a tile survives as long as its installation stays in the list. A click
 * travels from the tile's signal to the matching action given at construction. Neither class
 * changes the record itself: the outcome appears when a new model is set.
 */
#include "ui/server_settings/extensions_section.h"

#include "config/theme_manager.h"
#include "ui/kit/chip_label.h"
#include "ui/kit/clamped_label.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/extension_icon.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/settings_rows.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

constexpr QRgb kWarningColor = 0xFFFFA726;
constexpr QRgb kUninstallColor = 0xFFEF5350;

/// The warning glyph before the update reason.
class WarningMark final : public QWidget {
public:
    // The fixed size matters because paintEvent fills the whole widget with the glyph and there is
    // no size hint for a layout to go by.
    explicit WarningMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        kit::paintNavGlyph(p, kit::NavGlyph::Warning, QRectF(rect()), QColor(kWarningColor));
    }
};

} // namespace

// Creates the controls empty; setModel has to follow before the tile means anything. m_reason is
// built with m_warning as its parent, so m_warning must be declared before it in the class, as
// members are initialised in declaration order.
ExtensionTile::ExtensionTile(
    config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures, QWidget *parent)
    : QWidget(parent)
    , m_icon(new kit::ExtensionIcon(theme, std::move(pictures), 36, kit::ExtensionIcon::Fallback::Muted, this))
    , m_name(new kit::TextLabel(theme, kit::TextRole::Subtitle, {}, this))
    , m_version(new kit::TextLabel(theme, kit::TextRole::Caption, {}, this))
    , m_chip(kit::chipLabel(QStringLiteral("disabled"), theme.current().extension.mutedForeground,
          config::withOpacity(theme.current().extension.mutedForeground, 0.15), this))
    , m_description(new kit::TextLabel(theme, kit::TextRole::Small, {}, this))
    , m_warning(new QWidget(this))
    , m_reason(new kit::ClampedLabel({}, 2, m_warning))
    , m_switch(new kit::Switch(theme, this))
    , m_detail(new kit::GlyphButton(theme, kit::NavGlyph::Info, QStringLiteral("Details"), this))
    , m_uninstall(new kit::GlyphButton(theme, kit::NavGlyph::Trash, QStringLiteral("Uninstall"), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name->setStrong(true);
    // In a narrow tile the name can give way, while the version and the chip are Fixed and keep
    // their full size.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    nameRow->addWidget(m_name, 0);
    m_version->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nameRow->addWidget(m_version);
    m_chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nameRow->addWidget(m_chip);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    m_description->setColor(kit::TextColor::Muted);
    m_description->setMinimumWidth(0);
    // Keeps a long description from widening the tile through its size hint; setModel gives the
    // label elided text instead.
    m_description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(m_description);
    // The mark and the reason sit in a widget of their own, so hiding m_warning removes both
    // together with their spacing.
    auto *warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(0, 2, 0, 0);
    warningRow->setSpacing(4);
    warningRow->addWidget(new WarningMark(m_warning), 0, Qt::AlignTop);
    QFont reasonFont = m_reason->font();
    reasonFont.setPixelSize(11);
    m_reason->setFont(reasonFont);
    m_reason->setColor(QColor(kWarningColor));
    warningRow->addWidget(m_reason, 1);
    texts->addWidget(m_warning);
    row->addLayout(texts, 1);

    m_uninstall->setInk(QColor(kUninstallColor));
    for (QWidget *control : std::initializer_list<QWidget *> { m_switch, m_detail, m_uninstall })
        row->addWidget(control, 0, Qt::AlignVCenter);

    // The switch shows the record: a click asks for the change and moves it back.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        {
            // The switch has already flipped when clicked arrives, and `on` holds the wanted
            // value. For an enabled extension a click gives false: the switch goes back to on,
            // then enabledRequested(false) is sent. The blocker keeps the move back from emitting
            // toggled, and the inner braces end it before the request goes out.
            const QSignalBlocker quiet(m_switch);
            m_switch->setChecked(m_model.enabled);
        }
        emit enabledRequested(on);
    });
    connect(m_detail, &QAbstractButton::clicked, this, &ExtensionTile::detailRequested);
    connect(m_uninstall, &QAbstractButton::clicked, this, &ExtensionTile::uninstallRequested);
}

// Rewrites everything the tile shows, object names included, because they carry the installation
// id. Nothing is compared here; ExtensionsSection::setModel filters out equal models beforehand.
void ExtensionTile::setModel(const ExtensionTileModel &model)
{
    m_model = model;
    const QString id = model.id;
    setObjectName(QStringLiteral("extensions.tile.") + id);
    m_switch->setObjectName(QStringLiteral("extensions.switch.") + id);
    m_detail->setObjectName(QStringLiteral("extensions.details.") + id);
    m_uninstall->setObjectName(QStringLiteral("extensions.uninstall.") + id);
    m_chip->setObjectName(QStringLiteral("extensions.disabled.") + id);
    m_reason->setObjectName(QStringLiteral("extensions.updateReason.") + id);
    m_icon->setAddress(model.iconUrl);
    m_name->setText(model.name);
    m_version->setText(model.version);
    // Empty texts hide their labels, since a box layout leaves no room or spacing for a hidden
    // widget.
    m_version->setVisible(!model.version.isEmpty());
    m_chip->setVisible(!model.enabled);
    m_description->setElidedText(model.description);
    m_description->setVisible(!model.description.isEmpty());
    m_reason->setText(model.updateReason);
    m_warning->setVisible(!model.updateReason.isEmpty());
    // Taking over the record's value is not a user's wish, so toggled is kept quiet until the end
    // of the method.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(model.enabled);
}

ExtensionsSection::ExtensionsSection(config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures,
    ExtensionsSectionActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(std::move(pictures))
    , m_actions(std::move(actions))
    , m_install(
          new kit::DialogButton(theme, QStringLiteral("Install Extension"), kit::DialogButton::Style::Filled, this))
    , m_spinner(new kit::Spinner(theme, this))
    , m_message(new kit::TextLabel(theme, kit::TextRole::Body, {}, this))
    , m_list(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_install->setObjectName(QStringLiteral("extensions.install"));
    m_install->setGlyph(kit::NavGlyph::Plus);
    connect(m_install, &QAbstractButton::clicked, this, [this] {
        // An action may be left unset; its control then does nothing. The tile connections below
        // test theirs in the same way.
        if (m_actions.install)
            m_actions.install();
    });
    column->addWidget(m_install, 0, Qt::AlignLeft);
    m_spinner->setObjectName(QStringLiteral("extensions.loading"));
    m_spinner->setFixedSize(32, 32);
    column->addWidget(m_spinner, 0, Qt::AlignLeft);
    m_message->setObjectName(QStringLiteral("extensions.message"));
    m_message->setColor(kit::TextColor::Muted);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_list->setSpacing(4);
    column->addLayout(m_list);
    column->addStretch(1);
    // The default model has no server, so the button, spinner and message start hidden and there
    // are no tiles.
    setModel({});
}

void ExtensionsSection::setModel(const ExtensionsSectionModel &model)
{
    // Skips equal models, but not the constructor's first one, which equals the untouched m_model
    // and still has to set the visibility.
    if (m_applied && model == m_model)
        return;
    m_applied = true;
    m_model = model;
    using State = ExtensionsSectionModel::State;
    // hasServer gates all three widgets, because a model without a server still carries the
    // default Loading state and would otherwise show the spinner.
    m_install->setVisible(model.hasServer);
    m_spinner->setVisible(model.hasServer && model.state == State::Loading);
    m_message->setText(model.message);
    m_message->setVisible(model.hasServer && !model.message.isEmpty());

    // Tiles that are still wanted move from m_tiles to `next`; what is left in m_tiles is gone
    // from the model. With tiles A, B, C and rows C, A, D, C and A are reused, D is created and B
    // is dropped.
    QList<ExtensionTile *> next;
    for (const ExtensionTileModel &row : std::as_const(model.tiles)) {
        ExtensionTile *tile = this->tile(row.id);
        if (!tile) {
            tile = new ExtensionTile(m_theme, m_pictures, this);
            // Copied for the lambdas, as `row` refers into the caller's model. A tile is reused
            // only for the same id, so these connections stay right for its whole life and are
            // made just once.
            const QString id = row.id;
            connect(tile, &ExtensionTile::enabledRequested, this, [this, id](bool on) {
                if (m_actions.setEnabled)
                    m_actions.setEnabled(id, on);
            });
            connect(tile, &ExtensionTile::detailRequested, this, [this, id] {
                if (m_actions.showDetail)
                    m_actions.showDetail(id);
            });
            connect(tile, &ExtensionTile::uninstallRequested, this, [this, id] {
                if (m_actions.uninstall)
                    m_actions.uninstall(id);
            });
        }
        // Claims the tile, so a second row with the same id does not find it and gets a tile of
        // its own. For a new tile there is nothing to remove.
        m_tiles.removeOne(tile);
        tile->setModel(row);
        next.append(tile);
    }
    // The new model may come from within a tile's own signal, for instance after an uninstall, so
    // deletion waits for the event loop; hiding takes the tile out of view at once.
    for (ExtensionTile *gone : std::as_const(m_tiles)) {
        gone->hide();
        gone->deleteLater();
    }
    m_tiles = next;
    for (int i = 0; i < m_tiles.size(); ++i) {
        // Taking each tile out and inserting it at its index brings reused tiles into the model's
        // order. removeWidget neither deletes nor hides a tile, and does nothing for one that is
        // not in the layout yet.
        m_list->removeWidget(m_tiles.at(i));
        m_list->insertWidget(i, m_tiles.at(i));
        // A child created while its parent is already on screen starts hidden, so new tiles have
        // to be shown.
        m_tiles.at(i)->show();
    }
}

// Finds the tile by the id in its model, or returns null. While setModel is matching rows, it
// finds just the tiles not yet claimed.
ExtensionTile *ExtensionsSection::tile(const QString &installationId) const
{
    for (ExtensionTile *tile : m_tiles) {
        if (tile->model().id == installationId)
            return tile;
    }
    return nullptr;
}

} // namespace quenli::ui::server_settings
