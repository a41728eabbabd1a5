#include "Files/Runner/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Background/Background.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Code/Code.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Debug/ProfilerReport.h"
#include "Files/Services/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Font/Font.h"
#include "Files/Font/Text.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Splash.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/GuiView.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Shader.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/VertexFormat.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Networking/HTTP.h"
#include "Files/Networking/Network.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Particle/Particle.h"
#include "Files/Path/Path.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsVariables.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Function/Function_Zarvo.h"
#include "Files/Run/HighScore.h"
#include "Files/Support/DsGrid.h"
#include "Files/Run/PlatformServices.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Runner/Services.h"
#include "Files/Steam/Steam.h"
#include "Files/Store/Store.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/EntryPoint.h"
#include "Files/Runner/Exit.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Timing.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/Sound.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/CrtRandom.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/RValueTextHook.h"
#include "Files/Variable/Variables.h"
#include "Files/Variable/VariableAccess.h"
#include "Image/ImageDecode.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"
#include "Platform/Crc32.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "SDL/Dialog.h"
#include "SDL/Window.h"

namespace {

int s_exitCode = kExitNormal;

// The built-in families in registration order: the text logged before each row, then its calls.
struct BuiltinFamily {
    const char* text;
    void (*calls[4])();
};
const BuiltinFamily kBuiltinFamilies[] = {
    {"HighScore..", {HighScore_LoadDefault}},
    {"Game..", {InitGameFunctions}},
    {"Math..", {InitMathFunctions}},
    {"Graphic..", {InitGraphicFunctions}},
    {"Action..", {InitActionFunctions}},
    {"File..", {InitFileFunctions}},
    {"Resource..", {InitResourceFunctions}},
    {"Interaction..", {InitInteractionFunctions}},
    {"3D..", {Init3DFunctions}},
    {"Particle..", {InitParticleFunctions}},
    {"Misc..", {InitMiscFunctions}},
    {"DS..", {InitDsFunctions}},
    {"Sound..", {InitSoundFunctions}},
    {"Physics..", {InitPhysicsFunctions}},
    {"Gamepad..", {InitGamepadFunctions}},
    {"Buffers..", {InitBufferFunctions, InitVertexBufferFunctions}},
    {"Networking..", {InitNetworkFunctions}},
    {"Shaders..", {InitShaderFunctions, InitVertexFormatFunctions, InitSteamFunctions, InitPushFunctions}},
    {"Zarvo..", {InitZarvoFunctions, InitWin8Functions, InitLayerFunctions}},
};

// The preparation steps after loading: the line logged first, the step, its message on failure.
struct PrepareStep {
    const char* line;
    bool (*run)();
    const char* failure;
};
// The device and the audio system, the legacy sounds, then the audio system's group-0 data.
bool PrepareSounds() {
    SoundHardware_Init();
    Sound_PrepareAll();
    Audio_PrepareSounds();
    return true;
}
const PrepareStep kPrepareSteps[] = {
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
    {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_Prepare, nullptr},
    {"Sound_Prepare() \n", PrepareSounds, "Failed to prepare the sounds."},
};

// Display-mode option codes to values; -1 leaves the value as it is.
int32_t ColourDepthForCode(int32_t code) { return code == 1 ? 16 : code == 2 ? 32 : -1; }
void ResolutionForCode(int32_t code, int32_t& width, int32_t& height) {
    static const int32_t sizes[][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    if (code >= 1 && code <= 6) {
        width = sizes[code - 1][0];
        height = sizes[code - 1][1];
    } else {
        width = height = -1;
    }
}
int32_t FrequencyForCode(int32_t code) {
    static const int32_t rates[] = {60, 70, 85, 100, 120};
    return code >= 1 && code <= 5 ? rates[code - 1] : -1;
}

void StartDebugServer() {
    if (g_GameHeader.debuggerDisabled != 0) {
        // A server an earlier pass started, to which no debugger has come, is that pass's: a game
        // whose header switches the debugger off does not wait for one, as in a pass of its own.
        if (Debug_AwaitsFirstResume()) Debug_StopServer();
        return;
    }
    if (!g_CommandLine.debugMode) g_Options.newDebugger = true;
    if (g_CommandLine.debugMode && !g_Options.newDebugger) return;
    if (Debug_ServerRunning()) {
        Debug_RemakePingSocket();  // a later pass: the server runs on, its ping went with the socket table
        return;
    }
    OutputConsole->Output("Start debug server\n");
    RunnerConsole->Output("Creating Debugger server port:%d\n", g_GameHeader.debuggerPort);
    if (!Debug_StartServer(g_GameHeader.debuggerPort)) {
        OutputConsole->Output("Failed to create debug server\n");
        return;
    }
    Platform_SetPowerSave(false);  // a game held by its debugger keeps the machine awake
}

}  // namespace

void Runner_InstallHooks() {
    Console_Install();
    Debug_SetRunnerHooks({Run_EnterFirstRoom});
    Error_InstallHooks();
    Error_SetExitHooks({[](int code) { Runner_Exit(code); }, Runner_FatalErrorToStderr});
    MainWindow_InstallEvents();
    Dialog_SetHeadlessQuery([] { return g_CommandLine.headless; });
    RValue_SetObjectNumberHook(JS_ObjectToNumber);
    RValue_SetObjectTextHook(JS_ObjectText);
    RValue_SetObjectTargetHook(Variable_InstanceValueTarget);
    File_SetMessagePump(Win32_ProcessMessages);
    Timer_SetMessagePump(Win32_ProcessMessages);
    GUI_InstallSurfaceHooks();
    GR_SetSceneHooks({DebugOverlay_Init, DebugOverlay_BeginFrame, DebugOverlay_Draw, DebugOverlay_LogFpsStats});
    DebugOverlay_RegisterPanel(kOverlayAudio, AudioDebugOverlay);
    DebugOverlay_RegisterPanel(kOverlaySyncGroup, Audio_DrawSyncGroupDebug);
    Runner_HandOverVariableRuns();
    Physics_InstallWorldHooks();
    Network_SetEventRunner([](bool gated) { Event_PerformListed(kEventOther, kAsyncNetworking, gated); });
    Zarvo_SetCheckedModeHook(Runner_SetCheckedMode);
}

void Runner_HandOverVariableRuns() {
    Variable_BuiltIn_SetRuns({Physics_VariableRows(), Date_VariableRows(), Graphics_VariableRows()});
}

void Runner_SetCheckedMode(bool checked) {
    DsCheckedAccess = checked;
    DsGrid_SetCheckedAccessors(checked);
    VertexBuffer_SelectWriters(checked);
}

int Runner_ExitCode() { return s_exitCode; }
void Runner_SetExitCode(int code) { s_exitCode = code; }

bool Runner_PreInit() {
    BuiltinImages_Register();
    Timer_Init();
    Crc32_BuildTable();
    std::memset(g_CurrentInputState, 0, sizeof g_CurrentInputState);
    File_InitTempDirectory();
    GR_InitCircleTable();
    Code_Constant_Init();
    Window_ClearViewPorts();
    Particle_Init();
    Run_InitState();
    Variable_BuiltIn_Init();
    Path_ResetTable();
    HighScore_Clear();
    Run_ClearDeferredLists();
    InitCameraFunctions();
    Win32_ProcessMessages();
    return true;
}

void Runner_RegisterBuiltins() {
    // The constants were registered before this package's header was read (on a later pass of the
    // restart loop, under the previous game's header): the older platform's constant exists only
    // in older-format games, so the table is made again now that the format is known.
    Code_Constant_Init();
    for (const BuiltinFamily& family : kBuiltinFamilies) {
        DebugConsole->Output("%s", family.text);
        for (auto call : family.calls)
            if (call) call();
    }
    // Release mode lasts for the process: a table registered afresh for the next game binds the
    // switched handlers the way the flag already stands.
    Runner_SetCheckedMode(DsCheckedAccess);
    DebugConsole->Output("Fini\n");
}

bool Game_InitGraphics() {
    if (g_Options.changeDisplayMode) {
        int32_t width, height;
        ResolutionForCode(g_Options.resolution, width, height);
        GR_Display_SetDisplayMode(width, height, FrequencyForCode(g_Options.frequency), ColourDepthForCode(g_Options.colourDepth));
    }
    DebugConsole->Output("GR_D3D_Init()\n");
    if (!GR_D3D_Init(g_GameHeader.windowWidth, g_GameHeader.windowHeight, g_GameHeader.infoFlags)) return false;
    AppSurface_Reset(g_GameHeader.windowWidth, g_GameHeader.windowHeight, DisplayM_GetKeepAspect());
    GUI_ResetView();
    DebugConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    DebugConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    DebugConsole->Output("Font_InitTextures()\n");
    Font_InitTextures();
    HighScore_SetTextDrawer(Text_HighScoreDrawer());
    return true;
}

bool Win32_HasSplash() { return LoadSave_BundleFileExists("splash.png"); }

namespace {
struct Splash {
    GPUTexture* texture = nullptr;
    int32_t width = 0, height = 0;
    bool read = false;
    bool drawnOnce = false;  // every draw after the process's first waits
};
Splash s_splash;
constexpr int kSplashFrames = 5;
constexpr auto kSplashPause = std::chrono::milliseconds(500);
}  // namespace

// Draws "splash.png" over the window keeping its aspect ratio; -1 lets the image go.
void Win32_DrawSplash(int32_t frame) {
    if (frame < 0) {
        TexturesM_Free(s_splash.texture);
        s_splash.texture = nullptr;
        s_splash.read = false;
        return;
    }
    if (!s_splash.read) {
        s_splash.read = true;
        int32_t size = 0;
        uint8_t* data = LoadSave_ReadBundleFile("splash.png", &size);
        // The header read reports a file that is not a PNG; the texture keeps its own copy.
        if (data != nullptr && ImageDecode_PNGInfo(data, static_cast<uint32_t>(size), s_splash.width, s_splash.height, true)) {
            TextureInfo info;
            s_splash.texture = TexturesM_CreateFromImageData(data, static_cast<uint32_t>(size), info, true);
        }
        MemoryManager::Free(data);
    }
    if (s_splash.texture != nullptr) {
        const float W = static_cast<float>(g_MainWindow.clientWidth), H = static_cast<float>(g_MainWindow.clientHeight);
        const float w = static_cast<float>(s_splash.width), h = static_cast<float>(s_splash.height);
        float left = 0, top = 0, right = W, bottom = H;
        if (h > 0 && H > 0) {
            const float a = W / H, b = w / h;
            if (a > b) left = (1.0f - b / a) * 0.5f * W, right = W - left;
            if (a < b) top = (1.0f - a / b) * 0.5f * H, bottom = H - top;
        }
        Matrix4 projection;
        Matrix4_BuildOrtho(projection, W, -H, 1.0f, 32000.0f);
        GraphicsM_SetMatrix(kMatrixProjection, projection.m);
        auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleFan, s_splash.texture, sizeof(TexturedVertex), 4));
        if (v != nullptr) {
            v[0] = {0, 0, 0xFFFFFFFFu, left, top, 1};
            v[1] = {1, 0, 0xFFFFFFFFu, right, top, 1};
            v[2] = {1, 1, 0xFFFFFFFFu, right, bottom, 1};
            v[3] = {0, 1, 0xFFFFFFFFu, left, bottom, 1};
        }
    }
    if (s_splash.drawnOnce) std::this_thread::sleep_for(kSplashPause);
    s_splash.drawnOnce = true;
}

