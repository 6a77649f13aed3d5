#pragma once

#include "services/update_service.h"

#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::updates {

/// The one answer of a dialog: the first of its buttons, Escape or its end.
class DialogAnswer final : public QObject {
    Q_OBJECT
public:
    void give(quenli::services::InstallAnswer value)
    {
        if (m_given)
            return;
        m_given = true;
        emit given(value);
    }

signals:
    void given(quenli::services::InstallAnswer value);

private:
    bool m_given = false;
};

/// A dialog card in the window: a barrier over the whole page, which takes
/// every click beside the card, and the card centred on it.
class ModalCard final : public QWidget {
    Q_OBJECT
public:
    ModalCard(const QString &name, const QString &title, QWidget *page, config::ThemeManager &theme);

    QVBoxLayout *body() const { return m_body; }
    QHBoxLayout *actions() const { return m_actions; }
    /// Shows the card once its content is in place, and takes the focus.
    void present();
    /// Whether Escape ends the dialog (with escaped()).
    void setEscapable(bool escapable) { m_escapable = escapable; }

signals:
    void escaped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyTheme();
    void placeCard();

    config::ThemeManager &m_theme;
    QWidget *m_card;
    QLabel *m_title;
    QVBoxLayout *m_body;
    QHBoxLayout *m_actions;
    bool m_escapable = false;
};

} // namespace quenli::ui::updates
