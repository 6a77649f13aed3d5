#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace quenli::ui::kit {

/// Plain text wrapped to the widget's width on at most `maxLines` lines; the
/// last one shown ends with an ellipsis when the text goes on.
class ClampedLabel final : public QWidget {
    Q_OBJECT
public:
    ClampedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setColor(const QColor &color);
    /// The lines as shown at `width`, the ellipsis included.
    QStringList linesAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_maxLines;
    QColor m_color;
};

} // namespace quenli::ui::kit
