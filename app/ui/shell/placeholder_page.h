#pragma once

#include <QWidget>

namespace quenli::ui::shell {

/// A page whose screen this build does not have yet; it says so plainly.
class PlaceholderPage final : public QWidget {
public:
    PlaceholderPage(const QString &objectName, const QString &title, const QString &text, QWidget *parent = nullptr);
};

} // namespace quenli::ui::shell
