#pragma once

#include "ui/messages/composer_model.h"

#include <QWidget>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::messages {

/// The answer bar: a reply mark, "Replying to " and the author, the
/// answered content on one line, a close button, an accent bar at the left.
class ReplyPreview final : public QWidget {
    Q_OBJECT
public:
    ReplyPreview(config::ThemeManager &theme, std::function<void()> onCancel, QWidget *parent = nullptr);

    void setModel(const ReplyBarModel &model);
    QString title() const;
    QString contentLine() const { return m_model.content.value_or(QString()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    config::ThemeManager &m_theme;
    ReplyBarModel m_model;
    QWidget *m_close = nullptr;
};

} // namespace quenli::ui::messages