void Runner_ShowSplash() {
    if (g_CommandLine.headless || !Win32_HasSplash()) return;
    const bool interpolation = GR_D3D_GetTextureInterpolation();
    GR_D3D_SetTextureInterpolation(true);
    // A quit (a signal, the close button) ends the splash at once: the game will not start.
    for (int32_t frame = 0; frame < kSplashFrames && !Run_QuitRequested; ++frame) {
        Start_Frame();
        GR_Draw_Clear(0xFF000000u);
        Win32_DrawSplash(frame);
        End_Frame(true);
        Win32_ProcessMessages();
    }
    GR_D3D_SetTextureInterpolation(interpolation);
    Win32_DrawSplash(-1);
}

bool PrepareGame() {
    for (const PrepareStep& step : kPrepareSteps) {
        DebugConsole->Output("%s", step.line);
        if (!step.run()) {
            Win32_ShowMessage(step.failure);
            Runner_StartFailure(LoadSave_GameFile().c_str(), "%s",
                                step.failure != nullptr ? step.failure : "the game could not be prepared");
            return false;
        }
    }
    AudioGroup_PrepareAll();
    DebugConsole->Output("InitGraphics() \n");
    DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}

bool Runner_LoadAndPrepare() {
    CRT_Srand(kCrtRandomGameSeed);
    if (!LoadGameData()) {
        RunnerConsole->Output("Failed to load the game\n");
        Runner_StartFailure(LoadSave_GameFile().c_str(), "failed to load the game");  // when nothing more precise was said
        return false;
    }
    Variable_InitDeclaredGlobals();
    DebugConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) return false;
    // A quit asked for while the game loaded is seen before its first room, not after its first frame.
    Win32_ProcessMessages();
    DebugConsole->Output("Run_Start\n");
    Run_Start();
    return true;
}

