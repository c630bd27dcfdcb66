#pragma once

#include "DynamicColor.h"

#include <QString>

#include <array>
#include <optional>

// The application's appearance-dependent colours: the one table every view draws from. The
// window's style adds its look-dependent colours here as further entries.
namespace Colors {

inline constexpr DynamicColor accentColor = hexColorProvider(0xA9C9F0, 0x0D3B66);
inline constexpr DynamicColor primaryTextColor = hexColorProvider(0xE6EEF8, 0x0D1B2A);
inline constexpr DynamicColor secondaryTextColor = hexColorProvider(0xA3B3C6, 0x5B6B7C);
inline constexpr DynamicColor selectionColor = hexColorProvider(0x2E4D73, 0xDCE8F6);
inline constexpr DynamicColor sidebarSelectionColor = hexColorProvider(0x2E4D73, 0xC9DCF2);
inline constexpr DynamicColor fieldFillColor = hexColorProvider(0x172435, 0xE6EEF7);
inline constexpr DynamicColor baseSurfaceColor = hexColorProvider(0x0B131D, 0xF6F8FB);
inline constexpr DynamicColor htmlSurfaceColor = hexColorProvider(0xF6F8FB, 0xF6F8FB);
inline constexpr DynamicColor textSurfaceColor = hexColorProvider(0x0F1A27, 0xF6F8FB);
inline constexpr DynamicColor cardSurfaceColor = hexColorProvider(0x172435, 0xFFFFFF);
inline constexpr DynamicColor sidebarSurfaceColor = hexColorProvider(0x131F2D, 0xE4EBF4);
inline constexpr DynamicColor listSurfaceColor = hexColorProvider(0x0B131D, 0xEEF3F9);
inline constexpr DynamicColor onAccentColor = hexColorProvider(0x0B131D, 0xFFFFFF);
inline constexpr DynamicColor snoozeMarkColor = hexColorProvider(0xFFB65C, 0xE07A1E);
inline constexpr DynamicColor composeFillColor = hexColorProvider(0xFFB65C, 0x0D3B66);
inline constexpr DynamicColor onComposeFillColor = hexColorProvider(0x1A1300, 0xFFFFFF);
// Swipe buttons of the conversation rows: their tints, the destructive red, and the text on them.
inline constexpr DynamicColor swipeGreenColor = hexColorProvider(0x3DBE72, 0x2A8F52);
inline constexpr DynamicColor swipeBlueColor = hexColorProvider(0x5A9BF0, 0x2F6FD6);
inline constexpr DynamicColor swipeOrangeColor = hexColorProvider(0xFFA24C, 0xE07A1E);
inline constexpr DynamicColor swipeIndigoColor = hexColorProvider(0x8B85F5, 0x5750D0);
inline constexpr DynamicColor destructiveColor = hexColorProvider(0xF06A6A, 0xD13F3F);
inline constexpr DynamicColor onSwipeColor = hexColorProvider(0xFFFFFF, 0xFFFFFF);

// The translucent fills and lines of the glass look (see Palette.h for how the window names them).
inline constexpr DynamicColor glassFieldFillColor = hexColorProvider(0xFFFFFF, 0.07, 0xFFFFFF, 0.55);
inline constexpr DynamicColor glassSelectionColor = hexColorProvider(0xFFFFFF, 0.12, 0xFFFFFF, 0.55);
inline constexpr DynamicColor groupFillColor = hexColorProvider(0xFFFFFF, 0.08, 0xFFFFFF, 0.62);
inline constexpr DynamicColor hairlineColor = hexColorProvider(0xFFFFFF, 0.16, 0xFFFFFF, 0.90);
inline constexpr DynamicColor dividerColor = hexColorProvider(0xFFFFFF, 0.08, 0x0D1B2A, 0.08);
inline constexpr DynamicColor glassCardColor = hexColorProvider(0x172435, 0.86, 0xFFFFFF, 0.86);

// Background and foreground of an initial avatar.
struct AvatarColors
{
    DynamicColor background;
    DynamicColor foreground;
};

inline constexpr std::array<AvatarColors, 5> avatarPalette{{
    {hexColorProvider(0x2E4D73, 0xDCE8F6), hexColorProvider(0xDCE8F6, 0x0D3B66)},
    {hexColorProvider(0x5A3A14, 0xFDE7D2), hexColorProvider(0xFFD9A8, 0x9E4F0C)},
    {hexColorProvider(0x1F4A2A, 0xDDF0E2), hexColorProvider(0xC8ECD0, 0x1F5A2E)},
    {hexColorProvider(0x4A2A5A, 0xF0E2F5), hexColorProvider(0xEBD3F2, 0x5A2A6B)},
    {hexColorProvider(0x303A48, 0xE4E8EE), hexColorProvider(0xD6DEE8, 0x3E4C5C)},
}};

// The palette index of a key (FNV-1a of its lower-cased UTF-8 bytes, modulo 5), so one sender
// always gets the same colours whatever the case of the address.
int avatarColorIndex(const QString &key);
const AvatarColors &avatarColors(const QString &key);

// The avatar's key: the address when there is one (even an empty one), else the name.
inline QString avatarKey(const QString &name, const std::optional<QString> &address)
{
    return address ? *address : name;
}

// The same colour in both appearances, as the account colours use it.
constexpr DynamicColor fixed(quint32 rgb)
{
    return hexColorProvider(rgb, rgb);
}

} // namespace Colors

// "#RRGGBB" (exactly 7 characters, hexadecimal) to an opaque colour; anything else gives none and
// the caller picks its own colour.
std::optional<QColor> colorFromHex(const std::optional<QString> &text);
