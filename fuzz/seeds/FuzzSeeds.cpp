// Writes the fuzz targets' seed corpora, one folder per target, at build time: packages (and the
// debug-symbol and audio-group files) from the writer's text forms, and for every other reader
// what the runner's own writers, the codecs' encoders and the test tools (oggtone, lame) produce,
// with a few texts and small made bytes in each format beside them. Nothing binary lives in the
// tree.
//   fuzz_seeds OUT_DIR PACKAGE_TEXT...
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "support/ImageFixtures.h"
#include "support/SkeletonFixtures.h"
#include "unit/OggFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/RValueSave.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Camera.h"
#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSObject.h"
#include "Files/IO/InputRecord.h"
#include "Files/IO/LoadSave.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Rely.h"
#include "Files/Room/LayerSave.h"
#include "Files/Room/Room.h"
#include "Files/Run/Achievements.h"
#include "Files/Run/HighScore.h"
#include "Files/Support/SecureMap.h"
#include "Files/Support/Stream.h"
#include "Files/Support/TextBuffer.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "Files/Runner/RunState.h"
#include "Files/Variable/SaveGame.h"
#include "Files/Variable/SaveGameRecords.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"
#include "packwriter/Assembler.h"
#include "packwriter/PackageAudio.h"
#include "packwriter/PackageText.h"
#include "packwriter/VectorWriter.h"

namespace {

// The root under which Folder and Put build each path. main sets it from the first argument before
// any writer runs; while it is empty, a target's path would start at the root of the file system.
std::string s_out;

// The seed folder of a target, made when missing.
std::string Folder(const std::string& target) {
    // mkdir makes one level at a time, so the root comes before the target's folder, and the
    // parent of the root must already exist. The results are not looked at: on a second run both
    // folders are there and the calls fail harmlessly, while a folder that could not be made shows
    // up when Put opens its file.
    const std::string folder = s_out + "/" + target;
    mkdir(s_out.c_str(), 0777);
    mkdir(folder.c_str(), 0777);
    return folder;
}

// The overload the others end in. Opening with trunc makes a second run replace each seed rather
// than add to it, and binary keeps the bytes as given.
void Put(const std::string& target, const std::string& name, const void* data, size_t size) {
    const std::string folder = Folder(target);
    std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open leaves the stream in its failed state and turns the write into nothing, so
    // this one test covers the open too. The program ends here because a corpus with a seed
    // missing would otherwise pass for a full one.
    if (!file) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
        std::exit(1);
    }
}
// Writes text.size() bytes, so zero bytes inside a std::string are kept, which Skeletons and
// PutStream need. A plain char pointer also lands here but is converted first, and so ends at its
// first zero.
void Put(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, text.data(), text.size());
}
void Put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    Put(target, name, bytes.data(), bytes.size());
}
// Copies the bytes written so far, usedSize of them, and not the room a growing buffer has set
// aside beyond them. The copy does not depend on the buffer living on.
std::vector<uint8_t> Written(const IBuffer& buffer) { return {buffer.data, buffer.data + buffer.usedSize}; }

// Takes over the value: the text is copied before the release, since the pointer may lead into the
// string being released. A value without text gives an empty string, and so an empty seed.
std::string TextResult(RValue value) {
    const char* text = RValue_GetStringText(&value);
    std::string copy = text != nullptr ? text : "";
    RValue_Release(&value);
    return copy;
}

void Packages(const std::vector<std::string>& texts) {
    for (const std::string& path : texts) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        PackOutput out;
        PackError error;
        // Files the text names (a skeleton record's) lie beside it.
        const std::string folder = path.find('/') != std::string::npos ? path.substr(0, path.find_last_of('/')) : ".";
        // A text that does not build ends the whole run with its path and line, in the form
        // compilers use for errors.
        if (!Pack_Build(text.str(), &out, &error, folder)) {
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), error.line, error.message.c_str());
            std::exit(1);
        }
        // The seed is named after the file up to its first dot: "packs/room.small.txt" gives
        // "room". Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole
        // path is taken. Two texts with the same stem would write the same seed, the later one
        // winning.
        std::string name = path.substr(path.find_last_of('/') + 1);
        name = name.substr(0, name.find('.'));
        Put("packages", name + ".win", out.package);
        if (out.hasDebug) Put("debug_symbols", name + ".zvdebug", out.debug);
        // Of the extra files a build yields, only those whose name begins with "audiogroup" become
        // seeds; rfind with position 0 is a prefix test. The package's name goes in front so that
        // groups of different packages do not overwrite each other.
        for (const auto& [fileName, bytes] : out.files)
            if (fileName.rfind("audiogroup", 0) == 0) Put("audiogroup", name + "-" + fileName, bytes);
    }
}

