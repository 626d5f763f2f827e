// The arithmetic of the column box's balloon: which icon shows and the
// packed point its stem points at.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tessaline {

// The title icon: 0 none, 1 information, 2 warning, 3 error; any other value
// is taken as none.
constexpr std::int32_t ClampBalloonIcon(std::int32_t icon) { return icon < 0 || icon > 3 ? 0 : icon; }

// The point of the anchor rectangle (screen coordinates) the balloon points
// at, its left edge moved `horizontalOffset` pixels to the left and its top
// edge `verticalOffset` pixels up:
//   L' = L - h, T' = T - v, x = L' + (R - L') / 2, y = T' + (B - T') / 2
// with division truncating towards zero. The sums wrap at 32 bits as the
// 32-bit machine's integers do, whatever the offsets (never undefined). The
// result keeps the low 16 bits of each: x in the low half, y in the high half.
constexpr std::uint32_t BalloonPoint(TRect anchor, std::int32_t horizontalOffset, std::int32_t verticalOffset) {
  auto wrap = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
  auto sub = [&](std::int32_t a, std::int32_t b) {
    return wrap(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  };
  auto add = [&](std::int32_t a, std::int32_t b) {
    return wrap(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  };
  const std::int32_t left = sub(anchor.left, horizontalOffset);
  const std::int32_t top = sub(anchor.top, verticalOffset);
  const std::int32_t x = add(left, sub(anchor.right, left) / 2);
  const std::int32_t y = add(top, sub(anchor.bottom, top) / 2);
  return (static_cast<std::uint32_t>(x) & 0xFFFFu) | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16);
}

}  // namespace tessaline
