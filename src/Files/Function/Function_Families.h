// Registration of the built-in function families, in the order start-up calls them.
//
// Each family registers its names from one table in the specified order. Function_Room is the game
// family: the instance names of Function_Instance, the motion, path and motion-planning names of
// Function_Motion, the collision and position names of Function_Collision, then room changes, game
// end and restart. Function_Resource is the asset family: one table of segments, rows marked for
// the newer or older format; Function_ResourceSprite, _ResourceBackground, _ResourceWorld (sounds,
// scripts, paths, objects, rooms and the asset lookup), with Function_TimeLine's names at their
// place. Function_Interaction holds keyboard, mouse and joystick, and the order of the whole input
// and dialog family; Function_Gesture's settings are registered by it. Function_OtherTargets gives
// the fixed answers of store and pin built-ins. Data structures: one file per structure
// (Function_DsStack, _DsQueue, _DsList, _DsMap, _DsPriority, _DsGrid). Function_Json is registered
// by Function_File; Function_Network addresses sockets and servers by their table index;
// Function_Sound puts the legacy sound_, cd_ and MCI_command names first, then the audio playback,
// sound, emitter, listener and group names, behind the "-noaudio" gate; Function_Camera is
// registered by start-up's first steps; Function_Gamepad addresses the pads by slot.
// Function_Graphics is one table joined at compile time with JoinRows from the row lists of its
// headers (Function_Graphics.h for colours and drawing state, Function_GraphicsDraw.h for shapes,
// primitives, pixel reads, sprites and backgrounds, Function_GraphicsSurface.h for surfaces, screen
// saves and textures, Function_GraphicsWindow.h for the display and the window), with the text and
// legacy tile rows (kLegacyTileBuiltinRows of Function_Tile) joining at their places; it also holds
// the result arrays ReturnRealArray and ReturnValueArray that other families call. Function_Layer's
// 151 names are joined from the segments of Function_Layer, Function_LayerElement and
// Function_LayerTilemap, which share Function_LayerShared.h. The 3D family (Function_3D.h) is
// one table of segments marked by game format, with Function_Matrix, _GpuState and _Model3D. Families not written yet register
// nothing (Function_Families.cpp).
#pragma once

void InitGameFunctions();
void InitMathFunctions();
void InitGraphicFunctions();
void InitActionFunctions();
void InitFileFunctions();
void InitResourceFunctions();
void InitInteractionFunctions();
void Init3DFunctions();
void InitParticleFunctions();
void InitMiscFunctions();
void InitDsFunctions();
void InitSoundFunctions();
void InitPhysicsFunctions();
void InitGamepadFunctions();
// The 22 gesture_* names, registered by the interaction family.
void InitGestureFunctions();
void InitBufferFunctions();
void InitVertexBufferFunctions();
// Registers the validating vertex writers (validate) or the release-mode ones in their place
// (cvr_release_mode).
void VertexBuffer_SelectWriters(bool validate);
void InitNetworkFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
void InitSteamFunctions();
void InitPushFunctions();
// The platform-service family (Function_Zarvo.h), with the in-app purchase names first.
void InitZarvoFunctions();
void InitIAPFunctions();
void InitWin8Functions();
void InitLayerFunctions();
// The camera and view names, registered by the start-up's first steps, before the package loads.
void InitCameraFunctions();
