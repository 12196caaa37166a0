/*
 * Takes the longest recent drawing time, plus a margin, as the next frame's cost, and puts off a
 * frame that might not finish before the tick.
 */
#include "track/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace korvalo {

void FramePacer::addCost(double ms)
{
    m_costs.append(ms);
    if (m_costs.size() > kKeptCosts)
        m_costs.removeFirst();
}

double FramePacer::budgetMs() const
{
    const double longest = m_costs.isEmpty() ? 0.0 : *std::max_element(m_costs.begin(), m_costs.end());
    return longest + kMarginMs;
}

int FramePacer::delayBeforeDrawing(int msUntilTick) const
{
    // With a budget of 7.5 ms, a tick in 8 ms lets the frame draw now; one in 5 ms delays it by 6.
    if (msUntilTick < 0 || msUntilTick >= budgetMs())
        return 0;
    return msUntilTick + 1;
}

}  // namespace korvalo
