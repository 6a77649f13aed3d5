#pragma once

#include <QAbstractButton>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

// The image viewer's toolbar pieces.

namespace quenli::ui::messages::detail {

inline constexpr int kButtonSize = 40;

enum class Glyph { ZoomIn, Reset, Download, Close };

/// A 40 x 40 square with a white glyph; the whole square takes the click.
class ToolbarButton final : public QAbstractButton {
public:
    ToolbarButton(Glyph glyph, const QString &name, const QString &tip, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Glyph m_glyph;
};

/// The file name in light text on one line; clicks pass to the backdrop.
class FileNameLine final : public QWidget {
public:
    FileNameLine(const QString &name, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

/// The ring that stands in for the download button while a download runs.
class BusyRing final : public QWidget {
public:
    explicit BusyRing(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

/// What stands for a picture that cannot be loaded.
void paintBrokenImage(QPainter &p, QPointF centre);

} // namespace quenli::ui::messages::detail
