#pragma once

#include <QList>

namespace korvalo {

// Keeps the drawing of a frame out of the way of the drive loop's next tick. Both run on the GUI
// thread, so a frame that is still drawing when the tick falls due would hold the tick up: a frame
// is drawn now only when it will be done before the tick, otherwise just after the tick.
class FramePacer {
public:
    static constexpr int kKeptCosts = 32;
    static constexpr double kMarginMs = 1.5;

    // How long the last frame took to draw.
    void addCost(double ms);
    // What a frame is expected to take at most: the longest of the recent frames plus a margin.
    double budgetMs() const;
    // Milliseconds to wait before drawing: 0 to draw now, else until just after the tick that
    // falls due in msUntilTick. A negative msUntilTick means no tick is coming.
    int delayBeforeDrawing(int msUntilTick) const;

private:
    QList<double> m_costs;
};

}  // namespace korvalo