void Bytecode() {
    // Small programs in assembler text, chosen for spread: arithmetic on converted values, a
    // comparison with a branch to a label, variables and a call with a branch by number, and a
    // pushenv/popenv pair. Each must assemble, or the run ends.
    const char* programs[] = {
        "pushi.e 1\nconv.i.v\npushi.e 2\nconv.i.v\nadd.v.v\npopz.v\nexit.i\n",
        "push.d 1.5\npush.s \"a\"\nconv.s.v\nconv.d.v\nset.v.v lt\nbf done\npushi.e 1\npopz.i\ndone:\nexit.i\n",
        "pushglb.v x\npushloc.v y\nmul.v.v\npop.v.v global.z\ncall.i 0 0\npopz.v\nb 2\nexit.i\n",
        "pushi.e 3\nconv.i.v\ndup.v 0\npopz.v\npushi.e 0\npushenv end\nend:\npopenv leave\nret.v\n",
    };
    int n = 0;
    for (const char* program : programs) {
        packwriter::AssembledCode code;
        packwriter::AsmError error;
        if (!packwriter::Assemble(program, {}, &code, &error)) {
            std::fprintf(stderr, "fuzz_seeds: bytecode %d line %d: %s\n", n, error.line, error.message.c_str());
            std::exit(1);
        }
        // Two bytes go ahead of the code, the same for each program, so the bytecode itself begins
        // at offset 2 of the seed.
        std::vector<uint8_t> seed = {2, 1};  // locals, arguments
        seed.insert(seed.end(), code.bytes.begin(), code.bytes.end());
        // n moves on only after a program has assembled, so the number in the error message above
        // is that of the program that failed, and the seeds are program0 to program3.
        Put("predecode", "program" + std::to_string(n++), seed);
    }
}

// The debugger's requests as the debug_packet target takes them: 0, the command word, arguments.
void DebugPackets() {
    // Builds a request by chained calls, each returning the same object. The leading zero byte is
    // there from construction, so each request starts with it without the callers adding it.
    struct Words {
        std::vector<uint8_t> bytes{0};
        Words& U32(uint32_t v) {
            // Lowest byte first whatever the machine's own order: U32(7) appends 07 00 00 00, and
            // U32(uint32_t(-1)) appends FF FF FF FF.
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
            return *this;
        }
        Words& Text(const std::string& t) {
            // The length counts the closing zero: Text("new") appends the word 4, then three
            // letters and a zero, eight bytes in all.
            U32(static_cast<uint32_t>(t.size() + 1));
            bytes.insert(bytes.end(), t.begin(), t.end());
            bytes.push_back(0);
            return *this;
        }
    };
    // The watch request carries real bytecode, so it is assembled here and not written out as
    // bytes by hand.
    packwriter::AssembledCode watch;
    packwriter::AsmError error;
    if (!packwriter::Assemble("pushglb.v score\nret.v\n", {}, &watch, &error)) std::exit(1);
    Words w;
    // The last word of this line is the byte count of the program appended next. It is taken from
    // the assembled code, so the request stays consistent when the program's text changes.
    w.U32(10).U32(1).U32(3).Text("global.score").U32(static_cast<uint32_t>(watch.bytes.size()));
    w.bytes.insert(w.bytes.end(), watch.bytes.begin(), watch.bytes.end());
    w.U32(1).Text("score").U32(1).U32(0).U32(0).U32(0).U32(0);
    const std::vector<std::pair<const char*, Words>> seeds = {
        {"status", Words().U32(1).U32(7).U32(3)},
        {"instances", Words().U32(7).U32(2).U32(100001).U32(5)},
        {"pages", Words().U32(13).U32(6).U32(0).U32(0).U32(uint32_t(-1)).U32(1).U32(0).U32(0).U32(2).U32(0).U32(0)
                      .U32(3).U32(0).U32(0).U32(4).U32(0).U32(0).U32(5).U32(0).U32(uint32_t(-1))},
        {"buffer", Words().U32(16).U32(1).U32(0).U32(2)},
        {"edit", Words().U32(17).U32(0).U32(0).U32(3).U32(0).U32(1).Text("new")},
        {"state", Words().U32(11).U32(0x7F)},
        {"batch", Words().U32(19).U32(2).U32(1).U32(0).U32(0).U32(11).U32(0x7F)},
        {"arrays", Words().U32(12).U32(1).U32(1).U32(0).U32(0)},
        {"breakpoints", Words().U32(9).U32(0).U32(1).U32(0).U32(1).U32(1)},
        {"watch", w},
    };
    for (const auto& [name, words] : seeds) Put("debug_packet", name, words.bytes);
}

