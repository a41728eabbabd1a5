// The physics benchmark: 2,000 dynamic boxes of one object (with empty collision events for its
// own kind and the ground; the library's default damping and restitution) piling on a static ground, 300 frames of CPhysicsWorld::Update (step,
// sync, contact stack, dispatch of the collision events), beside plain Box2D stepping the same
// bodies with a listener that only counts post-solves. Then 5,000 water particles settling in a
// walled box for 300 steps, beside plain Box2D stepping 5,000 circle bodies of the particles'
// radius in the same box.
//
//   physics [--frames N]
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Room/Room.h"
#include "Files/Runner/RunState.h"
#include "Files/Variable/BuiltinVariables.h"
#include "BenchSupport.h"

namespace {

constexpr int kBoxes = 2000;
constexpr int kColumns = 50;
constexpr int kBox = 16;       // pixels
constexpr int kSpacing = 20;   // pixels between box corners: they start apart and fall together
constexpr float kScale = 0.1f;  // metres per pixel
constexpr int kRate = 60;
constexpr int kGroundY = (kBoxes / kColumns) * kSpacing + 40;
constexpr int kGroundWidth = kColumns * kSpacing;

std::string PackageText() {
    std::string text = R"(
GEN8
    name "PhysicsBench"
    rooms r0
end
OPTN
end
STRG
end
VARI
end
FUNC
end
CODE
end
SCPT
end
SPRT
    sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1
end
OBJT
    object oBox sprite 0 physics on shape 1 density 1 restitution 0 linear-damping 0 angular-damping 0 point 0 0 point 16 0 point 16 16 point 0 16
        event collision oBox
            exit.i
        end
        event collision oGround
            exit.i
        end
    end
    object oGround sprite 0 physics on shape 1 density 0 restitution 0 point 0 0 point )" +
                       std::to_string(kGroundWidth) + " 0 point " + std::to_string(kGroundWidth) + " 32 point 0 32\n" +
                       R"(    end
end
ROOM
    room r0 size 1200 1200 speed 60 physics on gravity 0 10 pixels-to-metres 0.1
)";
    for (int n = 0; n < kBoxes; ++n)
        text += "        instance " + std::to_string(n % kColumns * kSpacing) + " " +
                std::to_string(n / kColumns * kSpacing) + " oBox\n";
    text += "        instance 0 " + std::to_string(kGroundY) + " oGround\n";
    return text + "    end\nend\n";
}

template <typename Work>
double MillisecondsPerFrame(int frames, Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) work();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / frames;
}

struct CountingListener : b2ContactListener {
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++postSolves; }
    long postSolves = 0;
};

// The same bodies in a library world of its own: polygons in metres at the instances' places.
double PlainLibrary(int frames, long* postSolves, long* contacts) {
    b2World world({0.0f, 10.0f});
    world.SetAutoClearForces(false);
    CountingListener listener;
    world.SetContactListener(&listener);
    const auto box = [&](float x, float y, float w, float h, b2BodyType type) {
        b2BodyDef d;
        d.type = type;
        d.position = {x * kScale, y * kScale};
        b2Body* body = world.CreateBody(&d);
        b2PolygonShape shape;
        const b2Vec2 corners[4] = {{0, 0}, {w * kScale, 0}, {w * kScale, h * kScale}, {0, h * kScale}};
        shape.Set(corners, 4);
        body->CreateFixture(&shape, type == b2_dynamicBody ? 1.0f : 0.0f);
    };
    for (int n = 0; n < kBoxes; ++n)
        box(static_cast<float>(n % kColumns * kSpacing), static_cast<float>(n / kColumns * kSpacing), kBox, kBox,
            b2_dynamicBody);
    box(0, kGroundY, kGroundWidth, 32, b2_staticBody);
    const double ms = MillisecondsPerFrame(frames, [&] {
        world.Step(1.0f / kRate, 10, 10);
        world.ClearForces();
        *contacts += world.GetContactCount();
    });
    *postSolves = listener.postSolves;
    return ms;
}

constexpr int kParticles = 5000;
constexpr float kParticleRadius = 0.15f;  // metres
constexpr float kTankWidth = 24.0f;       // inside the walls, metres
constexpr float kTankHeight = 40.0f;

