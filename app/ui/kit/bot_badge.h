#pragma once

#include <QWidget>

class QPainter;

namespace quenli::ui::kit {

inline constexpr QRgb kBotBadgeColor = 0xFF5865F2;

/// The size of the "BOT" tag in the family of `base`.
QSize botBadgeSize(const QFont &base);
/// Paints the tag with its top left at `at`; delegates and widgets share it.
void paintBotBadge(QPainter &p, QPointF at, const QFont &base);

/// The "BOT" tag placed after a bot's name.
class BotBadge final : public QWidget {
    Q_OBJECT
public:
    explicit BotBadge(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quenli::ui::kit