void SavedGames() {
    // Sets up the variables, objects and global object that the rest of this function relies on:
    // slot 0 and 1 of an instance are hp and ammo, slot 0 of the globals is score, and objects 0
    // and 1 exist.
    Fuzz_DefineWorld();
    Buffer_Standard globals(16, buffer_grow, 1);
    // Each of the first three seeds is one piece of a saved game in a buffer of its own, so a
    // target can reach that piece's reader without a valid whole around it. The buffers start at
    // 16 bytes and are made with buffer_grow, as the final size is not known beforehand.
    Variable_SaveGlobals(&globals);
    Put("savegame", "globals", Written(globals));
    CInstance* instance = Instance_Create(1.0f, 2.0f, 1);
    RValue_SetString(instance->VariableRef(1), "x");
    Buffer_Standard record(16, buffer_grow, 1);
    Instance_SaveToBuffer(instance, &record);
    Put("savegame", "instance", Written(record));
    CVariableList list;
    RValue name = RValue_MakeString("named");
    list.SetById(0, 0, &name);
    Buffer_Standard variables(16, buffer_grow, 1);
    list.Save(&variables);
    Put("savegame", "variables", Written(variables));
    // The name is released only after the list has been saved, so its text is alive while it is
    // being written.
    RValue_Release(&name);
    // The instance from the first part goes before the room is built, so that the whole saved game
    // holds just the instances made for it below.
    Instance_DeleteAll();

    // A whole saved game of one running room holding two instances, one with a value set.
    auto* room = new CRoom();
    // Two slots with only the first filled, so the saved game has a room that is running and one
    // that is not. The slot, the current room and its index must agree, and all three name the
    // same room here.
    Run_RunningRoomSlots().assign(2, nullptr);
    Run_RunningRoomSlots()[0] = room;
    Run_SetCurrentRoom(room);
    Run_CurrentRoomIndex = 0;
    for (int32_t id : {100001, 100002}) {
        // The object index comes from the id: 100001 is an instance of object 0 and 100002 of
        // object 1.
        auto* kept = new CInstance(4.0f, 5.0f, id, id - 100001, true);
        InstanceList_InsertByDepth(&room->active, kept);
        // Both steps are needed: the list ties the instance to the room, while the id table serves
        // the Instance_FindById calls further down.
        Instance_IdTableInsert(kept);
    }
    RValue_SetString(Instance_FindById(100002)->VariableRef(0), "kept");
    room->tiles.push_back(CTile{});
    // The same world is saved three times, and each time it holds more than before: first the room
    // alone, then with a structure in a global, then with a retired instance in that structure.
    // Moving a save past the next change would make two seeds the same.
    Buffer_Standard whole(64, buffer_grow, 1);
    SaveGame_WriteAll(&whole);
    Put("saved_game", "whole", Written(whole));
    // The objects section: a global holds a structure that holds an instance, an array and itself.
    RValue structure = RValue_MakeUndefined();
    ZVObjectBase* made = JS_NewObjectValue(&structure);
    RValue who = RValue_MakeUndefined();
    who.kind = VALUE_OBJECT;
    who.obj = Instance_FindById(100001);
    made->AddRValue("who", &who, kJSAttributesAssigned);
    // The structure becomes a member of itself. This cycle makes the writer record an object it
    // has already met, where simply following members would never end.
    made->AddRValue("me", &structure, kJSAttributesAssigned);
    RValue elements = RValue_MakeUndefined();
    JS_NewArray(&elements, 2);
    made->AddRValue("list", &elements, kJSAttributesAssigned);
    RValue* global = g_GlobalObject->VariableRef(0);
    // The slot's old value is let go before the structure is put over it. From here the global
    // leads to the structure, which is how the save reaches it.
    RValue_Release(global);
    *global = structure;
    Buffer_Standard objects(64, buffer_grow, 1);
    SaveGame_WriteAll(&objects);
    Put("saved_game", "objects", Written(objects));
    // The ended instances' section: the structure holds an instance the room let go of too.
    auto* gone = new CInstance(6.0f, 7.0f, 100003, 0, false);
    RValue_SetString(gone->VariableRef(0), "left");
    // This instance is put neither in the room's list nor in the id table, so the save can come
    // upon it only by way of the structure's "gone" member.
    gone->Retire();
    RValue goneValue = RValue_MakeUndefined();
    goneValue.kind = VALUE_OBJECT;
    goneValue.obj = gone;
    // made still points at the structure that the global now holds, so adding to it here changes
    // what the next save writes.
    made->AddRValue("gone", &goneValue, kJSAttributesAssigned);
    Buffer_Standard ended(64, buffer_grow, 1);
    SaveGame_WriteAll(&ended);
    Put("saved_game", "ended", Written(ended));
    *global = RValue_MakeUndefined();
    // Deleted only after the global was cleared above, so the global no longer leads to the
    // structure that holds this pointer. The room's own instances are left to the call below.
    delete gone;
    Run_FreeRunningRooms();
}

void Values() {
    RValue array = RValue_MakeReal(0);
    RValue text = RValue_MakeString("text");
    const RValue half = RValue_MakeReal(1.5);
    Array_SetValue(&array, &half, 0);
    Array_SetValue(&array, &text, 1);
    // One value of each of five kinds, saved back to back in one buffer. The array has a number
    // and the same text inside it, so the reader must also follow a nested value. The entries are
    // plain copies: only array and text are released, once each, after the saving.
    RValue values[] = {RValue_MakeReal(-2.25), text, array, RValue_MakeBool(true), RValue_MakeUnset()};
    Buffer_Standard all(16, buffer_grow, 1);
    for (const RValue& v : values) RValue_Save(&v, &all);
    Put("value_serial", "values", Written(all));
    RValue_Release(&array);
    RValue_Release(&text);
}

