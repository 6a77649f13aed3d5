/*
 * Centres a bold heading above a wrapped text; the equal stretches before and after them share the
 * spare height.
 */
#include "ui/shell/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quenli::ui::shell {

PlaceholderPage::PlaceholderPage(const QString &objectName, const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->addStretch();
    auto *heading = new QLabel(title, this);
    // The labels' names derive from the page's: "page.x" gives "page.x.title" and "page.x.text".
    heading->setObjectName(objectName + QStringLiteral(".title"));
    // Without this QLabel guesses the format and would render markup found in the string.
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPixelSize(22);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    column->addWidget(heading);
    auto *body = new QLabel(text, this);
    body->setObjectName(objectName + QStringLiteral(".text"));
    body->setTextFormat(Qt::PlainText);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addStretch();
}

} // namespace quenli::ui::shell
