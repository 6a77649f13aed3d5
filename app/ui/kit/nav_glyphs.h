#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace quenli::ui::kit {

/// The line glyphs of navigation: the rail's buttons, menu entries and the
/// dialogs' small buttons and the settings screens, drawn so they look the same on every desktop.
enum class NavGlyph {
    Home,
    Plus,
    Login,
    Logout,
    Check,
    Bell,
    At,
    BellOff,
    Gear,
    PersonAdd,
    PersonRemove,
    Envelope,
    SpeechBubble,
    MoreVertical,
    DeleteForever,
    Copy,
    Search,
    Cross,
    Reply,
    Edit,
    Trash,
    AddReaction,
    Smiley,
    Pin,
    PinOutline,
    NewFolder,
    ArrowUp,
    ArrowDown,
    Lock,
    ChevronRight,
    ChevronDown,
    Info,
    Shield,
    People,
    Block,
    Extension,
    Image,
    HideImage,
    DragHandle,
    Warning,
    Person,
    ThumbUp,
    ThumbDown,
    CheckCircle,
    Robot,
    SwapArrows,
    Replay,
};

void paintNavGlyph(QPainter &p, NavGlyph glyph, const QRectF &box, const QColor &color);
/// The glyph as an icon of `side` pixels, for menus.
QIcon navGlyphIcon(NavGlyph glyph, const QColor &color, int side = 18);

} // namespace quenli::ui::kit
