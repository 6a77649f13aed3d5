#pragma once

#include "ui/server_settings/extension_models.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <memory>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class ScrollColumn;
class Spinner;
class TextLabel;
struct PictureSource;
}

namespace quenli::ui::server_settings {

/// A marketplace entry: the icon, the name with its version chip, the
/// description, the author, category and votes, and a chevron; tapped, it
/// is chosen.
class ExtensionCard final : public QAbstractButton {
    Q_OBJECT
public:
    ExtensionCard(config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures,
        const models::ExtensionListing &listing, QWidget *parent = nullptr);

    const models::ExtensionListing &listing() const { return m_listing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    models::ExtensionListing m_listing;
};

/// The results of one marketplace query: a spinner, "Failed to load
/// extensions.", "No extensions found." or the cards, 8 pixels apart, scrolling.
class ExtensionBrowseList final : public QWidget {
    Q_OBJECT
public:
    ExtensionBrowseList(
        config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures, QWidget *parent = nullptr);

    void setModel(const BrowseListModel &model);
    const BrowseListModel &model() const { return m_model; }
    const QList<ExtensionCard *> &cards() const { return m_cardList; }

signals:
    void chosen(const models::ExtensionListing &listing);

private:
    config::ThemeManager &m_theme;
    std::shared_ptr<const kit::PictureSource> m_pictures;
    BrowseListModel m_model;
    bool m_applied = false;
    kit::Spinner *m_spinner;
    kit::TextLabel *m_message;
    kit::ScrollColumn *m_scroll;
    QList<ExtensionCard *> m_cardList;
};

} // namespace quenli::ui::server_settings
