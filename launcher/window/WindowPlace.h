#pragma once

#include <QRect>
#include <vector>

// Where the window goes from the values stored in its settings file, window-free. The values may
// be anything a file can hold, so all of it is reckoned in 64 bits.
namespace windowplace {

// The inside of the window: width between minimumWidth and the widest screen's width, and where
// that would lie wholly off every screen, back at the primary screen's top left (+1, +1), as the
// first start puts it. Partly off a screen stays: the user may have put it there. areas are the
// screens' available areas, primary the primary screen's.
QRect place(long long left, long long top, long long width, int height, int minimumWidth,
            const std::vector<QRect>& areas, const QRect& primary);

} // namespace windowplace