void DataStructures() {
    // The names of the built-ins for one kind of structure. The five kinds share the same create,
    // add, write and destroy pattern, so one loop serves them; the grid takes a size and cell
    // positions, and is handled apart.
    struct Form {
        const char* target;
        const char* create;
        const char* add;
        const char* write;
        const char* destroy;
    };
    const Form forms[] = {
        {"map", "ds_map_create", "ds_map_add", "ds_map_write", "ds_map_destroy"},
        {"list", "ds_list_create", "ds_list_add", "ds_list_write", "ds_list_destroy"},
        {"queue", "ds_queue_create", "ds_queue_enqueue", "ds_queue_write", "ds_queue_destroy"},
        {"stack", "ds_stack_create", "ds_stack_push", "ds_stack_write", "ds_stack_destroy"},
        {"priority", "ds_priority_create", "ds_priority_add", "ds_priority_write", "ds_priority_destroy"},
    };
    RValue key = RValue_MakeString("key");
    for (const Form& f : forms) {
        // Fuzz_TakeReal releases the call's result and keeps its number, which is wrapped again as
        // a value to be passed several times. A result that is not a number would count as index
        // 0.
        const RValue index = RValue_MakeReal(Fuzz_TakeReal(Fuzz_Call(f.create, {})));
        // The two calls swap the string and the number, so each stands once as the first argument
        // after the index and once as the second.
        Fuzz_CallAndRelease(f.add, {index, key, RValue_MakeReal(7)});
        Fuzz_CallAndRelease(f.add, {index, RValue_MakeReal(3), key});
        Put("ds_read", f.target, TextResult(Fuzz_Call(f.write, {index})));
        Fuzz_CallAndRelease(f.destroy, {index});
    }
    const RValue grid = RValue_MakeReal(Fuzz_TakeReal(Fuzz_Call("ds_grid_create", {RValue_MakeReal(2), RValue_MakeReal(2)})));
    // One cell of the four is set, to a string; the others keep what the grid was created with.
    Fuzz_CallAndRelease("ds_grid_set", {grid, RValue_MakeReal(1), RValue_MakeReal(1), key});
    Put("ds_read", "grid", TextResult(Fuzz_Call("ds_grid_write", {grid})));

    const RValue map = RValue_MakeReal(Fuzz_TakeReal(Fuzz_Call("ds_map_create", {})));
    Fuzz_CallAndRelease("ds_map_add", {map, key, RValue_MakeReal(1)});
    Put("json", "encoded", TextResult(Fuzz_Call("json_encode", {map})));
    RValue secureName = RValue_MakeString("secure.dat");
    // The encrypted form exists only as a file, so it is written to the save area that Fuzz_Start
    // made and read back from there.
    Fuzz_CallAndRelease("ds_map_secure_save", {map, secureName});
    RValue_Release(&secureName);
    int32_t size = 0;
    uint8_t* secure = LoadSave_ReadSaveFile("secure.dat", &size);
    // Both seeds need at least one byte after the header. If the file is missing or shorter,
    // secure_map gets no seed and the run goes on.
    if (secure != nullptr && size > kSecureHeaderDigits) {
        // The first byte tells the two layouts apart: 1 is followed by the file without its first
        // kSecureHeaderDigits bytes, 0 by the file as it was saved, header and all.
        std::vector<uint8_t> seed = {1};  // the target puts this machine's header first
        seed.insert(seed.end(), secure + kSecureHeaderDigits, secure + size);
        Put("secure_map", "map", seed);
        std::vector<uint8_t> whole = {0};
        whole.insert(whole.end(), secure, secure + size);
        Put("secure_map", "whole", whole);
    }
    MemoryManager::Free(secure);
    RValue_Release(&key);
}

void Streams() {
    CStream stream;
    stream.WriteInteger(7);
    stream.WriteReal(2.5);
    stream.WriteBoolean(true);
    stream.WriteInt64(-9);
    stream.WriteString("text");
    CStream inner;
    inner.WriteInteger(1);
    // Puts a stream inside the stream, so the reader of the hex text also meets a compressed part
    // after the plain values.
    stream.WriteCompressedStream(&inner);
    char* hex = nullptr;
    stream.ToHex(&hex);
    Put("stream_hex", "stream", hex != nullptr ? hex : "");
    MemoryManager::Free(hex);

    const char plain[] = "compressed stream compressed stream compressed stream";
    CStream source;
    // sizeof counts the closing zero, so 54 bytes go in. The text repeats itself so that deflate
    // has earlier bytes to refer back to.
    source.SetExternal(plain, sizeof plain);
    CStream deflated;
    Stream_Deflate(&source, &deflated, 6);
    // After writing, the position stands at the end of the stream and so equals the number of
    // bytes in it. The same holds for the other streams stored this way.
    Put("compressed", "zlib", deflated.GetData(), static_cast<size_t>(deflated.GetPosition()));
    CStream record;
    CStream body;
    body.Write(plain, sizeof plain);
    // The same text again, but wrapped by the stream's own record form, where the seed before it
    // is what Stream_Deflate gives.
    record.WriteCompressedStream(&body);
    Put("compressed", "record", record.GetData(), static_cast<size_t>(record.GetPosition()));

    std::vector<char> base64(Base64_EncodedBytes(sizeof plain));
    Base64_Encode(plain, sizeof plain, base64.data());
    // The 54 bytes become 72 characters (54 / 3 * 4). Put receives a plain pointer and stops at
    // the first zero, so the array must have a zero after the text.
    Put("base64", "text", base64.data());
}

// A path record of the stream form (record version 530): kind, closed, precision, the points.
void PutPathRecord(CStream* stream) {
    stream->WriteInteger(530);
    stream->WriteInteger(0);
    stream->WriteBoolean(false);
    stream->WriteInteger(4);
    stream->WriteInteger(2);
    // Three numbers for each of the two points announced just before: (0, 0, 100) and (64, 32,
    // 100). Adding a point means raising that count as well.
    for (double v : {0.0, 0.0, 100.0, 64.0, 32.0, 100.0}) stream->WriteReal(v);
}