void Runner_Start(const std::string& gameFile) {
    DebugConsole->Output(
        "\n***************************************\n*     Zarvo Games Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        1, 0, 999, 32908);
    Thread_MarkMainThread();
    if (!RunnerLoadGame(gameFile)) return;
    // Debug mode, from the command line or options.ini, reports the physics library's assertions.
    if (g_CommandLine.debugMode) {
        Physics_SetAssertHook();
    } else {
        Physics_ResetAssertHook();
    }

    DebugConsole->Output("Get Resolution\n");
    if (!Chunk_PrePass(g_Package.data, g_Package.size)) {
        RunnerConsole->Output("Failed to load the game\n");
        Runner_StartFailure(LoadSave_GameFile().c_str(), "failed to load the game");  // when nothing more precise was said
        Runner_SetExitCode(kExitFailure);
        return;
    }
    DebugConsole->Output("Create Window\n");
    MainWindow_Create(g_GameHeader.windowWidth, g_GameHeader.windowHeight);
    DebugConsole->Output("Init Graphics\n");
    if (!Game_InitGraphics()) {
        Runner_StartFailure(LoadSave_GameFile().c_str(), "the graphics device could not be started");
        Runner_SetExitCode(kExitFailure);  // a start that failed, not a normal end
        return;
    }
    DebugConsole->Output("IO Init\n");
    IO_Init();
    DebugConsole->Output("Process Messages\n");
    Win32_ProcessMessages();
    DebugConsole->Output("Splash!\n");
    Runner_ShowSplash();
    DebugConsole->Output("Start Frame\n");
    Start_Frame();
    DebugConsole->Output("Part Create Textures\n");
    Particle_CreateDefaultTexture();
    DebugConsole->Output("Debug Init Remote Interface\n");
    DebugConsole->Output("VM Init\n");
    VM_ClearBreakpoints();
    VM_Trace = g_CommandLine.trace;  // -trace, or "Trace" in options.ini
    StartDebugServer();
    DebugConsole->Output("Create Score Form\n");
    DebugConsole->Output("Create Load Form\n");
    DebugConsole->Output("Create Error Form\n");
    DebugConsole->Output("Do The Work\n");
    // A package that fails to load or prepare is a failed run, not a normal end.
    if (!Runner_LoadAndPrepare()) Runner_SetExitCode(kExitFailure);
}

void Runner_End() {
    IO_End();
    SoundHardware_End();
    CProfiler_DumpAtExit();
}

void Runner_Shutdown() {
    Achievement_SaveCache();
    Debug_ReleasePingSocket();  // before the table it holds a slot of is emptied
    Network_Shutdown();
    Steam_Shutdown();
    // Requests still pending belong to this run: a restarted game starts with none. Their
    // workers stop first.
    HTTP_Shutdown();
    BufferAsync_WriteQueuedSaves();  // a save the game asked for is kept, though no pass came after it
    Async_DiscardPending();
    ScriptCallback_DiscardAll();
    PlatformServices_Reset();
    BufferAsync_Reset();
    HighScore_SaveIfChanged();
    Code_Constant_Free();
    Code_Function_Free();
    MPGrid_FreeAll();
    Run_FreeRunningRooms();  // the running copies go before the table they were made from
    Room_FreeAll();
    Layer_FreePools();  // after every room has given its layers back
    Camera_FreeAll();  // with the script instance, before the instances' accessors go
    Instance_DeleteAll();
    Run_FreePersistentCopies();
    Object_FreeEventLists();
    Object_FreeAll();
    Particle_FreeAll();
    Sprite_FreeAll();
    File_DeleteTempDirectory();
    VertexFormat_FreeAll();
    DebugOverlay_Free();
    Background_FreeAll();
    GR_Surface_FreeAll();  // before the texture table that holds their slots
    GR_Texture_FreeAll();
    Script_FreeAll();
    Variable_BuiltIn_Clear();
    JS_FreeBuiltinAccessors();  // after every instance that used them is gone
    JS_FreeBuiltinObjects();
    JS_ResetExceptionState();
    Font_Shutdown();
    GR_Text_Free();
    Event_FreeAll();
    File_CloseAll();
    TimeLine_FreeAll();
    Runner_FreeGameData();
    Code_FreeAll();
    GlobalObject_Free();
    Sound_FreeAll();
    CProfiler_Shutdown();
    GR_D3D_Shutdown();
    MainWindow_Destroy();
}

void Runner_EndProcess() {
    Debug_StopServer();
    Store_Reset();
    Buffer_FreeTable();
    Audio_FreeEmitters();
}
