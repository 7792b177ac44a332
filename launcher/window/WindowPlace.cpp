/*
 * Settles the width first, since the overlap test that decides whether the position is kept
 * depends on it.
 */
#include "window/WindowPlace.h"

#include <algorithm>

namespace windowplace {

namespace {

// Touching edges do not count: left -800 with width 800 ends at 0, off a screen starting there.
bool overlaps(long long left, long long top, long long width, long long height, const QRect& area)
{
    return left < area.x() + static_cast<long long>(area.width()) && area.x() < left + width &&
           top < area.y() + static_cast<long long>(area.height()) && area.y() < top + height;
}

} // namespace

QRect place(long long left, long long top, long long width, int height, int minimumWidth,
            const std::vector<QRect>& areas, const QRect& primary)
{
    long long widest = primary.width();
    for (const QRect& area : areas)
        widest = std::max<long long>(widest, area.width());
    // std::clamp needs low <= high, so when even the widest screen is narrower than the minimum,
    // the minimum wins.
    const long long low = std::max(minimumWidth, 1);
    if (widest >= low)
        width = std::clamp(width, low, widest);
    else
        width = low;

    bool seen = false;
    for (const QRect& area : areas)
        seen = seen || overlaps(left, top, width, height, area);
    if (!seen && !primary.isEmpty()) {
        left = primary.x() + 1;
        top = primary.y() + 1;
    }
    // Now on a screen, or without one at all: then only within what a window can be given.
    constexpr long long limit = 1 << 24;
    // Clamped before the narrowing to int: with no screens, a left of 5000000000 becomes 16777216.
    return QRect(int(std::clamp(left, -limit, limit)), int(std::clamp(top, -limit, limit)),
                 int(width), height);
}

} // namespace windowplace