void Records() {
    // A 2 x 2 24-bit BMP: file header, information header, rows padded to 4 bytes, bottom row first.
    std::vector<uint8_t> bmp = {'B', 'M'};
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bmp.push_back(uint8_t(v)); bmp.push_back(uint8_t(v >> 8)); };
    // The file header's sizes: the pixels begin at 54, after 14 bytes of file header and 40 of
    // information header, and take 16 bytes, two rows of 8. The file's full size is therefore 70.
    u32(54 + 16), u32(0), u32(54);
    u32(40), u32(2), u32(2), u16(1), u16(24), u32(0), u32(16), u32(2835), u32(2835), u32(0), u32(0);
    for (int row = 0; row < 2; ++row) {
        // Six colour bytes and two of padding make a row of 8. The largest value is 40 * (1 + 5) =
        // 240, which still fits a byte.
        for (int i = 0; i < 6; ++i) bmp.push_back(uint8_t(40 * (row + i)));
        bmp.push_back(0), bmp.push_back(0);
    }
    Put("bitmaps", "bmp24", bmp);
    CBitmap32 red(2, 2, 0xFFFF0000u);
    CStream record;
    red.WriteToStream(&record);
    Put("bitmaps", "record", record.GetData(), static_cast<size_t>(record.GetPosition()));

    CCameraManager cameras;
    cameras.CreateCamera();
    // The first camera keeps its defaults and the second has one value changed, so the block holds
    // two cameras that differ.
    cameras.CreateCamera()->SetViewX(32.0f);
    Buffer_Standard block(64, buffer_grow, 1);
    cameras.Serialise(&block);
    Put("saved_blocks", "cameras", Written(block));
    // A fresh room with nothing added to it, so this is the layer block at its smallest.
    CRoom room;
    Buffer_Standard layers(64, buffer_grow, 1);
    Layer_WriteRoomLayers(&room, &layers);
    Put("saved_blocks", "layers", Written(layers));

    // The two versions hold the same table of two slots but frame it differently: 420 has the
    // slots one after another in plain form, 800 has each as a compressed record of its own.
    for (int32_t version : {420, 800}) {
        CStream table;
        table.WriteInteger(version);
        table.WriteInteger(2);
        for (bool present : {false, true}) {  // an empty slot, then a path
            CStream slot;
            // An empty slot is this one boolean and nothing more; the name and the path record
            // follow only when it is true.
            slot.WriteBoolean(present);
            if (present) {
                slot.WriteString("pth");
                PutPathRecord(&slot);
            }
            if (version == 420) {
                table.Write(slot.GetData(), slot.GetPosition());
            } else {
                table.WriteCompressedStream(&slot);
            }
        }
        Put("path_stream", "v" + std::to_string(version), table.GetData(), static_cast<size_t>(table.GetPosition()));
    }
}

void Files() {
    Buffer_Standard typed(16, buffer_grow, 1);
    // Walks the type constants by number, so each from buffer_u8 to buffer_text is written once
    // into one buffer. The two text types get a string; the others get their own type number, a
    // small value.
    for (int32_t type = buffer_u8; type <= buffer_text; ++type) {
        RValue v = type == buffer_string || type == buffer_text ? RValue_MakeString("s") : RValue_MakeReal(type);
        typed.Write(type, &v);
        RValue_Release(&v);
    }
    Put("buffer_load", "typed", Written(typed));

    // Clears the table first so that it holds just the two entries added here. It then goes
    // through the save area and back, since HighScore_Save writes a file.
    HighScore_Clear();
    HighScore_Add("first", 300);
    HighScore_Add("second", 200);
    HighScore_Save("hiscore.dat");
    int32_t size = 0;
    uint8_t* table = LoadSave_ReadSaveFile("hiscore.dat", &size);
    if (table != nullptr) Put("hiscore", "table", table, static_cast<size_t>(size));
    MemoryManager::Free(table);
    Put("achievement_cache", "posts",
        Achievement_WriteCache({{1, "score", 300}, {2, "gold", 0x3F800000u}, {7, "other", 9}}));

    InputVisibleState state{};
    // Room for two full frames and ten bytes more, which stay zero, so the recording does not end
    // on a frame's boundary.
    std::vector<uint8_t> frames(kInputFrameBytes * 2 + 10);
    InputRecord_Encode(state, frames.data());
    InputRecord_Encode(state, frames.data() + kInputFrameBytes);
    Put("playback", "frames", frames);
}

void Texts() {
    Put("ini", "sections", "[a]\nb=1\nc = \"two words\"\n; note\n[d]\ne=f\n");
    Put("options_ini", "options",
        "[Windows]\nVertexBufferMethod=2\nSleepMargin=10\n[DEFAULT]\nOrientPortrait=True\nDebug=False\n"
        "Trace=1\ndebugIP=127.0.0.1:6502\n[VirtualButtons]\ncount=1\n");
    Put("json", "nested", R"({"a": [1, 2.5, "x", true, null, {"b": {}}], "c": -1e3})");
    // The awkward cases of the format in one text: a comma inside quotes, a doubled quote standing
    // for one, empty cells, both kinds of line end, and a last line without any.
    Put("csv", "table", "a,b,c\n1,\"two, three\",4\n\"q\"\"uote\",,\r\nlast");
    Put("d3d_model", "cylinder",
        "100\r\n3\r\n0     5.0000     0.0000\r\n11 0 0 0 10 10 10 1 1 1 24\r\n3 1 2 3 255 0.5\r\n");
}

