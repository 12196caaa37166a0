#pragma once

#include <chrono>

namespace korvalo {

// A token bucket: up to `burst` at once, then one more every `refill`.
class RateLimit {
public:
    RateLimit(int burst, std::chrono::nanoseconds refill, std::chrono::nanoseconds now)
        : m_burst(burst), m_refill(refill), m_tokens(burst), m_since(now)
    {
    }

    // Takes one; false when none is left.
    bool take(std::chrono::nanoseconds now)
    {
        if (m_refill.count() > 0 && now > m_since) {
            const auto gained = (now - m_since) / m_refill;
            if (m_tokens + gained >= m_burst) {
                m_tokens = m_burst;
                m_since = now;
            } else {
                m_tokens += static_cast<int>(gained);
                m_since += gained * m_refill;
            }
        }
        if (m_tokens == 0)
            return false;
        --m_tokens;
        return true;
    }

private:
    int m_burst;
    std::chrono::nanoseconds m_refill;
    int m_tokens;
    std::chrono::nanoseconds m_since;
};

}  // namespace korvalo
