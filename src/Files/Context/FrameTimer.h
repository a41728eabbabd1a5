// The frame timer: the game speed of games of the newer format. With a target rate it advances in
// fixed steps of one period per tick, whatever real time did; without one it follows the clock.
#pragma once
#include <cstdint>

class FrameTimer {
public:
    // Sets the target rate (0 or less: none) and restarts the timer.
    void SetFPS(double fps);
    // Restarts the timer with the current target.
    void Reset() { SetFPS(m_targetFps); }
    // Advances the timer by one frame.
    void Tick();
    // The target when one is set; else the rate of the last frame period; else 30.
    double GetFPS() const;

    bool HasTarget() const { return m_targetFps > 0.0; }
    double TargetFPS() const { return m_targetFps; }
    uint64_t Total() const { return m_total; }
    int64_t LastPeriod() const { return m_lastPeriod; }
    void SetPaused(bool paused) { m_paused = paused; }

private:
    uint64_t m_total = 0;       // microseconds accumulated while not paused
    uint64_t m_lastStamp = 0;   // microseconds of the previous tick
    bool m_paused = false;
    double m_targetFps = 0.0;
    int64_t m_lastPeriod = 0;   // microseconds between the two latest ticks
};

// The game's own timer: the header's game speed, game_set_speed and the frame pacing use it.
extern FrameTimer g_GameFrameTimer;