// The skeleton runtime's readers: an atlas, a zero byte, a skeleton JSON.
void Skeletons() {
    // The '\0' is added as a character and not inside a literal, because a literal would be cut
    // there when made into a std::string. It marks where the atlas ends and the JSON begins.
    const std::string hero = std::string(skeleton_fixtures::kHeroAtlas) + '\0' + skeleton_fixtures::kHeroJson;
    Put("skeleton", "hero", hero);
    // The names must agree across both halves: the mesh's path "a" is the atlas region, its slot
    // "s" hangs on bone "b", and the animation refers to that slot and bone. The six vertex
    // numbers make three points, which the triangle's indices 0 to 2 use.
    Put("skeleton", "mesh", std::string("page p.png 16 16\nregion a 0 0 8 8 rotate\n") + '\0' +
        R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root", "rotation": 30, "scaleX": -1}],
            "slots": [{"name": "s", "bone": "b", "attachment": "m"}],
            "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "m", "type": "mesh", "path": "a",
              "vertices": [0, 0, 4, 0, 0, 4], "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}]}],
            "animations": [{"name": "a", "slots": [{"slot": "s", "color": [{"time": 0, "color": [1, 0, 0, 1]}],
              "attachment": [{"time": 1, "name": null}]}], "bones": [{"bone": "b", "scale": [{"time": 0.5, "x": 2}],
              "translate": [{"time": 0, "x": 1, "curve": "stepped"}, {"time": 2, "y": 3}]}]}]})");
}

void Images() {
    using namespace image_fixtures;
    std::vector<uint8_t> rgba;
    // Sixteen pixels with i up to 15, so the channels reach at most 240, 255 and 120 and none
    // wraps around.
    for (int i = 0; i < 4 * 4; ++i) rgba.insert(rgba.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), 7, uint8_t(i * 8)});
    Put("images", "rgba.png", EncodeRgbaPng(4, 4, rgba));
    // Each kind libpng turns into 8-bit RGBA by another way: a palette with transparency, 1-bit
    // grey, grey with alpha, 16-bit colour.
    Put("images", "palette.png", EncodePng({2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 0}, {255, 0, 0, 0, 0, 255}, {128}}));
    // At one bit a pixel a row of eight fits one byte. 0xA5 is 10100101 and 0x5A is 01011010, so
    // the second row is the first inverted.
    Put("images", "grey1.png", EncodePng({8, 2, PNG_COLOR_TYPE_GRAY, 1, {0xA5, 0x5A}, {}, {}}));
    Put("images", "greyalpha.png", EncodePng({1, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 200, 20, 100}, {}, {}}));
    // A zTXt chunk that claims 1.6 GB in a file of 50 bytes: refused without that allocation.
    Put("images", "hugechunk.png", std::vector<uint8_t>{
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x10, 0x02, 0x00, 0x00, 0x00, 0xC0, 0xE7, 0x8F,
        0x9D, 0x62, 0xB5, 0xB8, 0x44, 0x7A, 0x54, 0x58, 0x74, 0x49, 0x44, 0x41, 0x54, 0x44, 0xAE, 0x42,
        0x60, 0x82,
    });
    Put("images", "rgb16.png", EncodePng({1, 1, PNG_COLOR_TYPE_RGB, 16, {1, 2, 3, 4, 5, 6}, {}, {}}));
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8 * 8; ++i) rgb.insert(rgb.end(), {uint8_t(i * 4), uint8_t(i % 8 * 32), uint8_t(255 - i * 4)});
    Put("images", "rgb.jpg", EncodeJpeg(8, 8, rgb));
    const std::vector<GifColorType> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    Put("images", "screen.gif", EncodeGif({3, 2, 0, 0, 3, 2, {0, 1, 2, 3, 2, 1}, colours, false, -1}));
    // A frame of its own colours at an offset, partly off the screen, with a transparent index.
    Put("images", "frame.gif", EncodeGif({4, 4, 2, 1, 3, 2, {1, 1, 0, 3, 3, 2}, colours, true, 3}));
    // Nine rows are enough for each of the four interlace passes to have one: rows 0 and 8, then
    // 4, then 2 and 6, then 1, 3, 5 and 7. The 18 pixels all use colour 2.
    GifSpec interlaced{2, 9, 0, 0, 2, 9, std::vector<uint8_t>(18, 2), colours, false, -1};
    interlaced.interlaced = true;
    Put("images", "interlaced.gif", EncodeGif(interlaced));
}

void Sounds() {
    // Ogg Vorbis from the tests' encoder tool: mono and stereo, and one damaged after its headers.
    const std::string ogg = Folder("ogg");
    // The tool writes straight into the folder, without Put. The && stops at the first file that
    // fails, and the run then ends; a missing MP3 encoder below only gives a message, as the
    // frames made here still provide a seed.
    const bool made = OggTone(ogg + "/mono.ogg", 440, 0.05, 8000, 1) && OggTone(ogg + "/stereo.ogg", 660, 0.05, 11025, 2) &&
                      OggTone(ogg + "/damaged.ogg", 440, 0.1, 8000, 1, true);
    if (!made) {
        std::fprintf(stderr, "fuzz_seeds: oggtone failed\n");
        std::exit(1);
    }
    // MP3: a tone from the system's encoder, as the tests make theirs, and three silent frames made
    // here (MPEG-1 layer III, 128 kbit/s, 44.1 kHz, mono: 417 bytes each; all-zero side
    // information and main data decode as silence).
    if (!Mp3Tone(Folder("mp3") + "/tone.mp3", packwriter::MakeToneWav(440, 0.1, 8000, 1, 16)))
        std::fprintf(stderr, "fuzz_seeds: no lame: the mp3 seeds are the made frames only\n");
    std::vector<uint8_t> frames;
    for (int i = 0; i < 3; ++i) {
        const size_t at = frames.size();
        // Each new frame begins as 417 zeros and only its four header bytes are set. The length
        // follows from the header: 144 * 128000 / 44100 is 417 when rounded down, so the next
        // header lies just where a decoder looks for it.
        frames.resize(at + 417, 0);
        frames[at] = 0xFF, frames[at + 1] = 0xFB, frames[at + 2] = 0x90, frames[at + 3] = 0xC4;
    }
    Put("mp3", "silence.mp3", frames);
}

