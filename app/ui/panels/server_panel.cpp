/*
 * Decides what the side panel shows and puts it on screen. serverPanelFor turns the panel
 * extensions and the user's choice into a model, and ServerPanel::setModel matches the rail's
 * icons and the stacked page to it. A click on a rail icon changes nothing here: it passes the
 * entry's extension id to the choose action, and the view changes when a new model comes back. The
 * rail's layout holds the icons followed by one stretch, and the index arithmetic rests on that
 * order.
 */
#include "ui/panels/server_panel.h"

#include "config/theme_manager.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/tooltip_above.h"
#include "ui/panels/extension_panel_view.h"
#include "ui/panels/member_list.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quenli::ui::panels {
namespace {

constexpr int kRailWidth = 40;

/// A 30 × 30 rail entry: the people mark, the extension's icon or, when it
/// has none or it cannot load, the generic extension mark.
class RailIcon final : public QAbstractButton {
public:
    // `images` may be null; the icon then shows the generic mark for any extension and listens for
    // nothing.
    RailIcon(config::ThemeManager &theme, kit::NetworkImageCache *images, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
        , m_images(images)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        kit::placeToolTipAbove(this);
        if (m_images) {
            // The cache signals for every address, so only the icon's own one repaints it. With
            // `this` as the context, the connection ends when the icon is deleted.
            connect(m_images, &kit::NetworkImageCache::settled, this, [this](const QUrl &url) {
                if (url == m_icon)
                    update();
            });
        }
    }

    void setEntry(const ServerPanelRailEntry &entry)
    {
        m_entry = entry;
        // An entry without an icon gets an empty address here, so a reused icon does not keep the
        // picture of the entry it showed before.
        m_icon = entry.iconUrl ? QUrl(*entry.iconUrl) : QUrl();
        setToolTip(kit::plainToolTip(entry.label));
        setAccessibleName(entry.label);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &ext = m_theme.current().extension;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_entry.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(ext.accent, 0.12));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        // 18 plus a margin of 6 on each side fills the 30 of the fixed size.
        const QRectF box(6, 6, 18, 18);
        const QColor ink = m_entry.selected ? ext.accent : ext.mutedForeground;
        // No extension id means the member list, which has no picture to look up.
        if (!m_entry.extensionId) {
            kit::paintNavGlyph(p, kit::NavGlyph::People, box, ink);
            return;
        }
        // A null image covers no cache, an address that cannot be loaded and a picture the cache
        // does not have; all three fall back to the generic mark. When the address settles, the
        // repaint comes through here again.
        const QImage image
            = m_images && kit::NetworkImageCache::isLoadable(m_icon) ? m_images->image(m_icon) : QImage();
        if (image.isNull()) {
            kit::paintNavGlyph(p, kit::NavGlyph::Extension, box, ink);
            return;
        }
        QPainterPath clip;
        clip.addRoundedRect(box, 4, 4);
        p.setClipPath(clip);
        // The picture fills the box and keeps its proportions, and the clip cuts off what sticks
        // out. A 200 × 100 picture scales to 36 × 18 and is drawn from x = -3 to 33, of which 6 to
        // 24 stays visible.
        const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
    }

private:
    config::ThemeManager &m_theme;
    kit::NetworkImageCache *m_images;
    ServerPanelRailEntry m_entry;
    QUrl m_icon;
};

