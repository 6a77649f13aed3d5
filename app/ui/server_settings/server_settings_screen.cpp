/*
 * Shows the settings shell as a header, a navigation column and one scrolling section. State comes
 * from two sides, the inputs given to setInputs() and the section given to select(); both store
 * their half and call apply(). There settingsShellFor() turns the two into a model, and the
 * widgets are changed only when that model differs from the last one. The pane's widget comes from
 * the makeSection action and is replaced only when the section to show changes. Painting reads the
 * same stored model, so frame and widgets agree on whether there is a server.
 */
#include "ui/server_settings/server_settings_screen.h"

#include "config/theme_manager.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/screen_frame.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

constexpr int kSettingsHeaderHeight = 48;
constexpr int kNavWidth = 200;

kit::NavGlyph glyphOf(SettingsSection section)
{
    switch (section) {
    case SettingsSection::Overview:
        return kit::NavGlyph::Info;
    case SettingsSection::Roles:
        return kit::NavGlyph::Shield;
    case SettingsSection::Members:
        return kit::NavGlyph::People;
    case SettingsSection::Bans:
        return kit::NavGlyph::Block;
    case SettingsSection::Extensions:
        return kit::NavGlyph::Extension;
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new section lacks a glyph.
    return kit::NavGlyph::Info;
}

QString labelOf(SettingsSection section)
{
    // The label is the section's key with its first letter in upper case, so a key "abc" reads
    // "Abc". The key must not be empty, since its first character is accessed unchecked.
    QString key = sectionKey(section);
    key[0] = key.at(0).toUpper();
    return key;
}

} // namespace