// The floor at y = 0 and the two walls, in a body of the world's own.
void Tank(b2World& world) {
    b2BodyDef d;
    b2Body* tank = world.CreateBody(&d);
    const auto wall = [tank](float cx, float cy, float hw, float hh) {
        b2PolygonShape shape;
        shape.SetAsBox(hw, hh, {cx, cy}, 0.0f);
        tank->CreateFixture(&shape, 0.0f);
    };
    wall(0.0f, 1.0f, kTankWidth / 2 + 2.0f, 1.0f);
    wall(-kTankWidth / 2 - 1.0f, -kTankHeight / 2, 1.0f, kTankHeight / 2);
    wall(kTankWidth / 2 + 1.0f, -kTankHeight / 2, 1.0f, kTankHeight / 2);
}

// The particles as a box group above the floor, at one metre a room unit; the count at the end.
double WaterParticles(int steps, int* count, float* deepest) {
    CPhysicsWorld world(1.0f, kRate);
    Tank(world.Library());
    world.SetParticleRadius(kParticleRadius);
    world.SetParticleMaxCount(kParticles);
    const float half = 0.5f * 0.75f * 2.0f * kParticleRadius * 72.0f;
    world.BeginParticleGroup(0, 0, 0.0f, -half - 0.5f, 0, 0, 0, 0, 0xFF0000, 1, 1, 0);
    world.SetParticleGroupBox(half, half);
    world.EndParticleGroup();
    const double ms = MillisecondsPerFrame(steps, [&] { world.Update(kRate, false); });
    *count = world.ParticleCount();
    *deepest = -1e9f;
    for (const b2Vec2& p : world.Particles().positions) *deepest = std::max(*deepest, p.y);
    return ms;
}

// The same number of circles of the particles' radius, a diameter apart, in the same tank.
double CircleBodies(int steps) {
    b2World world({0.0f, 10.0f});
    Tank(world);
    b2CircleShape circle;
    circle.m_radius = kParticleRadius;
    const int columns = static_cast<int>(kTankWidth / (2.2f * kParticleRadius)) - 2;
    for (int n = 0; n < kParticles; ++n) {
        b2BodyDef d;
        d.type = b2_dynamicBody;
        d.position = {-kTankWidth / 2 + 2.2f * kParticleRadius * static_cast<float>(n % columns + 1),
                      -2.2f * kParticleRadius * static_cast<float>(n / columns + 1)};
        world.CreateBody(&d)->CreateFixture(&circle, 1.0f);
    }
    return MillisecondsPerFrame(steps, [&] { world.Step(1.0f / kRate, 10, 10); });
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
    const int cpu = Bench_PinToOneCore();

    std::vector<uint8_t> bytes;
    Variable_BuiltIn_Init();
    if (!Bench_LoadWorld(bytes, PackageText())) {
        std::fprintf(stderr, "the benchmark package did not load\n");
        return 1;
    }
    Run_StartGame();
    CPhysicsWorld* world = Physics_RoomWorld(Run_CurrentRoom);
    if (world == nullptr || world->BodyCount() != kBoxes + 1) {
        std::fprintf(stderr, "the room did not start with %d bodies\n", kBoxes + 1);
        return 1;
    }
    long contacts = 0;
    const double ours = MillisecondsPerFrame(frames, [&] {
        world->Update(kRate, false);
        contacts += world->Library().GetContactCount();
    });
    const CInstance* first = Run_CurrentRoom->active.first;
    const float restingY = first != nullptr ? first->i_y : 0.0f;
    Run_FreeRunningRooms();

    long postSolves = 0, plainContacts = 0;
    const double plain = PlainLibrary(frames, &postSolves, &plainContacts);

    std::printf("physics: %d boxes piling on a static ground, %d frames (CPU %d)\n", kBoxes, frames, cpu);
    std::printf("  CPhysicsWorld::Update      %8.3f ms/frame  (%.0f contacts a frame; an instance ends at y %.1f)\n",
                ours, static_cast<double>(contacts) / frames, restingY);
    std::printf("  plain Box2D step           %8.3f ms/frame  (%.0f contacts, %.0f post-solves a frame)\n", plain,
                static_cast<double>(plainContacts) / frames, static_cast<double>(postSolves) / frames);
    std::printf("  ratio                      %8.2f  (at most 1.5)\n", ours / plain);

    int count = 0;
    float deepest = 0.0f;
    const double water = WaterParticles(frames, &count, &deepest);
    const double circles = CircleBodies(frames);
    std::printf("particles: %d water particles of radius %.2f m settling in a walled box, %d steps\n", count,
                kParticleRadius, frames);
    std::printf("  particle system step       %8.3f ms/step  (the deepest at y %.2f m, the floor at 0)\n", water,
                deepest);
    std::printf("  plain Box2D, %d circles  %8.3f ms/step\n", kParticles, circles);
    std::printf("  ratio                      %8.2f  (at most 0.5)\n", water / circles);
    return 0;
}
