/*
 * Holds the positions of the two drawers, from 0 for closed to 1 for open, and moves them by drag
 * steps or by one animation for each drawer. Both ways write the same two fields and then emit
 * moved, so a listener reads the new state from positions().
 */
#include "ui/dashboard/drawer_controller.h"

#include <QVariantAnimation>

namespace quenli::ui::dashboard {

DrawerController::DrawerController(const core::Timings &timings, QObject *parent)
    : QObject(parent)
    , m_sidebarAnim(new QVariantAnimation(this))
    , m_membersAnim(new QVariantAnimation(this))
{
    // The duration is fixed, so a drawer going from 0.8 to 1 takes as long as one going from 0 to
    // 1.
    for (QVariantAnimation *anim : { m_sidebarAnim, m_membersAnim })
        anim->setDuration(int(timings.drawerSlide.count()));
    connect(m_sidebarAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_sidebar = value.toDouble();
        emit moved();
    });
    connect(m_membersAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_members = value.toDouble();
        emit moved();
    });
}

DrawerPositions DrawerController::positions() const
{
    return DrawerPositions { m_sidebar, m_members, m_sidebarAnim->state() == QAbstractAnimation::Running,
        m_membersAnim->state() == QAbstractAnimation::Running };
}

void DrawerController::follow(const DrawerDragStep &step)
{
    if (step.sidebar == m_sidebar && step.members == m_members)
        return;
    // Stops just the drawer that the step moves; the other may go on sliding.
    if (step.sidebar != m_sidebar)
        m_sidebarAnim->stop();
    if (step.members != m_members)
        m_membersAnim->stop();
    m_sidebar = step.sidebar;
    m_members = step.members;
    emit moved();
}

void DrawerController::settle(const DrawerDragEnd &end)
{
    if (end.sidebar != DrawerSettle::Keep)
        animateSidebar(end.sidebar == DrawerSettle::Open ? 1 : 0);
    if (end.members != DrawerSettle::Keep)
        animateMembers(end.members == DrawerSettle::Open ? 1 : 0);
}

void DrawerController::closeAll()
{
    if (m_sidebar > 0)
        closeSidebar();
    if (m_members > 0)
        closeMembers();
}

void DrawerController::animateSidebar(double to)
{
    // Must come before the comparison: a drawer told to open and then at once to close may still
    // stand at 0, and would otherwise go on opening.
    m_sidebarAnim->stop();
    if (m_sidebar == to)
        return;
    m_sidebarAnim->setStartValue(m_sidebar);
    m_sidebarAnim->setEndValue(to);
    m_sidebarAnim->start();
}

void DrawerController::animateMembers(double to)
{
    m_membersAnim->stop();
    if (m_members == to)
        return;
    // Starts from the current position, so turning round halfway does not jump.
    m_membersAnim->setStartValue(m_members);
    m_membersAnim->setEndValue(to);
    m_membersAnim->start();
}

} // namespace quenli::ui::dashboard
