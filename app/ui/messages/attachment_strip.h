#pragma once

#include <QImage>
#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::messages {

/// One waiting file as its tile shows it.
struct AttachmentTileModel {
    QString name;
    /// A picture tile (cropped to fill) when not null, else the file icon and name.
    QImage picture;
};

/// The files waiting to be sent: a row of 80 x 80 tiles, 8 pixels apart,
/// scrolling sideways, each with a round close button at its top right.
class AttachmentStrip final : public QScrollArea {
    Q_OBJECT
public:
    AttachmentStrip(config::ThemeManager &theme, std::function<void(int index)> onRemove, QWidget *parent = nullptr);

    void setTiles(const QList<AttachmentTileModel> &tiles);
    int tileCount() const { return int(m_tiles.size()); }
    /// The tile at `index`, for tests and screenshots.
    QWidget *tile(int index) const;

private:
    config::ThemeManager &m_theme;
    std::function<void(int)> m_onRemove;
    QWidget *m_row;
    QList<QWidget *> m_tiles;
};

} // namespace quenli::ui::messages