SettingsNavButton::SettingsNavButton(config::ThemeManager &theme, SettingsSection section, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_section(section)
{
    setObjectName(QStringLiteral("serverSettings.nav.") + sectionKey(section));
    setText(labelOf(section));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // QWidget::update has several overloads; qOverload<> picks the one without arguments, which
    // repaints the whole button in the new colours.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void SettingsNavButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize SettingsNavButton::sizeHint() const
{
    // The column is 200 wide with margins of 8 on each side, which leaves 200 - 16 = 184 for a
    // button.
    return { kNavWidth - 16, 36 };
}

void SettingsNavButton::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = theme.extension.accent;
    // Selection wins over hover: a selected button under the mouse keeps the accent tint.
    // WA_Hover, set in the constructor, brings the repaint when the mouse enters or leaves.
    if (m_selected || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? config::withOpacity(accent, 0.12)
                              : config::withOpacity(theme.extension.mutedForeground, 0.08));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QColor ink = m_selected ? accent : theme.extension.mutedForeground;
    // At the hinted height of 36 the glyph sits at y = (36 - 18) / 2 = 9. It ends at x = 30, so
    // the text at 40 has a gap of 10, and its width of width() - 48 leaves 8 free on the right.
    kit::paintNavGlyph(p, glyphOf(m_section), QRectF(12, (height() - 18) / 2.0, 18, 18), ink);
    QFont f = kit::fontFor(kit::TextRole::Body, font());
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(m_selected ? accent : kit::textColor(kit::TextColor::Normal, theme));
    p.drawText(QRect(40, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

ServerSettingsScreen::ServerSettingsScreen(
    config::ThemeManager &theme, ServerSettingsActions actions, bool rounded, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_rounded(rounded)
    , m_header(new QWidget(this))
    , m_title(new kit::TextLabel(theme, kit::TextRole::PanelTitle, {}, m_header))
    , m_body(new QWidget(this))
    , m_nav(new QWidget(m_body))
    , m_pane(new QScrollArea(m_body))
{
    setObjectName(QStringLiteral("serverSettings.screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header->setFixedHeight(kSettingsHeaderHeight);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    m_title->setObjectName(QStringLiteral("serverSettings.title"));
    headerRow->addWidget(m_title, 1);
    auto *close = new kit::GlyphButton(theme, kit::NavGlyph::Cross, QStringLiteral("Close"), m_header);
    close->setObjectName(QStringLiteral("serverSettings.close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a screen made without a close action ignores
        // the click.
        if (m_actions.close)
            m_actions.close();
    });
    headerRow->addWidget(close);
    column->addWidget(m_header);

    auto *bodyRow = new QHBoxLayout(m_body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    m_nav->setObjectName(QStringLiteral("serverSettings.nav"));
    m_nav->setFixedWidth(kNavWidth);
    auto *navColumn = new QVBoxLayout(m_nav);
    navColumn->setContentsMargins(8, 12, 8, 12);
    navColumn->setSpacing(2);
    // The buttons for all sections are made once, hidden, in the order they stand in the column.
    // apply() later shows those the model lists, so a change of permissions needs no new buttons.
    for (SettingsSection section : { SettingsSection::Overview, SettingsSection::Roles, SettingsSection::Members,
             SettingsSection::Bans, SettingsSection::Extensions }) {
        auto *button = new SettingsNavButton(theme, section, m_nav);
        button->hide();
        connect(button, &QAbstractButton::clicked, this, [this, section] { select(section); });
        navColumn->addWidget(button);
        m_navButtons.insert(section, button);
    }
    navColumn->addStretch(1);
    bodyRow->addWidget(m_nav);

    m_pane->setObjectName(QStringLiteral("serverSettings.pane"));
    m_pane->setFrameShape(QFrame::NoFrame);
    // The section follows the width of the viewport, which is why the pane can do without a
    // horizontal scroll bar.
    m_pane->setWidgetResizable(true);
    m_pane->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pane->viewport()->setAutoFillBackground(false);
    bodyRow->addWidget(m_pane, 1);
    column->addWidget(m_body, 1);

    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // Runs once with default inputs, so the model, the title and the pane's widget are set before
    // the first setInputs().
    apply();
}

void ServerSettingsScreen::setInputs(const SettingsShellInputs &inputs)
{
    if (m_applied && inputs == m_inputs)
        return;
    m_inputs = inputs;
    apply();
}

void ServerSettingsScreen::select(SettingsSection section)
{
    if (section == m_selected)
        return;
    // The choice is stored as asked; what the pane shows is decided by settingsShellFor() in
    // apply().
    m_selected = section;
    apply();
}

void ServerSettingsScreen::apply()
{
    const SettingsShellModel model = settingsShellFor(m_inputs, m_selected);
    if (m_applied && model == m_model)
        return;
    m_applied = true;
    m_model = model;
    m_header->setVisible(model.hasServer);
    m_body->setVisible(model.hasServer);
    m_title->setElidedText(model.title);
    // All buttons are hidden first, so those of sections that left the model disappear. Each
    // listed section must have a button from the constructor, because value() gives null for an
    // unknown one.
    for (SettingsNavButton *button : std::as_const(m_navButtons))
        button->hide();
    for (const SettingsNavItem &item : model.items) {
        SettingsNavButton *button = m_navButtons.value(item.section);
        button->setSelected(item.selected);
        button->show();
    }
    const std::optional<SettingsSection> pane = model.hasServer ? model.pane : std::nullopt;
    // A change that leaves the same section in the pane, such as a new title, keeps the widget and
    // whatever state it holds. m_section is a QPointer, so a section deleted elsewhere is built
    // anew.
    if (m_section && pane == m_sectionShown)
        return;
    m_sectionShown = pane;
    // Deletion waits for the event loop, so a handler of the old section that is still running can
    // finish.
    if (m_section)
        m_section->deleteLater();
    QWidget *section = pane && m_actions.makeSection ? m_actions.makeSection(*pane) : nullptr;
    if (!section)
        section = new QWidget;
    section->setObjectName(
        pane ? QStringLiteral("serverSettings.section.") + sectionKey(*pane) : QStringLiteral("serverSettings.empty"));
    // QScrollArea::setWidget() deletes the widget it replaces at once. Taking the old one out
    // first leaves its end to deleteLater() above.
    m_pane->takeWidget();
    m_pane->setWidget(section);
    // The pane shows the screen's own surface (setWidget fills it otherwise).
    section->setAutoFillBackground(false);
    m_section = section;
}

void ServerSettingsScreen::paintEvent(QPaintEvent *)
{
    if (!m_model.hasServer)
        return;
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    // The frame goes first, because the navigation column's background is painted over it, from
    // below the header to the bottom edge.
    kit::paintScreenFrame(p, rect(), theme, m_rounded, kSettingsHeaderHeight);
    p.fillRect(
        QRect(0, kSettingsHeaderHeight, kNavWidth, height() - kSettingsHeaderHeight), theme.extension.panelBackground);
}

} // namespace quenli::ui::server_settings
