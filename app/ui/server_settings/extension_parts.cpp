/*
 * Builds two pieces for the extension dialogs: a small muted heading and the tinted box that tells
 * about an extension's bot. Both are made from the current theme and handed back as children of
 * the given parent.
 */
#include "ui/server_settings/extension_parts.h"

#include "config/theme_manager.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/tinted_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

kit::TextLabel *extensionHeading(config::ThemeManager &theme, const QString &text, QWidget *parent)
{
    auto *heading = new kit::TextLabel(theme, kit::TextRole::Caption, text, parent);
    // Changes the font the Caption role has set instead of starting a new one, so the family is
    // kept. AbsoluteSpacing adds half a pixel after each letter; it is not a percentage.
    QFont f = heading->font();
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    heading->setFont(f);
    heading->setColor(kit::TextColor::Muted);
    return heading;
}

// Whether `under` is empty decides the whole look: alone, `line` is body text with the robot
// centred beside it; with a second line it becomes the title and the robot moves to the top.
QWidget *botBox(config::ThemeManager &theme, const QString &line, const QString &under, QWidget *parent)
{
    const auto &ext = theme.current().extension;
    auto *box
        = new kit::TintedBox(config::withOpacity(ext.accent, 0.08), config::withOpacity(ext.accent, 0.2), 8, parent);
    box->setObjectName(QStringLiteral("extension.botBox"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *robot = new QLabel(box);
    robot->setPixmap(kit::navGlyphIcon(kit::NavGlyph::Robot, ext.accent, 20).pixmap(20, 20));
    row->addWidget(robot, 0, under.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *main = new kit::TextLabel(theme, under.isEmpty() ? kit::TextRole::Body : kit::TextRole::Small, line, box);
    main->setObjectName(QStringLiteral("extension.botLine"));
    main->setWordWrap(true);
    if (!under.isEmpty())
        main->setStrong(true);
    texts->addWidget(main);
    if (!under.isEmpty()) {
        auto *second = new kit::TextLabel(theme, kit::TextRole::Caption, under, box);
        second->setObjectName(QStringLiteral("extension.botUnder"));
        second->setColor(kit::TextColor::Muted);
        second->setWordWrap(true);
        texts->addWidget(second);
    }
    // The texts get all the width the robot leaves, which the wrapped lines need.
    row->addLayout(texts, 1);
    return box;
}

} // namespace quenli::ui::server_settings
