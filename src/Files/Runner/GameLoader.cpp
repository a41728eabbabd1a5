/*
 * Finds a game package, reads it whole into memory and walks its chunks twice to fill the runner's
 * tables. RunnerLoadGame puts the block in g_Package; Chunk_PrePass then takes the header,
 * strings, variables and code list from it, and LoadGameData runs the main walk in Chunk_Process,
 * which sends each chunk to its loader. The order matters, since the main walk relies on header
 * values the pre-pass stored. Some results are plain pointers into the package block, so the block
 * must stay in memory until Runner_FreeGameData drops both together.
 */
#include "Files/Runner/GameLoader.h"

#include <algorithm>
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/DebugSymbols.h"
#include "Files/Extension/Extension.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/Shader.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixFiles.h"
#include "Files/IO/Posix/PosixSystem.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Language/Language.h"
#include "Files/Object/Object.h"
#include "Files/Particle/Particle.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Run/Dialogs.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/Exit.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Startup.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Sound.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/IniFile.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/Variables.h"
#include "Platform/MemoryManager.h"


namespace {

// What RunnerLoadGame found beside the package. The symbol buffer and the INI object are owned
// here and released by Runner_FreeGameData.
std::string s_optionsPath;
std::string s_debugSymbolsPath;
uint8_t* s_debugSymbols = nullptr;
CIniFile* s_optionsIni = nullptr;

// Takes only four-letter literals: the array of 5 counts the closing zero, so a tag of another
// length does not compile.
constexpr auto Tag = [](const char (&letters)[5]) { return Chunk_Tag(letters); };

// Copies the bytes instead of casting the pointer, because chunk lengths are arbitrary and a word
// may lie at an unaligned address. The caller must have made sure that 4 bytes are there.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The first letter sits in the lowest byte. A zero byte inside the tag ends the text early, which
// is why PrintableTag fills it up to four characters again.
std::string TagText(uint32_t tag) {
    char text[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
    return text;
}

// Looks at the first four letters only, in either order; whether the stated length and the chunks
// fit is left to Chunk_CheckForm.
bool IsForm(const uint8_t* base, uint32_t size) {
    return base != nullptr && size >= 8 && (std::memcmp(base, "FORM", 4) == 0 || std::memcmp(base, "MROF", 4) == 0);
}

// A tag as a message shows it: bytes a terminal would not print as a letter become '?'.
std::string PrintableTag(uint32_t tag) {
    std::string text = TagText(tag);
    text.resize(4, '?');
    for (char& c : text)
        if (c < 0x20 || c > 0x7E) c = '?';
    return text;
}

// Walks FORM's chunks, calling visit(tag, body, length) for each. A file that Chunk_CheckForm
// finds fault with has no chunks to walk (false).
template <typename Visit>
bool WalkChunks(const uint8_t* base, uint32_t size, Visit visit) {
    // The whole file is checked before the first visit, so a visitor can rely on each body lying
    // inside the package, and a damaged file causes no half-done work.
    if (!Chunk_CheckForm(base, size).empty()) return false;
    for (uint64_t offset = 8; offset < size;) {
        const uint32_t length = ReadU32(base + offset + 4);
        visit(ReadU32(base + offset), base + offset + 8, length);
        // Steps over the 8 bytes of tag and length and then the body: a chunk at 8 with 12 body
        // bytes puts the next one at 28. The sum is 64-bit so that it cannot wrap for a file near
        // 4 GB.
        offset += 8 + uint64_t(length);
    }
    return true;
}

// A list chunk: u32 count, then count u32 words; false when the words do not fit in the body.
bool ReadCountedList(const uint8_t* body, uint32_t length, uint32_t& count, const uint8_t*& list) {
    if (length < 4) return false;
    count = ReadU32(body);
    // Divides the space instead of multiplying the count, which could overflow. A 12-byte body has
    // room for (12 - 4) / 4 = 2 words, so a count of 3 is refused; bytes left over after the list
    // are accepted.
    if (count > (length - 4) / 4) return false;
    list = body + 4;
    return true;
}

using ChunkLoader = bool (*)(const uint8_t* body, uint32_t length, const uint8_t* base);

struct ChunkRoute {
    uint32_t tag;
    ChunkLoader load;
};

bool ApplyHeader(const uint8_t* body, uint32_t length) {
    // The room order is handed on only after Header_Apply has stored it in g_GameHeader; a refused
    // header stops before that.
    return Header_Apply(body, length) && Room_LoadOrder(g_GameHeader.roomOrder);
}
bool LoadHeader8(const uint8_t* body, uint32_t length, const uint8_t*) {
    // Must be set before Header_Apply, which copies g_GameHeader and carries the kind through.
    g_GameHeader.headerKind = kHeaderKindGen8;
    return ApplyHeader(body, length);
}
bool LoadHeader7(const uint8_t* body, uint32_t length, const uint8_t*) {
    // The early read stores the GEN8 kind whatever the tag was, so this is where an older header
    // gets its own kind.
    g_GameHeader.headerKind = kHeaderKindGen7;
    return ApplyHeader(body, length);
}
// The window colour and the draw colour take effect as soon as the options are read, so the
// global initialisation code already sees them.
bool LoadOptions(const uint8_t* body, uint32_t length, const uint8_t*) {
    // A result that is neither Loaded nor Damaged leaves both colours alone and still lets the
    // walk go on.
    const OptionsLoadResult result = Options_Load(body, length, g_Package.data, g_Package.size);
    if (result == OptionsLoadResult::Loaded) {
        Window_SetColour(static_cast<uint32_t>(g_Options.windowColour));
        GR_Draw_SetColour(g_Options.drawColour);
    }
    return result != OptionsLoadResult::Damaged;
}
bool LoadSounds(const uint8_t* body, uint32_t length, const uint8_t* base) {
    // The sound system is chosen at the moment the chunk is reached, so g_Options.newAudio has to
    // be settled before any of the three sound chunks. All three loaders test the same flag and so
    // fill the same system.
    return g_Options.newAudio ? Audio_Load(body, length, base) : Sound_Init(body, length, base);
}
bool LoadAudioGroups(const uint8_t* body, uint32_t length, const uint8_t* base) {
    // The older sound system has no use for groups, so the chunk is accepted unread.
    return g_Options.newAudio ? AudioGroup_Load(body, length, base) : true;
}
bool LoadWaves(const uint8_t* body, uint32_t length, const uint8_t* base) {
    return g_Options.newAudio ? Audio_WAVs(body, length, base, 0) : Wave_Init(body, length, base);
}
bool RememberTexturePages(const uint8_t* body, uint32_t length, const uint8_t*) {
    // Keeps a pointer into the package instead of a copy; it is valid only as long as the package
    // block is.
    g_PackageLists.texturePages = body;
    g_PackageLists.texturePagesLength = length;
    return true;
}
bool LoadTextures(const uint8_t* body, uint32_t length, const uint8_t*) { return TXTR_Load(body, length); }
bool LoadEmbeddedImages(const uint8_t* body, uint32_t length, const uint8_t* base) {
    // Shapes are created only after the images have loaded; on a refusal the function returns
    // before making any.
    if (!EmbeddedImages_Load(body, length, base)) return false;
    Particle_CreateShapes();
    return true;
}
bool RememberGlobalInit(const uint8_t* body, uint32_t length, const uint8_t*) {
    return ReadCountedList(body, length, g_PackageLists.globalInitCount, g_PackageLists.globalInitEntries);
}
// Accepts a chunk that needs no work in the main walk. It still needs an entry in the table,
// because a non-empty chunk without a route makes the load fail.
bool Ignore(const uint8_t*, uint32_t, const uint8_t*) { return true; }

// Who reads each chunk in the main walk. STRG and VARI are read by the pre-pass.
const ChunkRoute kMainWalk[] = {
    {Tag("GEN8"), LoadHeader8},       {Tag("GEN7"), LoadHeader7},       {Tag("GENL"), LoadHeader7},
    {Tag("OPTN"), LoadOptions},       {Tag("EXTN"), Extension_Load},    {Tag("SOND"), LoadSounds},
    {Tag("AGRP"), LoadAudioGroups},   {Tag("AUDO"), LoadWaves},         {Tag("SPRT"), Sprite_Load},
    {Tag("BGND"), Background_Load},   {Tag("PATH"), Path_Load},         {Tag("SCPT"), Script_Load},
    {Tag("SHDR"), Shader_Load},       {Tag("FONT"), Font_LoadChunk},    {Tag("TMLN"), TimeLine_Load},
    {Tag("OBJT"), Object_Load},       {Tag("ROOM"), Room_Load},         {Tag("TPAG"), RememberTexturePages},
    {Tag("TXTR"), LoadTextures},      {Tag("CODE"), CODE_Link},         {Tag("FUNC"), FUNC_Load},
    {Tag("LANG"), Language_Load},     {Tag("EMBI"), LoadEmbeddedImages}, {Tag("GLOB"), RememberGlobalInit},
    {Tag("STRG"), Ignore},            {Tag("VARI"), Ignore},            {Tag("DAFL"), Ignore},
    {Tag("HELP"), Ignore},            {Tag("RASP"), Ignore},            {Tag("PSPS"), Ignore},
    {Tag("STAT"), Ignore},
};

const ChunkRoute* FindRoute(uint32_t tag) {
    for (const ChunkRoute& route : kMainWalk)
        if (route.tag == tag) return &route;
    // Null means an unknown tag, which Chunk_Process reports and counts as a failure.
    return nullptr;
}

// The start-up failure line of a chunk its loader refused, with the reason the loader gave.
void ReportChunkFailure(uint32_t tag) {
    const std::string why = Chunk_FailureReason(tag);
    Runner_StartFailure(LoadSave_GameFile().c_str(), "chunk %s could not be loaded%s%s", PrintableTag(tag).c_str(),
                        why.empty() ? "" : ": ", why.c_str());
}

void FailMissingPackage(const std::string& path) {
    char message[1024];
    // A path too long for the buffer is cut off in the message.
    std::snprintf(message, sizeof message, "Unable to find game!!: %s", path.c_str());
    Win32_ShowMessage(message);
}

void ReportNoGameFile() {
    if (g_CommandLine.gameOptionWithoutFile) {
        Runner_StartFailure(nullptr, "no game file: -game was given no file name; pass -game FILE");
        return;
    }
    const std::string& exe = Win32_GetExePath();
    Runner_StartFailure(nullptr, "no game file: data.win not found beside %s; pass -game FILE",
                        exe.empty() ? "the executable" : exe.c_str());
}

void ReportUnreadablePackage(const std::string& path) {
    // Called after a read has failed, so an existing regular file can only be reported as
    // unreadable; the other kinds explain themselves.
    switch (Posix_PathKind(path)) {
        case PosixPathKind::Missing: Runner_StartFailure(path.c_str(), "no such file"); break;
        case PosixPathKind::Directory: Runner_StartFailure(path.c_str(), "is a directory"); break;
        case PosixPathKind::File: Runner_StartFailure(path.c_str(), "cannot be read"); break;
        default: Runner_StartFailure(path.c_str(), "not a regular file"); break;
    }
}

// Replaces everything from the last separator (or the last '.') with a new ending.
std::string ReplaceFromLast(const std::string& path, const char* separators, const char* replacement) {
    // With "/\\" and "/options.ini", "games/a/data.win" becomes "games/a/options.ini". The
    // separator itself is cut away, so the replacement has to bring its own. A path without any
    // separator gives an empty string, which makes the caller skip the options file.
    size_t at = path.find_last_of(separators);
    if (at == std::string::npos) return {};
    return path.substr(0, at) + replacement;
}

}  // namespace

// Returns the reason a file cannot be walked, or an empty string when its chunks fill it exactly.
std::string Chunk_CheckForm(const uint8_t* base, uint32_t size) {
    char why[160];
    if (!IsForm(base, size)) return "not a game package (no FORM header)";
    // The stated length leaves out the 8 bytes of the FORM tag and the length itself: a 100-byte
    // file must say 92. IsForm has already ensured size is at least 8, so the subtraction cannot
    // wrap.
    if (ReadU32(base + 4) != size - 8) {
        std::snprintf(why, sizeof why, "FORM length %u does not match the file size %u - 8", ReadU32(base + 4), size);
        return why;
    }
    for (uint64_t offset = 8; offset < size;) {
        // Has to come before the length is read, since fewer than 8 remaining bytes do not hold a
        // tag and a length. It also keeps the subtraction in the next test from going below zero.
        if (size - offset < 8) return "a chunk header runs past the end of the file";
        const uint32_t length = ReadU32(base + offset + 4);
        if (length > size - offset - 8) {
            std::snprintf(why, sizeof why, "chunk %s runs past the end of the file",
                          PrintableTag(ReadU32(base + offset)).c_str());
            return why;
        }
        offset += 8 + uint64_t(length);
    }
    return {};
}

// The player picks the game; the dialog only offers files that exist.
std::string Runner_OpenGameDialog() {
    return Dialog_GetOpenFileName("All Files (*.*)|*.*", nullptr, "", nullptr);
}

// Settles which file to load, reads the optional files beside it, then reads the package into
// g_Package. When no file is found or the read fails, a game started by another game gets false so
// that its starter can carry on; otherwise the runner exits with a failure code.
bool RunnerLoadGame(const std::string& named) {
    DebugConsole->Output("RunnerLoadGame: %s\n", named.c_str());
    const bool startedByGame = g_StartedByAnotherGame;
    bool fromSaveArea = false;
    std::string path;
    if (!named.empty()) {
        Variable_BuiltIn_InitWorkingDirectory();
        // The bundle is tried first and the save area second. Which of them answered is
        // remembered, because the package must later be read through the matching function.
        if (LoadSave_BundleFileExists(named.c_str())) {
            path = LoadSave_ResolveBundlePath(named.c_str());
        } else {
            path = LoadSave_ResolveSavePath(named.c_str());
            fromSaveArea = true;
        }
        if (path.empty()) path = named;  // refused or absent: named as given
    } else {
        // A headless run cannot ask the player, so its path stays empty and it ends in the report
        // below.
        if (!g_CommandLine.headless) path = Runner_OpenGameDialog();
        if (path.empty()) {
            if (startedByGame) return false;  // back to the first game; nothing to load
            ReportNoGameFile();
            Runner_Exit(kExitFailure);
        }
    }
    DebugConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
    LoadSave_SetGameFile(path.c_str());
    // For a named game this is the second call: the first ran before the path was resolved, this
    // one after the game file has been set.
    Variable_BuiltIn_InitWorkingDirectory();

    s_optionsPath = ReplaceFromLast(path, "/\\", "/options.ini");
    if (!s_optionsPath.empty()) {
        DebugConsole->Output("Checking if INIFile %s Exists\n", s_optionsPath.c_str());
        if (File_Exists(s_optionsPath.c_str())) {
            // Stays allocated after this function; Runner_FreeGameData deletes it.
            s_optionsIni = new CIniFile(s_optionsPath.c_str(), true);
            IO_LoadVirtualButtonsIni(s_optionsIni);
            Runner_ReadOptionsIni(s_optionsIni);
        } else {
            RunnerConsole->Output("!!!!No INI File %s\n", s_optionsPath.c_str());
        }
    }

    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    // The dot must belong to the file name, not to a folder: "games/data.win" gives
    // "games/data.zvdebug", while "games.v1/data" has its last dot before the slash and gets no
    // symbol file.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        s_debugSymbolsPath = path.substr(0, dot) + ".zvdebug";
        if (LoadSave_BundleFileExists(s_debugSymbolsPath.c_str())) {
            int32_t size = 0;
            s_debugSymbols = static_cast<uint8_t*>(LoadSave_ReadBundleFile(s_debugSymbolsPath.c_str(), &size));
            // Symbols are optional: a file that cannot be read is passed over and the load goes
            // on.
            if (s_debugSymbols != nullptr) DebugSymbols_PrePass(s_debugSymbols, static_cast<uint32_t>(size));
        }
    }