std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }
// Puts a packet header in front of the payload. By default the header tells the true length; a
// claimed value of 0 or more replaces it, which makes a frame whose header and payload disagree.
// The 64-bit type leaves -1 free to mean "not given".
std::string Framed(const std::string& payload, int64_t claimed = -1) {
    uint8_t header[kPacketHeaderBytes];
    Wire_PutPacketHeader(header, static_cast<uint32_t>(claimed < 0 ? static_cast<int64_t>(payload.size()) : claimed));
    return Bytes(header, sizeof header) + payload;
}
// The network targets' input: the set-up byte, the size of the peer's writes, the stream.
void PutStream(const std::string& target, const std::string& name, uint8_t setup, uint8_t step, const std::string& stream) {
    // The braces make a string of exactly these two characters, zeros included; with parentheses
    // the first would be taken as a count.
    Put(target, name, std::string{char(setup), char(step)} + stream);
}

void Network() {
    // Messages of 5, 0 and 300 bytes: an ordinary one, an empty one, and one whose length does not
    // fit a single byte.
    const std::string messages = Framed("hello") + Framed("") + Framed(std::string(300, 'm'));
    PutStream("net_stream", "framed", 0, 0, messages);
    // The same stream as before, delivered five bytes at a time, so frames are split across the
    // peer's writes.
    PutStream("net_stream", "cut", 0, 5, messages);
    PutStream("net_stream", "unframed", 0, 3, "plain text without a header");
    PutStream("net_stream", "server", 1, 7, Framed("abc") + "and an unframed tail");
    // The header claims one byte more than the largest frame allowed while only a single byte
    // follows, so a reader has to decide on the claim alone.
    PutStream("net_stream", "overcap", 0, 0, Framed("x", kMaxFrameBytes + 1));
    uint8_t debugger[kDebuggerHeaderSize] = {};
    Wire_PutU32(debugger, kDebuggerTag);
    Wire_PutU32(debugger + 4, kDebuggerHeaderSize);
    // The total counts the header and the four bytes of "ping". The framed message after it lies
    // outside that total and tests whether the reader stops at the right place.
    Wire_PutU32(debugger + 8, kDebuggerHeaderSize + 4);
    PutStream("net_stream", "debugger", 2, 9, Bytes(debugger, sizeof debugger) + "ping" + Framed("next"));

    uint8_t answer[kAnswerBytes];
    Wire_PutAnswer(answer);
    uint8_t confirmation[kConfirmationBytes];
    Wire_PutConfirmation(confirmation);
    const std::string greeting(kGreetingText, kGreetingBytes);
    PutStream("net_handshake", "client", 0, 6, greeting + Bytes(confirmation, sizeof confirmation) + Framed("after"));
    // The step equals the greeting's length, so the greeting comes whole in the first write and
    // the confirmation starts the next. In the seed before it, steps of six ignore those borders.
    PutStream("net_handshake", "whole", 0, kGreetingBytes, greeting + Bytes(confirmation, sizeof confirmation));
    PutStream("net_handshake", "refused", 0, 0, std::string(kRefusalText, kRefusalBytes));
    PutStream("net_handshake", "server", 1, 4, Bytes(answer, sizeof answer) + Framed("data"));
    // Uses the same set-up byte as the "server" seed, but sends the greeting where that one sends
    // the answer.
    PutStream("net_handshake", "wrong", 1, 0, greeting);

    // Datagrams: sender, 16-bit length, bytes.
    const auto datagram = [](uint8_t sender, const std::vector<uint8_t>& bytes) {
        // The length is stored low byte first: 300 bytes would give 0x2C, 0x01. Two bytes limit a
        // datagram to 65535.
        std::string record{char(sender), char(bytes.size() & 0xFF), char(bytes.size() >> 8)};
        return record + Bytes(bytes.data(), bytes.size());
    };
    const auto build = [](uint8_t kind, uint32_t sequence, const std::string& payload) {
        return Rely_BuildDatagram(kind, sequence, reinterpret_cast<const uint8_t*>(payload.data()), int32_t(payload.size()));
    };
    // The payload of an acknowledgement: two sequence numbers, 1 and 2, of four bytes each, which
    // is why 8 is passed as its size below.
    std::vector<uint8_t> acks(8);
    Wire_PutU32(acks.data(), 1);
    Wire_PutU32(acks.data() + 4, 2);
    std::vector<uint8_t> damaged = build(kRelyReliable, 3, "spoilt");
    // The bit is flipped after the datagram is built, so its content no longer matches what the
    // builder laid down.
    damaged.back() ^= 1;
    // Sender 1 sends sequence 1 twice, so the reader meets a repeat, and three different senders
    // are mixed in one stream.
    Put("net_rely", "reliable",
        std::string(1, '\1') + datagram(1, build(kRelyReliable, 1, "one")) + datagram(1, build(kRelyReliable, 1, "one")) +
            datagram(2, build(kRelyPlain, 0, "plain")) + datagram(1, Rely_BuildDatagram(kRelyAcknowledge, 2, acks.data(), 8)) +
            datagram(3, damaged));
    Put("net_rely", "plain", std::string(1, '\0') + datagram(1, {'a', 'b'}) + datagram(200, {'c'}));
}

