#pragma once

#include <QWidget>

namespace quenli::ui::panels {

/// The "BOT" tag placed after a bot's name.
class BotBadge final : public QWidget {
    Q_OBJECT
public:
    explicit BotBadge(QWidget *parent = nullptr);

    static constexpr QRgb kColor = 0xFF5865F2;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont badgeFont() const;
};

} // namespace quenli::ui::panels