    DebugConsole->Output("Reading File %s\n", path.c_str());
    MemoryManager::PushContext("WAD file");
    int32_t size = 0;
    void* data = fromSaveArea ? LoadSave_ReadSaveFile(path.c_str(), &size) : LoadSave_ReadBundleFile(path.c_str(), &size);
    MemoryManager::PopContext();
    if (data != nullptr) {
        DebugConsole->Output("Loaded File %s(%d)\n", path.c_str(), size);
        // The block now belongs to g_Package and is released by Runner_FreeGameData.
        g_Package.data = static_cast<uint8_t*>(data);
        g_Package.size = static_cast<uint32_t>(size);
        // Only a log line. A file without a FORM header is still accepted here and is refused
        // later by Chunk_PrePass.
        if (IsForm(g_Package.data, g_Package.size)) DebugConsole->Output("IFF wad found\n");
    } else {
        OutputConsole->Output("FAILED to load File %s\n", path.c_str());
        ReportUnreadablePackage(named);
        FailMissingPackage(path);
        if (startedByGame) return false;
        Runner_Exit(kExitFailure);
    }
    // Set by the first successful load only, so a game started later does not replace it.
    if (g_FirstGameFile.empty()) g_FirstGameFile = path;
    return true;
}

// Reads what has to be known before the main walk, and reports the reason itself before returning
// false.
bool Chunk_PrePass(const uint8_t* base, uint32_t size) {
    bool sound = true;
    uint32_t failedTag = 0;
    Chunk_ClearFailure();
    // Without a header nothing else can be read as the package means it (the code's layout, the
    // format): said as what it is, not as the first chunk that then misreads.
    bool header = false;
    // A header chunk with an empty body does not count. For a damaged file the walk returns false
    // and this message is skipped, so that the check after the second walk can name the real
    // fault.
    if (WalkChunks(base, size, [&](uint32_t tag, const uint8_t*, uint32_t length) {
            header |= length != 0 && (tag == Tag("GEN7") || tag == Tag("GEN8") || tag == Tag("GENL"));
        }) &&
        !header) {
        RunnerConsole->Output("The game package has no header chunk\n");
        Runner_StartFailure(LoadSave_GameFile().c_str(), "no header chunk: a game package holds GEN8 (or GEN7, GENL)");
        return false;
    }
    bool walked = WalkChunks(base, size, [&](uint32_t tag, const uint8_t* body, uint32_t length) {
        // The walk cannot be stopped from inside, so once a chunk has failed the remaining visits
        // do nothing. That also leaves failedTag on the chunk that failed, since it is set only
        // past this test.
        if (length == 0 || !sound) return;
        failedTag = tag;
        if (tag == Tag("GEN7") || tag == Tag("GEN8") || tag == Tag("GENL")) {
            DebugConsole->Output("Get Header Information\n");
            sound = Header_PrePass(body, length, base, size);
            // A refused header stops here, before the game name is set or any built-in is
            // registered from stale values.
            if (!sound) return;
            // The game's name places the save area; it is fixed (and logged) before anything reads it.
            LoadSave_SetGameName(g_GameHeader.gameName.c_str(), (g_GameHeader.infoFlags & kInfoRoamingSaveArea) != 0);
            Win32_GetSavePrePend();
            DebugConsole->Output("InitCVRFunctions\n");
            Runner_RegisterBuiltins();
        } else if (tag == Tag("CODE")) {
            DebugConsole->Output("Code_Load()\n");
            g_PackageLists.compiledCode = true;
            // Keeps only the count and a pointer to the offsets in the package; CODE_Link handles
            // the chunk itself in the main walk.
            sound = ReadCountedList(body, length, g_PackageLists.codeCount, g_PackageLists.codeOffsets);
        } else if (tag == Tag("STRG")) {
            DebugConsole->Output("ID_STRG\n");
            sound = ReadCountedList(body, length, g_PackageLists.stringCount, g_PackageLists.stringOffsets);
        } else if (tag == Tag("VARI")) {
            DebugConsole->Output("VARI_Load()\n");
            sound = VARI_Load(body, length, base);
        }
    });
    if (!walked) {
        // WalkChunks tells only that the file is unfit, so the check runs again to get the
        // wording.
        Runner_StartFailure(LoadSave_GameFile().c_str(), "%s", Chunk_CheckForm(base, size).c_str());
    } else if (!sound) {
        ReportChunkFailure(failedTag);
    }
    return walked && sound;
}

