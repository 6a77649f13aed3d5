#pragma once

#include "ui/panels/channel_sidebar_model.h"

#include <QWidget>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
}

namespace quenli::ui::panels {

/// One channel row of the sidebar, painted: the kind's icon, the name
/// (bold while unread), the muted mark and the unread dot, with the
/// selected or joined tint; under a voice channel its participants. Taps
/// and menus reach it through the sidebar's column.
class ChannelItem final : public QWidget {
    Q_OBJECT
public:
    ChannelItem(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);

    static constexpr int kRowHeight = 34;
    static constexpr int kParticipantHeight = 28;
    /// The joined voice channel's colour.
    static constexpr QRgb kJoinedGreen = 0xFF4CAF50;
    /// A participant's name and ring while talking.
    static constexpr QRgb kTalkingGreen = 0xFF3BA55C;

    void setModel(const ChannelRowModel &model);
    const ChannelRowModel &model() const { return m_model; }

    QSize sizeHint() const override;
    /// The participant line at `at` (the item's own coordinates), if any.
    std::optional<VoiceParticipantRow> participantAt(QPoint at) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintParticipant(QPainter &p, const VoiceParticipantRow &row, const QRectF &line);

    config::ThemeManager &m_theme;
    kit::AvatarPictures *m_pictures;
    ChannelRowModel m_model;
};

} // namespace quenli::ui::panels