// An archive written by libzip into the seed folder: a folder entry, stored and deflated files,
// an empty file and a name that leads outside.
void Archives() {
    const std::string path = Folder("unzip") + "/entries.zip";
    int error = 0;
    // ZIP_TRUNCATE drops the entries of an archive left by an earlier run, which would otherwise
    // still be there when these are added.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        std::fprintf(stderr, "fuzz_seeds: cannot make %s\n", path.c_str());
        std::exit(1);
    }
    const struct {
        const char* name;
        std::string bytes;
        zip_int32_t method;
    } entries[] = {{"folder/a.txt", "A", ZIP_CM_STORE}, {"b.txt", std::string(400, 'r'), ZIP_CM_DEFLATE},
                   {"empty", "", ZIP_CM_STORE}, {"../evil", "E", ZIP_CM_STORE}};
    zip_dir_add(archive, "folder", ZIP_FL_ENC_UTF_8);
    for (const auto& e : entries) {
        // With 0 as the last argument libzip neither copies nor frees the bytes, and it reads them
        // only in zip_close. The entries array must therefore live until after that call.
        zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, e.name, source, ZIP_FL_ENC_UTF_8);
        if (index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.method, 0);
    }
    // This is where the archive is really written, so errors in reading the sources or writing the
    // file appear here and not at the additions above.
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

// Texture blocks: an 8 x 8 size with the flags byte and a few block words of each format.
void TextureBlocks() {
    std::vector<uint8_t> seed = {8, 8, 0x03, 4};
    // Eight words of four bytes, lowest byte first, make 32 bytes of block data after the four
    // leading bytes. That is also what 8 x 8 pixels take at four bits each.
    for (uint32_t word : {0x1B1B1B1Bu, 0x8421FC21u, 0xFFFFFFFFu, 0x80008000u, 0x12345678u, 0x9ABCDEF0u, 0u, 1u})
        for (int b = 0; b < 4; ++b) seed.push_back(uint8_t(word >> (8 * b)));
    Put("texture_decoders", "blocks", seed);
    // Only the flags byte changes, so both seeds give the decoders the same blocks under different
    // flags.
    seed[2] = 0x00;
    Put("texture_decoders", "four_bit", seed);
}

// Vector sprite data of each version: solid, gradient and bitmap fills, fringes, a clipping item
// and masks.
void VectorSprites() {
    namespace vw = vector_writer;
    for (int32_t version : {4, 5, 6}) {
        vw::Data d;
        d.version = version;
        vw::Shape bitmap;
        // The id 9 is what the bitmap fill further down names in bitmapId; the two must stay the
        // same for the fill to find its picture.
        bitmap.kind = 2, bitmap.id = 9, bitmap.format = 5, bitmap.width = 2, bitmap.height = 2;
        bitmap.image = {0, 1, 0, 0, 1, 0, 0, 0};
        bitmap.palette = {255, 0, 0, 255, 0, 0, 255, 255};
        d.shapes.push_back(bitmap);
        vw::Shape shape = vw::SolidRectangle(1, 0xFF0000FF, 0, 0, 200, 200);
        vw::Fill gradient;
        gradient.kind = 2, gradient.form = 1, gradient.records = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
        vw::Fill fill;
        fill.kind = 3, fill.bitmapId = 9;
        // Added behind what SolidRectangle already put in the sub-shape, so one shape carries
        // solid, gradient and bitmap fills together.
        shape.subShapes[0].fills.push_back(gradient);
        shape.subShapes[0].fills.push_back(fill);
        shape.subShapes[0].lineColours = {0xFF00FF00};
        // A reference into shape, which push_back copies into d.shapes below. Changes made through
        // it after that copy would not reach the written data.
        vw::List& list = shape.subShapes[0].lists[0];
        list.lineStyle = 0;
        list.fillFringe = {0, 1, 1, 2};
        list.fillFringeVectors = {0, -1, 1, 0, 0, 1};
        d.shapes.push_back(shape);
        d.bounds = {0, 200, 0, 200};
        vw::Frame frame;
        vw::Item mask, item;
        // The mask clips up to depth 3 and the other item sits at depth 2, within that range, so
        // the item is drawn through the mask. Both use the rectangle with id 1.
        mask.shape = 1, mask.clipDepth = 3;
        item.shape = 1, item.depth = 2;
        frame.items = {mask, item};
        d.frames = {frame, frame};
        // Only version 6 gets mask data: one 4 x 4 mask given as sixteen values, which have to
        // match the width and height set here.
        if (version == 6) {
            d.maskWidth = d.maskHeight = 4;
            d.masks.push_back(vw::EncodeMask({1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1}));
        }
        Put("vector_sprite", "version" + std::to_string(version), vw::Write(d));
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR PACKAGE_TEXT...\n");
        return 2;
    }
    s_out = argv[1];
    // Comes before all writers: the built-in table is needed by the calls in DataStructures, and
    // the scratch save area by the secure map and the high scores, which are saved and read back.
    Fuzz_Start(true);
    // With no package texts on the command line this list is empty and only the package seeds are
    // left out.
    Packages(std::vector<std::string>(argv + 2, argv + argc));
    Bytecode();
    DebugPackets();
    SavedGames();
    Values();
    DataStructures();
    Streams();
    Files();
    Records();
    Texts();
    Skeletons();
    Images();
    Sounds();
    Network();
    Archives();
    TextureBlocks();
    VectorSprites();
    return 0;
}
