#include "Files/Context/FrameTimer.h"

#include <cmath>

#include "Files/Context/Clock.h"

FrameTimer g_GameFrameTimer;

namespace {
constexpr double kMicrosPerSecond = 1000000.0;
constexpr double kRateWithoutPeriod = 30.0;
constexpr double kLongestPeriod = 4611686018427387904.0;  // 2^62 microseconds
}  // namespace

void FrameTimer::SetFPS(double fps) {
    m_total = 0;
    m_targetFps = fps;
    m_lastStamp = fps > 0.0 ? static_cast<uint64_t>(Timer_Now()) : 0;
    m_lastPeriod = 0;
    m_paused = false;
}

void FrameTimer::Tick() {
    uint64_t now;
    if (HasTarget()) {
        // A rate too high for a whole microsecond per frame steps by nothing, and one so low that
        // its period does not fit steps by the longest period that does.
        const double period = std::trunc(kMicrosPerSecond / m_targetFps);
        now = m_lastStamp + (period < 1.0 ? 0 : period < kLongestPeriod ? static_cast<uint64_t>(period) : static_cast<uint64_t>(kLongestPeriod));
    } else {
        now = static_cast<uint64_t>(Timer_Now());
    }
    m_lastPeriod = static_cast<int64_t>(now - m_lastStamp);
    if (!m_paused) m_total += now - m_lastStamp;
    m_lastStamp = now;
}

double FrameTimer::GetFPS() const {
    if (HasTarget()) return m_targetFps;
    if (m_lastPeriod > 0) return kMicrosPerSecond / static_cast<double>(m_lastPeriod);
    return kRateWithoutPeriod;
}
