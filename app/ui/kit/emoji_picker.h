#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QStringListModel;
class QToolButton;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// The application's emoji chooser: a search field, the category tabs
/// (hidden while searching) and a grid of emojis. A click on an emoji
/// reports it; the picker never closes anything itself. It starts on the
/// first category with an empty search, and clearing the search returns to
/// the category chosen before.
class QuenliEmojiPicker final : public QWidget {
    Q_OBJECT
public:
    explicit QuenliEmojiPicker(config::ThemeManager &theme, QWidget *parent = nullptr);

    int category() const { return m_category; }
    QString query() const { return m_query; }
    /// The emojis the grid lists, in order.
    QStringList shown() const;
    QListView *grid() const { return m_grid; }
    /// Puts the keyboard in the search field; its opener calls it once the picker shows.
    void focusSearch();

signals:
    void selected(const QString &emoji);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseCategory(int index);
    void refresh();
    void restyle();
    void fitGrid();

    config::ThemeManager &m_theme;
    int m_category = 0;
    QString m_query;
    QLineEdit *m_search;
    QWidget *m_tabRow;
    QList<QToolButton *> m_tabs;
    QListView *m_grid;
    QStringListModel *m_model;
    QLabel *m_empty;
};

} // namespace quenli::ui::kit
