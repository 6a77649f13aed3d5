#pragma once

#include "utils/markup.h"

#include <QList>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <memory>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::messages {

/// Message markup outside the painted lists (the pinned panel): styled
/// pieces wrapped to the width, links opened through the desktop on a click.
class MarkupLabel final : public QWidget {
    Q_OBJECT
public:
    MarkupLabel(config::ThemeManager &theme, double fontSize, QWidget *parent = nullptr);

    void setPieces(const QList<utils::MarkupPiece> &pieces);
    /// A click on a resolved mention: the mentioned user's id. Without it mentions are plain.
    void setOnMention(std::function<void(const QString &userId)> onMention) { m_onMention = std::move(onMention); }
    QString plainText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    /// The link or mention anchor under `point` that a click acts on, or "".
    QString linkAt(QPoint point) const;

    config::ThemeManager &m_theme;
    double m_fontSize;
    QList<utils::MarkupPiece> m_pieces;
    std::unique_ptr<QTextDocument> m_document;
    std::function<void(const QString &)> m_onMention;
};

} // namespace quenli::ui::messages
