#pragma once

namespace quenli::ui::dashboard {

/// Windows up to this width (logical pixels) get the narrow layout.
inline constexpr double kNarrowMaxWidth = 768;
inline constexpr double kSidebarMinWidth = 180;
inline constexpr double kSidebarMaxWidth = 480;
inline constexpr double kMembersMinWidth = 140;
/// The member panel's minimum when an extension offers a panel beside the members.
inline constexpr double kMembersMinWidthWithPanels = 240;
inline constexpr double kMembersMaxWidth = 400;
inline constexpr double kDrawerMinWidth = 304;
inline constexpr double kDrawerMaxWidth = 400;
/// The member drawer of the narrow layout, and the server panel in it.
inline constexpr double kMemberDrawerWidth = 240;
inline constexpr int kHeaderHeight = 48;

bool isWideLayout(double windowWidth);
/// The sidebar drawer of the narrow layout: 85 % of the window, within 304..400.
double drawerWidthFor(double windowWidth);

double clampSidebarWidth(double width);
double membersMinWidth(bool hasPanels);
double clampMembersWidth(double width, bool hasPanels);
/// The handle sits right of the sidebar: a drag to the right widens it.
double sidebarWidthAfterDrag(double width, double delta);
/// The handle sits left of the member panel: a drag to the right narrows it.
double membersWidthAfterDrag(double width, double delta, bool hasPanels);

} // namespace quenli::ui::dashboard
