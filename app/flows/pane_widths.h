#pragma once

namespace quenli::flows {

/// The wide layout's resizable panes, in logical pixels.
inline constexpr double kSidebarMinWidth = 180;
inline constexpr double kSidebarMaxWidth = 480;
inline constexpr double kSidebarDefaultWidth = 270;
inline constexpr double kMembersMinWidth = 140;
/// The member panel's minimum when an extension offers a panel beside the members.
inline constexpr double kMembersMinWidthWithPanels = 240;
inline constexpr double kMembersMaxWidth = 400;
inline constexpr double kMembersDefaultWidth = 200;
inline constexpr double kMembersDefaultWidthWithPanels = 280;

double clampSidebarWidth(double width);
double membersMinWidth(bool hasPanels);
double clampMembersWidth(double width, bool hasPanels);
/// The handle sits right of the sidebar: a drag to the right widens it.
double sidebarWidthAfterDrag(double width, double delta);
/// The handle sits left of the member panel: a drag to the right narrows it.
double membersWidthAfterDrag(double width, double delta, bool hasPanels);

} // namespace quenli::flows