// Resets the resource tables and then loads every chunk through kMainWalk. A null onlyTags loads
// all chunks; otherwise chunks with other tags are passed over, though the tables are reset all
// the same.
bool Chunk_Process(const uint8_t* base, uint32_t size, const std::vector<uint32_t>* onlyTags) {
    DebugConsole->Output("initialise everything!\n");
    Sound_ClearTable();
    Sprite_ClearTable();
    Background_ClearTable();
    Path_ClearTable();
    Script_ClearTable();
    Font_ResetTable();
    TimeLine_ClearTable();
    Language_Clear();
    Object_InitTable();
    Room_InitTable();
    // Comes before the walk, so that the options chunk overrides the defaults and not the reverse.
    Options_SetDefaults();
    // Relies on the version the pre-pass stored; the main walk's header read does not work it out
    // again.
    if (g_GameHeader.isVersion2) {
        CCameraManager_Clear();
        Camera_CreateDefault();
    }
    GlobalObject_Create(Code_Variable_GlobalSlotCount());

    bool known = true;
    bool sound = true;
    Chunk_ClearFailure();
    bool hasFunctions = false, hasVariables = false;
    bool walked = WalkChunks(base, size, [&](uint32_t tag, const uint8_t* body, uint32_t length) {
        std::string tagText = TagText(tag);
        DebugConsole->Output("Process Chunk: %s   %d\n", tagText.c_str(), static_cast<int>(length));
        // Noted before the tests for empty and unselected chunks, so a FUNC or VARI chunk that is
        // not loaded still counts as present in the check after the walk.
        hasFunctions |= tag == Tag("FUNC");
        hasVariables |= tag == Tag("VARI");
        if (length == 0 || !sound) return;
        if (onlyTags != nullptr && std::find(onlyTags->begin(), onlyTags->end(), tag) == onlyTags->end()) return;
        MemoryManager::PushContext(tagText.c_str());
        if (const ChunkRoute* route = FindRoute(tag)) {
            if (!route->load(body, length, base)) {
                RunnerConsole->Output("Failed to load chunk %s\n", tagText.c_str());
                ReportChunkFailure(tag);
                // Does not return at once, because the PopContext below must match the PushContext
                // above. The later chunks are then skipped by the test on sound.
                sound = false;
            }
        } else {
            RunnerConsole->Output("unknown Chunk %s:%d\n", tagText.c_str(), static_cast<int>(tag));
            Runner_StartFailure(LoadSave_GameFile().c_str(), "unknown chunk %s", PrintableTag(tag).c_str());
            // Kept apart from sound so that the walk goes on: the known chunks still load and each
            // unknown one is reported, but the result is false in the end. An empty unknown chunk
            // never gets this far and does no harm to the result.
            known = false;
        }
        MemoryManager::PopContext();
    });
    if (!walked) {
        RunnerConsole->Output("The game package is damaged: its chunks do not fit the file\n");
        Runner_StartFailure(LoadSave_GameFile().c_str(), "%s", Chunk_CheckForm(base, size).c_str());
    }
    // Code whose calls or variables no chunk links would run on the links of their chains as
    // indices: other built-ins, other variables.
    const CodeNamedKinds named = Code_NamedKinds();
    const char* unlinked = nullptr;
    // Tested only when all went well so far, so an earlier failure is not followed by a second,
    // misleading message.
    if (walked && known && sound) {
        if (named.functions && !hasFunctions)
            unlinked = "the code calls functions but the package has no FUNC chunk";
        else if (named.variables && !hasVariables)
            unlinked = "the code names variables but the package has no VARI chunk";
    }
    if (unlinked != nullptr) {
        RunnerConsole->Output("The game package is damaged: %s\n", unlinked);
        Runner_StartFailure(LoadSave_GameFile().c_str(), "%s", unlinked);
        sound = false;
    }
    // Waits until all chunks have loaded and the link check has passed.
    if (walked && known && sound && g_GameHeader.objectMode) JS_InitResource();
    return walked && known && sound;
}

bool LoadGameData() {
    DebugConsole->Output("LoadGameData()\n");
    // Chunk_Process has already reported its reason, so nothing is added here.
    if (!Chunk_Process(g_Package.data, g_Package.size)) return false;
    // An empty room order is legal for the header reader, which accepts a count of 0, so it has to
    // be caught here.
    if (Room_OrderCount() == 0) {
        RunnerConsole->Output("The game has no rooms to run\n");
        Runner_StartFailure(LoadSave_GameFile().c_str(), "the game has no rooms to run");
        return false;
    }
    return true;
}

// Releases what RunnerLoadGame allocated and resets the state for another load. The buffers go
// back through MemoryManager::Free, while the INI object was made with new and needs delete.
void Runner_FreeGameData() {
    TimeLine_FreeAll();
    MemoryManager::Free(g_Package.data);
    g_Package = LoadedPackage{};
    // These lists point into the block just released, so they must be reset together with it.
    g_PackageLists = PackageLists{};
    MemoryManager::Free(s_debugSymbols);
    s_debugSymbols = nullptr;
    DebugSymbols_Clear();
    delete s_optionsIni;
    s_optionsIni = nullptr;
    s_optionsPath.clear();
    s_debugSymbolsPath.clear();
}
