#pragma once

#include "utils/markup.h"

#include <QList>
#include <QTextDocument>
#include <QWidget>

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
    QString linkAt(QPoint point) const;

    config::ThemeManager &m_theme;
    double m_fontSize;
    QList<utils::MarkupPiece> m_pieces;
    std::unique_ptr<QTextDocument> m_document;
};

} // namespace quenli::ui::messages
