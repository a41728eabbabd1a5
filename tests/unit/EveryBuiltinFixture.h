// Every built-in family registered in turn over a running room (MotionWorldTest), for the tests
// that call every built-in; what the calls made is freed while the tables it stands on are there.
#pragma once
#include "Files/Background/Background.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Particle/Particle.h"
#include "Files/Runner/Services.h"
#include "MotionWorldFixture.h"

// Pairs a family's label with the function that registers it. The table below lists these pairs
// for a test to walk, and the fixture after it only cleans up: it has no SetUp of its own and
// calls no init, so registering the families is left to the test.
struct BuiltinFamilyInit {
    const char* name;
    void (*init)();
};
// The array takes its length from its entries, so a new family needs only a line here. Labels are
// free text: "platform" goes with InitZarvoFunctions.
inline constexpr BuiltinFamilyInit kBuiltinFamilyInits[] = {
    {"game", InitGameFunctions},       {"math", InitMathFunctions},         {"graphic", InitGraphicFunctions},
    {"action", InitActionFunctions},   {"file", InitFileFunctions},         {"resource", InitResourceFunctions},
    {"interaction", InitInteractionFunctions}, {"3d", Init3DFunctions},     {"particle", InitParticleFunctions},
    {"misc", InitMiscFunctions},       {"ds", InitDsFunctions},             {"sound", InitSoundFunctions},
    {"physics", InitPhysicsFunctions}, {"gamepad", InitGamepadFunctions},   {"buffer", InitBufferFunctions},
    {"vertex buffer", InitVertexBufferFunctions}, {"network", InitNetworkFunctions},
    {"shader", InitShaderFunctions},   {"vertex format", InitVertexFormatFunctions},
    {"steam", InitSteamFunctions},     {"push", InitPushFunctions},         {"platform", InitZarvoFunctions},
    {"layer", InitLayerFunctions},     {"camera", InitCameraFunctions},
};

class EveryBuiltinTest : public MotionWorldTest {
protected:
    // These calls take no object, so they work on state that outlives the fixture, and leftovers
    // would reach the next test in the process. The base teardown must stay last, since it ends
    // the room they still rely on. GoogleTest also runs this after a failed ASSERT.
    void TearDown() override {
        File_CloseAll();
        Buffer_FreeTable();
        Particle_FreeAll();
        GR_3D_ModelFreeAll();
        VertexBuffer_FreeAll();
        Camera_FreeAll();
        Background_FreeAll();
        GR_Surface_FreeAll();
        MotionWorldTest::TearDown();
    }
};
