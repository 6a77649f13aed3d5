#pragma once

#include "core/clock.h"
#include "ui/dashboard/drawer_gestures.h"

#include <QObject>

class QVariantAnimation;

namespace quenli::ui::dashboard {

/// The positions of the narrow layout's two drawers, moved by drags and
/// animated to open or closed. They outlive a switch to the wide layout.
class DrawerController final : public QObject {
    Q_OBJECT
public:
    explicit DrawerController(const core::Timings &timings, QObject *parent = nullptr);

    DrawerPositions positions() const;
    double sidebar() const { return m_sidebar; }
    double members() const { return m_members; }

    /// A drag step: positions jump there, stopping any animation.
    void follow(const DrawerDragStep &step);
    void settle(const DrawerDragEnd &end);
    void openSidebar() { animateSidebar(1); }
    void closeSidebar() { animateSidebar(0); }
    void openMembers() { animateMembers(1); }
    void closeMembers() { animateMembers(0); }
    /// Closes each drawer that is not closed.
    void closeAll();

signals:
    void moved();

private:
    void animateSidebar(double to);
    void animateMembers(double to);

    QVariantAnimation *m_sidebarAnim;
    QVariantAnimation *m_membersAnim;
    double m_sidebar = 0;
    double m_members = 0;
};

} // namespace quenli::ui::dashboard
