#pragma once

#include "ui/panels/panel_deps.h"

#include <QWidget>

class QVBoxLayout;

namespace quenli::ui::panels {

/// The right-hand panel of the selected server: its members, those online
/// first, each with presence and the bot tag.
class ServerPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ServerPanel(PanelDeps deps, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    PanelDeps m_deps;
    QVBoxLayout *m_list;
    bool m_rebuildQueued = false;
};

} // namespace quenli::ui::panels
