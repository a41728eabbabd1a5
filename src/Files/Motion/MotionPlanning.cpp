#include "Files/Motion/MotionPlanning.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "Files/Motion/MotionMath.h"
#include "Files/Object/Commands.h"
#include "Files/Path/Path.h"
#include "Files/Variable/Instance.h"

namespace {

constexpr int32_t kSelectAll = -3;
constexpr float kPathPointSpeed = 100.0f;
// A potential path fails once more than this many steps in a row add no length.
constexpr int32_t kMaxStalledSteps = 100;
constexpr float kHalfTurn = 180.0f;
// A route is given up after this many steps: a huge length factor, or a tiny step over a long
// way, would otherwise keep the game in one call for good.
constexpr int32_t kMaxPlanSteps = 1 << 20;

PotentialSettings s_settings;

bool PlaceIsFree(CInstance* instance, float x, float y, int32_t selector, bool checkAll) {
    if (selector == kSelectAll)
        return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
    return !Command_PlaceMeeting(instance, selector, x, y);
}

// Squares in single precision, the root in double, the result single.
float DistanceTo(const CInstance* instance, float x, float y) {
    const float dx = x - instance->i_x;
    const float dy = y - instance->i_y;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// Degrees counter-clockwise with y down; straight up and down are exact, the same point is 0.
float DirectionTo(float x, float y, float tx, float ty) {
    if (tx == x) return ty > y ? 270.0f : (ty < y ? 90.0f : 0.0f);
    const float a = static_cast<float>(std::atan2(ty - y, tx - x)) * 180.0f / std::numbers::pi_v<float>;
    return a <= 0.0f ? -a : 360.0f - a;
}

float Normalised(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

// Moves one step in direction a when the turn is allowed and both the look-ahead point and the step
// point are free.
bool TryDirection(CInstance* instance, float a, float stepSize, int32_t selector, bool checkAll) {
    float turn = std::fabs(Normalised(a) - Normalised(instance->i_direction));
    if (turn > kHalfTurn) turn = 360.0f - turn;
    if (turn > s_settings.maxRotation) return false;
    const float c = motion::Cos(a);
    const float s = motion::Sin(a);
    const float reach = s_settings.lookAhead * stepSize;
    if (!PlaceIsFree(instance, instance->i_x + reach * c, instance->i_y - reach * s, selector, checkAll)) return false;
    const float x = instance->i_x + stepSize * c;
    const float y = instance->i_y - stepSize * s;
    if (!PlaceIsFree(instance, x, y, selector, checkAll)) return false;
    instance->SetDirection(a);
    instance->SetPosition(x, y);
    return true;
}

// The path loops end by comparing positions and lengths, which NaN never matches.
bool Finite(const CInstance* instance, float goalX, float goalY) {
    return std::isfinite(goalX) && std::isfinite(goalY) && std::isfinite(instance->i_x) && std::isfinite(instance->i_y);
}

// The points of a planned route with the length the path will have, summed as the path sums it:
// the path is filled once at the end, not recomputed after every step.
struct Route {
    std::vector<CPathPoint> points;
    float length = 0.0f;
    void Add(float x, float y) {
        if (!points.empty()) {
            const float dx = x - points.back().x;
            const float dy = y - points.back().y;
            length += static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        }
        points.push_back({x, y, kPathPointSpeed});
    }
};

// Runs the planner's steps into the path from where the instance stands, and puts the instance
// back where it was, facing as it did, whatever the outcome. The path holds the route either way.
template <typename Walk>
bool PlanPath(CInstance* instance, CPath* path, Walk walk) {
    const float x = instance->i_x, y = instance->i_y, direction = instance->i_direction;
    Route route;
    route.Add(x, y);
    const bool reached = walk(route);
    path->LoadRecord(kPathStraight, false, path->GetPrecision(), std::move(route.points));
    instance->SetPosition(x, y);
    instance->SetDirection(direction);
    return reached;
}

}  // namespace

bool Motion_LinearStep(CInstance* instance, float goalX, float goalY, float stepSize, int32_t selector,
                       bool checkAll) {
    if (instance == nullptr) return false;
    if (instance->i_x == goalX && instance->i_y == goalY) return true;
    const float d = DistanceTo(instance, goalX, goalY);
    const bool reaches = stepSize >= d;
    const float x = reaches ? goalX : instance->i_x + (goalX - instance->i_x) * stepSize / d;
    const float y = reaches ? goalY : instance->i_y + (goalY - instance->i_y) * stepSize / d;
    if (PlaceIsFree(instance, x, y, selector, checkAll)) {
        instance->SetDirection(DirectionTo(instance->i_x, instance->i_y, x, y));
        instance->SetPosition(x, y);
    }
    return reaches;
}

bool Motion_PotentialStep(CInstance* instance, float goalX, float goalY, float stepSize, int32_t selector,
                          bool checkAll) {
    if (instance == nullptr) return false;
    if (instance->i_x == goalX && instance->i_y == goalY) return true;
    if (stepSize >= DistanceTo(instance, goalX, goalY)) {
        if (PlaceIsFree(instance, goalX, goalY, selector, checkAll)) {
            instance->SetDirection(DirectionTo(instance->i_x, instance->i_y, goalX, goalY));
            instance->SetPosition(goalX, goalY);
        }
        return true;
    }
    const float goal = DirectionTo(instance->i_x, instance->i_y, goalX, goalY);
    for (int32_t k = 0; static_cast<float>(k) * s_settings.rotationStep < kHalfTurn; ++k) {
        const float turn = static_cast<float>(k) * s_settings.rotationStep;
        if (TryDirection(instance, goal - turn, stepSize, selector, checkAll)) return false;
        if (TryDirection(instance, goal + turn, stepSize, selector, checkAll)) return false;
    }
    if (s_settings.rotateOnSpot) instance->SetDirection(instance->i_direction + s_settings.maxRotation);
    return false;
}

bool Motion_LinearPath(CInstance* instance, int32_t pathIndex, float goalX, float goalY, float stepSize,
                       int32_t selector, bool checkAll) {
    CPath* path = Path_Get(pathIndex);
    if (instance == nullptr || path == nullptr || !(stepSize > 0.0f) || !Finite(instance, goalX, goalY)) return false;
    return PlanPath(instance, path, [&](Route& route) {
        for (int32_t step = 0; step < kMaxPlanSteps; ++step) {
            const float x = instance->i_x, y = instance->i_y;
            if (Motion_LinearStep(instance, goalX, goalY, stepSize, selector, checkAll)) {
                route.Add(goalX, goalY);
                return true;
            }
            if (instance->i_x == x && instance->i_y == y) return false;
            route.Add(instance->i_x, instance->i_y);
        }
        return false;
    });
}

bool Motion_PotentialPath(CInstance* instance, int32_t pathIndex, float goalX, float goalY, float stepSize,
                          float lengthFactor, int32_t selector, bool checkAll) {
    CPath* path = Path_Get(pathIndex);
    if (instance == nullptr || path == nullptr || !(stepSize > 0.0f) || !(lengthFactor >= 1.0f) ||
        !Finite(instance, goalX, goalY))
        return false;
    const float limit = DistanceTo(instance, goalX, goalY) * lengthFactor;
    return PlanPath(instance, path, [&](Route& route) {
        float lastLength = route.length;
        int32_t stalled = 0;
        for (int32_t step = 0; step < kMaxPlanSteps; ++step) {
            if (Motion_PotentialStep(instance, goalX, goalY, stepSize, selector, checkAll)) {
                route.Add(goalX, goalY);
                return true;
            }
            route.Add(instance->i_x, instance->i_y);
            if (route.length > limit) return false;
            stalled = route.length == lastLength ? stalled + 1 : 0;
            if (stalled > kMaxStalledSteps) return false;
            lastLength = route.length;
        }
        return false;
    });
}

void Motion_SetPotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool rotateOnSpot) {
    // NaN is raised too: a rotation step of NaN would never end the search for a direction.
    auto atLeastOne = [](float v) { return v >= 1.0f ? v : 1.0f; };
    s_settings.maxRotation = atLeastOne(maxRotation);
    s_settings.rotationStep = atLeastOne(rotationStep);
    s_settings.lookAhead = atLeastOne(lookAhead);
    s_settings.rotateOnSpot = rotateOnSpot;
}

const PotentialSettings& Motion_GetPotentialSettings() { return s_settings; }