/// The rail's background and its left hairline.
class Rail final : public QWidget {
public:
    Rail(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setFixedWidth(kRailWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &ext = m_theme.current().extension;
        QPainter p(this);
        p.fillRect(rect(), ext.panelBackground);
        p.fillRect(QRect(0, 0, 1, height()), config::withOpacity(ext.mutedForeground, 0.12));
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

// A choice that is not among the extensions, say because it was removed, leaves `shown` empty, and
// the member list comes back without further handling.
ServerPanelModel serverPanelFor(
    const QList<models::ServerExtension> &panelExtensions, const std::optional<QString> &chosen)
{
    ServerPanelModel model;
    for (const models::ServerExtension &extension : panelExtensions) {
        // The check on `shown` makes the first match win.
        if (chosen && extension.extensionId == *chosen && !model.shown)
            model.shown = extension;
    }
    // Returning before "Members" is added keeps the rail empty, which is what hides it in
    // setModel.
    if (panelExtensions.isEmpty())
        return model;
    // "Members" is selected exactly when no extension is shown.
    model.rail.append({ std::nullopt, QStringLiteral("Members"), std::nullopt, !model.shown });
    for (const models::ServerExtension &extension : panelExtensions) {
        model.rail.append({ extension.extensionId, extension.name, extension.iconUrl,
            model.shown && model.shown->extensionId == extension.extensionId });
    }
    return model;
}

// Adding both views to the stack makes them its children, so they are deleted with this panel. The
// rail has to exist before its column, which is built on it.
ServerPanel::ServerPanel(config::ThemeManager &theme, kit::NetworkImageCache *images, MemberList *members,
    ExtensionPanelView *extensionPanel, ServerPanelActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_images(images)
    , m_actions(std::move(actions))
    , m_members(members)
    , m_extensionPanel(extensionPanel)
    , m_pages(new QStackedWidget(this))
    , m_rail(new Rail(theme, this))
    , m_railColumn(new QVBoxLayout(m_rail))
{
    setObjectName(QStringLiteral("serverSidePanel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_pages->addWidget(m_members);
    m_pages->addWidget(m_extensionPanel);
    row->addWidget(m_pages, 1);
    row->addWidget(m_rail);
    m_rail->setObjectName(QStringLiteral("serverSidePanel.rail"));
    m_railColumn->setContentsMargins(5, 8, 5, 8);
    m_railColumn->setSpacing(6);
    // The stretch stays last and keeps the icons at the top; setModel counts icons as count() - 1
    // because of it.
    m_railColumn->addStretch(1);
    // Hidden rail and member page are the state of a default model. setModel returns early for a
    // model equal to that one, so this state has to be set here.
    m_rail->hide();
    m_pages->setCurrentWidget(m_members);
}

QList<QWidget *> ServerPanel::railButtons() const
{
    QList<QWidget *> buttons;
    // isHidden() tells an explicit hide apart from a parent that is not on screen yet, so the
    // buttons are listed even before the window shows.
    if (m_rail->isHidden())
        return buttons;
    for (int i = 0; i < m_railColumn->count(); ++i) {
        // The stretch has no widget and drops out.
        if (QWidget *w = m_railColumn->itemAt(i)->widget())
            buttons.append(w);
    }
    return buttons;
}

void ServerPanel::setModel(const ServerPanelModel &model)
{
    // An equal model stops here, so the extension panel is not given the same id again.
    if (model == m_model)
        return;
    m_model = model;
    m_rail->setVisible(!model.rail.isEmpty());
    // Few entries that rarely change: reuse each icon by position.
    while (m_railColumn->count() - 1 > model.rail.size()) {
        // The last icon sits just before the stretch: with four icons count() is 5 and index 3 is
        // taken. Deleting a layout item does not delete its widget, so both are deleted, the
        // widget first while the item can still name it.
        QLayoutItem *item = m_railColumn->takeAt(m_railColumn->count() - 2);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < model.rail.size(); ++i) {
        // The cast holds because setModel puts nothing but RailIcons before the stretch; an index
        // that reaches the stretch means a new icon is needed.
        auto *icon
            = i < m_railColumn->count() - 1 ? static_cast<RailIcon *>(m_railColumn->itemAt(i)->widget()) : nullptr;
        if (!icon) {
            icon = new RailIcon(m_theme, m_images, m_rail);
            icon->setObjectName(QStringLiteral("serverSidePanel.railEntry"));
            connect(icon, &QAbstractButton::clicked, this, [this, icon] {
                // The position is looked up at the click and read from the current model, since an
                // icon may by then stand for another entry than the one it was made for.
                const int index = m_railColumn->indexOf(icon);
                if (index >= 0 && index < m_model.rail.size() && m_actions.choose)
                    m_actions.choose(m_model.rail[index].extensionId);
            });
            // Here `i` is the stretch's own index, so the insertion pushes the stretch down and it
            // stays last.
            m_railColumn->insertWidget(i, icon, 0, Qt::AlignHCenter);
        }
        icon->setEntry(model.rail[i]);
    }
    if (model.shown) {
        // The panel gets its extension before its page is raised.
        m_extensionPanel->setExtension(model.shown->extensionId);
        m_pages->setCurrentWidget(m_extensionPanel);
    } else {
        // Going back to the member list forgets what the panel held.
        m_extensionPanel->setExtension({});
        m_pages->setCurrentWidget(m_members);
    }
}

} // namespace quenli::ui::panels
