// Bringing one pass of the restart loop up, and taking it down again, in a fixed order.
//
// Start-up (Runner_PreInit, Runner_Start) calls every step in its fixed order and writes one
// DebugConsole line per step; the built-in families and the preparation steps are tables
// (kBuiltinFamilies, kPrepareSteps). Runner_InstallHooks installs every hook and callback table the
// lower layers report through, first thing in Runner_Main; the benchmarks and the unit tests call
// it too.
#pragma once

// Gives the layers below the runner what they report and wait through: the runner's consoles and
// message box, the interpreter's error paths, the script-object number conversion and the window's
// message pump; and joins the subsystems that sit above what must tell them something: the
// overlay to the graphics core's scenes, the audio panels to the overlay, the built-in variables
// other subsystems own to the table, physics to the instances' and rooms' life, the world's entry
// to the networking events. Called once, first thing; programs that use the runner's code without
// its entry point (tests, benchmarks) call it too.
void Runner_InstallHooks();
// Hands the built-in variables that subsystems above the values own (physics, the date, graphics)
// to the variable table, which places them in its index order at its next Variable_BuiltIn_Init.
// Part of Runner_InstallHooks; the pack tool, which needs the table as the runner has it without
// the rest of the hooks, calls it alone.
void Runner_HandOverVariableRuns();

bool Runner_PreInit();
void Runner_Start(const std::string& gameFile);
// Registers the built-in function families in their fixed order (called by the header pre-scan).
void Runner_RegisterBuiltins();
bool Runner_LoadAndPrepare();
bool PrepareGame();
bool Game_InitGraphics();
bool Win32_HasSplash();
void Runner_ShowSplash();
void Runner_End();
void Runner_Shutdown();
// After the last pass: what lives for the whole process, not for one game (the debug server, the
// store, the buffer table, the audio emitters and listener). A game that runs another leaves
// these to it.
void Runner_EndProcess();

// Room switching and the end of a pass.
void Run_EndGame();
void Runner_Restart();
void Run_FreeState();

// Release mode (cvr_release_mode): the checked mode on (at process start) binds the index- and
// kind-checking handlers of ds_grid_get and ds_grid_set and makes the grids' methods check; off
// binds the unchecked ones. The flag stays as last set.
void Runner_SetCheckedMode(bool checked);

// The exit code the process ends with after its last pass.
int Runner_ExitCode();
void Runner_SetExitCode(int code);
