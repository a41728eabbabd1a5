// The debugger's side in process: the records' bytes from a small fixed state, the request
// handling on malformed requests (under the sanitizers: no read past a request, no write into
// code), and the link itself (the listening address, the peer filter, replies while a modal
// dialog is open).
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "../e2e/DebuggerClient.h"
#include "DsTestSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Code/VM_Break.h"
#include "Files/Context/Options.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugGameData.h"
#include "Files/Debug/DebugRecords.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Services/Profiler.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/zvServer.h"
#include "Files/Networking/zvSocket.h"
#include "Files/Run/Dialogs.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "MiniPackage.h"
#include "SDL/Dialog.h"
#include "VMHarness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first on every host: U32(0x500) gives 00 05 00 00. The expected bytes in these tests
// are spelled with it.
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The bits are copied rather than converted, low word first: 1.5 becomes the words 0 and
// 0x3FF80000.
Bytes F64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return Cat({U32(uint32_t(bits)), U32(uint32_t(bits >> 32))});
}

// Starts from a finished real so that the remaining fields are set, and clears v64 before v32 is
// written so that nothing of the real stays behind.
RValue Int32(int32_t v) {
    RValue value = RValue_MakeReal(0);
    value.v64 = 0;
    value.v32 = v;
    value.kind = VALUE_INT32;
    return value;
}

// What a writer put in its buffer.
Bytes Written(const IBuffer& buffer) { return Bytes(buffer.data, buffer.data + buffer.position); }

class DebugRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids are given out from 1 in an empty table, and the tests name ids 1 and 2 outright, so
        // references left by an earlier test would shift them.
        DebugRef_Clear();
        DsTables_Empty();  // the frame state counts their slots
    }
    void TearDown() override { DebugRef_Clear(); }
    // Starts at 16 bytes and must grow for longer records; an instance's takes 336.
    Buffer_Standard m_buffer{16, buffer_grow, 1};
    DebugWriter m_out{&m_buffer};
};

TEST_F(DebugRecords, ValuesOfEachKind) {
    RValue text;
    RValue_CreateString(&text, "ab");
    // A plain copy with its record pointer cleared: still of the string kind, but owning nothing.
    // Only text is released at the end.
    RValue none = text;
    none.str = nullptr;
    struct Case {
        const char* what;
        RValue value;
        Bytes bytes;
    };
    const Case cases[] = {
        {"number", RValue_MakeReal(1.5), Cat({U32(0), F64(1.5)})},
        {"bool", RValue_MakeBool(true), Cat({U32(13), F64(1.0)})},
        {"string: kind, byte count, text, zero", text, Cat({U32(1), U32(3), {'a', 'b', 0}})},
        {"string without a record", none, Cat({U32(1), U32(7), {'<', 'n', 'u', 'l', 'l', '>', 0}})},
        {"int32", Int32(-7), Cat({U32(7), U32(0xFFFFFFF9)})},
        {"int64", RValue_MakeInt64(int64_t{5} << 40), Cat({U32(10), U32(0), U32(0x500)})},
        {"undefined: the kind alone", RValue_MakeUndefined(), U32(5)},
    };
    for (const Case& c : cases) {
        // Going back to the start makes the position count this value's bytes alone, and the
        // position is what Written takes as the length.
        m_buffer.Seek(0, 0);
        Debug_WriteValue(&c.value, m_out);
        EXPECT_EQ(Written(m_buffer), c.bytes) << c.what;
    }
    RValue_Release(&text);
}

TEST_F(DebugRecords, ReferencesAreIdsOfLiveRecords) {
    RValue array{};
    array.kind = VALUE_ARRAY;
    array.arr = RValueArray_Create(&array);
    ZVObjectBase* object = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    RValue objectValue{};
    objectValue.kind = VALUE_OBJECT;
    objectValue.obj = object;

    // A reference is written as kind, id and a zero word. The three calls give 2 1 0, then 6 2 0,
    // then 2 1 0 again, as the array already has its id.
    Debug_WriteValue(&array, m_out);
    Debug_WriteValue(&objectValue, m_out);
    Debug_WriteValue(&array, m_out);
    EXPECT_EQ(Written(m_buffer), Cat({U32(2), U32(1), U32(0), U32(6), U32(2), U32(0), U32(2), U32(1), U32(0)}))
        << "ids, not addresses; one id per record";
    EXPECT_EQ(DebugRef_Array(1), array.arr);
    EXPECT_EQ(DebugRef_Object(2), object);
    EXPECT_EQ(DebugRef_Array(2), nullptr) << "an id of another kind";
    EXPECT_EQ(DebugRef_Object(77), nullptr) << "an id never given";

    // The id has to go together with the object: a debugger may still ask for it later, and a kept
    // pointer would lead into freed memory.
    ZVObjectBase::Free(object);
    EXPECT_EQ(DebugRef_Object(2), nullptr) << "a freed object's id names nothing";
    // Saved first, so that the comparison below does not depend on what the release leaves in
    // array.
    RValueArray* const held = array.arr;
    RValue_Release(&array);
    EXPECT_EQ(DebugRef_Array(1), held) << "the table holds the array while its id is known";
}

TEST_F(DebugRecords, AnInstanceWithoutABodyHasEighteenZeroPhysicsWords) {
    CInstance instance(10.0f, 20.0f, 100007, -1, false);
    instance.i_bboxdirty = false;
    *instance.VariableRef(3) = RValue_MakeReal(2.0);
    Debug_WriteInstance(m_out, &instance);
    const Bytes bytes = Written(m_buffer);
    // 336 bytes: words 0 to 78 are fixed, word 79 is the variable count, word 80 the variable's
    // id, and then come 4 bytes of kind and 8 of value.
    ASSERT_EQ(bytes.size(), 80u * 4 + 4 + 12) << "79 words, the count, one variable";
    auto word = [&](size_t i) { return Wire_GetU32(bytes.data() + 4 * i); };
    EXPECT_EQ(word(0), 100007u);
    float x, y;
    // The position is sent as 32-bit floats in words 2 and 3, so the bits are copied out instead
    // of being read as integers.
    std::memcpy(&x, bytes.data() + 8, 4);
    std::memcpy(&y, bytes.data() + 12, 4);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);
    for (size_t i = 56; i < 74; ++i) EXPECT_EQ(word(i), 0u) << "physics word " << i - 56;
    EXPECT_EQ(word(74), 0xFFFFFFFFu) << "no time line";
    EXPECT_EQ(word(79), 1u) << "one variable holds a value";
    // Slot 3 is sent as 100000 + 3. Locals use another base: slot 2 appears as 200002 in the frame
    // state test.
    EXPECT_EQ(word(80), 100003u);
    EXPECT_EQ(Bytes(bytes.begin() + 81 * 4, bytes.end()), Cat({U32(0), F64(2.0)}));
}

TEST_F(DebugRecords, FrameStateFlagBitsChooseTheOptionalParts) {
    // An empty output text still has length 1, for its terminating zero, so this part takes 4 + 1
    // + 6 * 4 = 29 bytes.
    const Bytes tail = Cat({U32(1), {0}, U32(0), U32(0), U32(0), U32(0), U32(0), U32(0)});  // output, six counts
    struct Case {
        int32_t flags;
        size_t extra;  // bytes beyond the words of the unflagged state
    };
    // Without a frame: u64 -1, globals, output, counts, instances, graphics, surfaces, error.
    m_buffer.Seek(0, 0);
    Debug_WriteFrameState(m_out, 0);
    const Bytes plain = Written(m_buffer);
    EXPECT_EQ(plain, Cat({U32(0xFFFFFFFF), U32(0xFFFFFFFF), U32(0), tail, U32(0), U32(0), U32(0), U32(1), {0}}));

    m_buffer.Seek(0, 0);
    Debug_WriteFrameState(m_out, kFrameGraphics);
    // The count word is there in the plain state too, holding 0, so the flag adds just the 38
    // words.
    EXPECT_EQ(m_buffer.position - plain.size(), 38u * 4) << "38 graphics words after their count";
    // Offset 45: 8 bytes of missing frame, 4 of globals, the 29 of tail and 4 for the instance
    // count.
    EXPECT_EQ(Wire_GetU32(m_buffer.data + 8 + 4 + tail.size() + 4), 38u);

    // With a frame: code address, pc, self, other, then locals, self and the call stack.
    VM_ArgCount = 0;
    CInstance self(0, 0, 100009, -1, false);
    self.i_bboxdirty = false;
    ZVObjectBase* locals = ZVObjectBase::Alloc(4, VALUE_UNSET, true);
    locals->slots[2] = RValue_MakeReal(8.0);
    // Zeroed, so the frame has no code, and the two address words are expected to be 0.
    VMExecFrame frame{};
    frame.self = &self;
    frame.other = &self;
    frame.locals = locals;
    frame.pc = 12;
    VM_CurrentFrame = &frame;
    // Locals and self that were not asked for leave a count of 0. The call stack differs: without
    // its flag its word is 0xFFFFFFFF, so a reader can tell "not sent" from "empty".
    const struct {
        int32_t flags;
        Bytes frameBytes;
    } withFrame[] = {
        {0, Cat({U32(0), U32(0), U32(12), U32(100009), U32(100009), U32(0), U32(0), U32(0xFFFFFFFF)})},
        {kFrameLocals, Cat({U32(0), U32(0), U32(12), U32(100009), U32(100009), U32(1), U32(200002), U32(0), F64(8.0),
                            U32(0), U32(0xFFFFFFFF)})},
        {kFrameCallStack, Cat({U32(0), U32(0), U32(12), U32(100009), U32(100009), U32(0), U32(0), U32(0), U32(0)})},
    };
    for (const auto& c : withFrame) {
        m_buffer.Seek(0, 0);
        Debug_WriteFrameState(m_out, c.flags);
        const Bytes got = Written(m_buffer);
        ASSERT_GE(got.size(), c.frameBytes.size());
        // Only the front is compared, since the parts behind it are those checked above without a
        // frame.
        EXPECT_EQ(Bytes(got.begin(), got.begin() + c.frameBytes.size()), c.frameBytes) << "flags " << c.flags;
    }
    m_buffer.Seek(0, 0);
    Debug_WriteFrameState(m_out, kFrameSelf);
    // Byte 24 follows six words: two of address, pc, self, other and the locals count. The record
    // then begins with the instance's id at byte 28.
    EXPECT_EQ(Wire_GetU32(m_buffer.data + 24), 1u) << "self's record follows";
    EXPECT_EQ(Wire_GetU32(m_buffer.data + 28), 100009u);
    // The frame and the instance are locals of this test, so the global has to let go of them
    // before they are destroyed.
    VM_CurrentFrame = nullptr;
    ZVObjectBase::Free(locals);
}

TEST_F(DebugRecords, PageHeadersAndCodePadding) {
    struct Case {
        int32_t size, start;
        int32_t first, n;
    };
    // A start of -1 asks for the whole blob, which is granted up to 50 bytes: 50 is sent entire,
    // while 120 gives only its size and n = 0. With a start, a page holds at most 50 bytes or what
    // is left: from 100 of 120 that is 20, from 10 it is 50. A start past the end gives an empty
    // page, not an error.
    const Case cases[] = {{120, -1, 0, 0}, {50, -1, 0, 50}, {120, 100, 100, 20}, {120, 10, 10, 50}, {5, 9, 9, 0}};
    for (const Case& c : cases) {
        m_buffer.Seek(0, 0);
        // Preset to a value no case expects, so an output left unwritten is noticed.
        int32_t first = -1, n = -1;
        Debug_WritePageHeader(m_out, c.size, c.start, &first, &n);
        EXPECT_EQ(Written(m_buffer), Cat({U32(uint32_t(c.size)), U32(uint32_t(c.n))})) << c.size << " from " << c.start;
        EXPECT_EQ(first, c.first);
    }
    // A 10-byte blob (no package carries one: the loader refuses such lengths) gets 2 zero bytes.
    const uint8_t blob[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    m_buffer.Seek(0, 0);
    Debug_WriteCodeEntry(m_out, 3, "e", blob, 10);
    EXPECT_EQ(Written(m_buffer), Cat({U32(3), U32(2), {'e', 0}, U32(10), Bytes(blob, blob + 10), {0, 0}}));
}

// ---- requests --------------------------------------------------------------------------------

const std::string kRequestGame =
    MiniPackage("Requests").Code(MiniPackage_Entry("zv_probe", "push.i 70000\nconv.i.v\npopz.v\n")).Text();

class DebugRequests : public VMHarness {
protected:
    void SetUp() override {
        VMHarness::SetUp();
        // A connected local pair takes the place of a network link: requests are handled with one
        // end, and the test reads the replies from the other.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair), 0);
        m_connection = new zvSocket(m_pair[0], kSocketTcp, false);
        DebugRef_Clear();
    }
    void TearDown() override {
        delete m_connection;  // closes its end
        close(m_pair[1]);
        DebugRef_Clear();
        VMHarness::TearDown();
    }
    // The length counts the four header words, 16 bytes, as well as the arguments. A lengthWord of
    // 0 or more replaces it, which is how the cases below lie about their size.
    Bytes Request(uint32_t command, const Bytes& args, int32_t lengthWord = -1) {
        const uint32_t length = lengthWord >= 0 ? uint32_t(lengthWord) : uint32_t(16 + args.size());
        return Cat({U32(0xBE11C0DE), U32(44), U32(length), U32(command), args});
    }
    // Handles one request given exactly its bytes; what came back on the connection.
    Bytes Answer(const Bytes& request) {
        ProcessDebugPacket(m_connection, &m_reply, request.data(), int32_t(request.size()));
        Bytes got(1 << 16);
        // The request is handled on this thread, so a reply is already waiting when the call
        // returns. Not blocking turns "no reply" into an empty result instead of a hang.
        const ssize_t n = recv(m_pair[1], got.data(), got.size(), MSG_DONTWAIT);
        got.resize(n > 0 ? size_t(n) : 0);
        return got;
    }
    // Skips the three header words of a reply. One too short to have them is returned whole, so a
    // comparison shows what did arrive.
    Bytes Payload(const Bytes& reply) { return reply.size() >= 12 ? Bytes(reply.begin() + 12, reply.end()) : reply; }

    int m_pair[2] = {-1, -1};
    zvSocket* m_connection = nullptr;
    Buffer_Standard m_reply{64, buffer_grow, 1};
};

TEST_F(DebugRequests, MalformedRequestsAreRefusedOrAnsweredWithTheirMarkers) {
    ASSERT_TRUE(Load(kRequestGame));
    CCode* probe = Entry("zv_probe");
    ASSERT_NE(probe, nullptr);
    VM_Prepare(probe->code);
    // Copied after VM_Prepare, so that whatever preparing does to the words is not mistaken for
    // damage done by a request.
    const Bytes code(probe->code->words, probe->code->words + probe->code->size);
    const uint64_t address = Debug_CodeAddress(probe);
    // The 64-bit address travels as two words, the low one first. The case with 999 << 32
    // therefore arrives as 0 and 999, a high word that belongs to no entry.
    auto breakpoint = [&](uint64_t at) { return Cat({U32(0), U32(1), U32(uint32_t(at)), U32(uint32_t(at >> 32)), U32(1)}); };
    // A watch of 8 bytes whose one variable site lies past its code.
    const Bytes watchOutside = Cat({U32(1), U32(5), U32(2), {'w', 0}, U32(8), Bytes(8, 0), U32(1), U32(2), {'x', 0},
                                    U32(1), U32(4), U32(0), U32(0), U32(0)});
    const Bytes header = Request(1, {});
    // Written like a string value: kind 1, then the length 19, which is 18 characters and the
    // terminating zero.
    const Bytes unable = Cat({U32(1), U32(19), Bytes{'U', 'n', 'a', 'b', 'l', 'e', ' ', 't', 'o', ' ', 'e', 'v', 'a', 'l',
                                                     'u', 'a', 't', 'e', 0}});
    // A fuzzer's finding: a pop whose target comes from the stack leaves the check without a known
    // stack, and the operators after it popped past the watch's stack start.
    const Bytes lostTrack = Cat({U32(1), U32(6), U32(2), {'w', 0}, U32(12),
                                 Bytes{0x10, 0xff, 0xff, 0x05, 0xc2, 0x3f, 0x00, 0x14, 0x00, 0x31, 0xa0, 0x0c}, U32(0), U32(0),
                                 U32(0), U32(0)});
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;  // empty: refused, nothing sent
    };
    // Three outcomes are told apart. Broken headers and bad breakpoints get no reply. A count or
    // string larger than the request is answered with a count of 0, not with the part that did
    // fit. A reference or watch that leads nowhere is answered with its own ids echoed and an
    // empty or "unable" result, so the debugger can match it to its question.
    const Case cases[] = {
        {"a truncated header", Bytes(header.begin(), header.begin() + 12), {}},
        {"a length word below 16", Request(1, U32(0), 12), {}},
        {"a length word beyond what arrived", Request(1, U32(0), 400), {}},
        {"an instance count beyond the payload", Request(7, Cat({U32(1000), U32(5)})), U32(0)},
        {"a page count beyond the payload", Request(13, Cat({U32(0x40000000)})), U32(0)},
        {"a batch count beyond the payload", Request(19, Cat({U32(9), U32(7)})), U32(0)},
        {"a string running past the request", Request(17, Cat({U32(0), U32(0), U32(0), U32(0), U32(1), U32(999), {'a'}})),
         U32(0)},
        {"a breakpoint off an instruction boundary", Request(9, breakpoint(address + 4)), {}},
        {"a breakpoint past the code", Request(9, breakpoint(address + 400)), {}},
        {"a breakpoint outside every code entry", Request(9, breakpoint((uint64_t{999} << 32) + 0)), {}},
        {"patch offsets outside the watch code", Request(10, watchOutside), Cat({U32(1), U32(5), unable})},
        {"watch code whose stack the check cannot follow", Request(10, lostTrack), Cat({U32(1), U32(6), unable})},
        {"an object reference naming no live record", Request(8, Cat({U32(1), U32(42), U32(0)})),
         Cat({U32(1), U32(42), U32(0), U32(0)})},
        {"an array reference naming no live record", Request(12, Cat({U32(1), U32(42), U32(0), U32(0)})),
         Cat({U32(1), U32(42), U32(0), U32(0), U32(0), U32(0)})},
        {"a data structure that does not exist", Request(13, Cat({U32(1), U32(0), U32(3), U32(0)})),
         Cat({U32(1), U32(0), U32(3), U32(0), U32(0xFFFFFFFF)})},
    };
    // The cases share one connection and one loaded game, so a reply or change left over from one
    // would show up in the next.
    for (const Case& c : cases) {
        const Bytes reply = Answer(c.request);
        if (c.reply.empty()) {
            EXPECT_TRUE(reply.empty()) << c.what;
        } else {
            ASSERT_GE(reply.size(), 12u) << c.what;
            // The second word of a reply is its full length, header included.
            EXPECT_EQ(Wire_GetU32(reply.data() + 4), reply.size()) << c.what;
            EXPECT_EQ(Payload(reply), c.reply) << c.what;
        }
        for (const VMBreakpoint& slot : VM_Breakpoints)
            EXPECT_TRUE(slot.address == kFreeBreakpoint) << c.what << ": no breakpoint taken";
        EXPECT_EQ(Bytes(probe->code->words, probe->code->words + probe->code->size), code) << c.what << ": code untouched";
    }

    // A sound breakpoint: on an instruction start of a known entry (the pushed int32 is the only
    // instruction with an operand, so offset 8 starts the next one).
    Answer(Request(9, breakpoint(address + 8)));
    // The request's address has become a pointer into the entry's code, 8 bytes in, and the first
    // slot is taken.
    EXPECT_EQ(VM_Breakpoints[0].address, probe->code->words + 8);
    // The slot points into code that belongs to this test's game, so it is emptied before the
    // harness takes that down.
    VM_ClearBreakpoints();
}

TEST_F(DebugRequests, AStatusReplyCarriesTheProfileOfTheFramesSinceTheLastOne) {
    CProfiler_Init(nullptr, 0);  // sampling, as with the debug server
    CProfiler_Enable(true);
    CProfiler_BeginFrame();
    // The zone is opened inside the frame and closed before it, so it hangs below the root and the
    // tree has at least two nodes.
    CProfiler_BeginZone(kZoneBuiltin, 3);
    CProfiler_EndZone();
    CProfiler_EndFrame();
    // The profile follows the fixed words and the output text.
    auto profile = [&]() {
        const Bytes payload = Payload(Answer(Request(1, Cat({U32(7), U32(1)}))));
        // Six fixed words come before the text's length word. The profile begins behind the text,
        // so a text of 1 byte puts it at 24 + 4 + 1 = 29.
        const size_t text = 24;
        // An ASSERT cannot be used in a lambda that returns a value, hence the check followed by
        // an early return, which keeps the read below inside the payload.
        EXPECT_GE(payload.size(), text + 4);
        if (payload.size() < text + 4) return Bytes{};
        return Bytes(payload.begin() + long(text + 4 + Wire_GetU32(payload.data() + text)), payload.end());
    };
    const Bytes first = profile();
    ASSERT_GE(first.size(), 20u);
    EXPECT_EQ(Wire_GetU32(first.data()), 1u) << "one frame";
    EXPECT_GE(Wire_GetU32(first.data() + 16), 2u) << "the root and the built-in's node";
    // The fifth word is the node count and each node takes 20 bytes, so with two nodes the sample
    // block starts at 20 + 40 = 60.
    const size_t samples = 20 + 20 * size_t(Wire_GetU32(first.data() + 16));  // after five words a node
    ASSERT_GE(first.size(), samples + 4);
    EXPECT_EQ(Wire_GetU32(first.data() + samples), 1u) << "the sample block of sampling mode";
    // Sending a profile also resets it; with no frame since then, the whole block shrinks to a
    // single zero word.
    EXPECT_EQ(profile(), U32(0)) << "counted afresh: nothing since the last reply";
    CProfiler_Shutdown();
}

// ---- the link ---------------------------------------------------------------------------------

class DebugServerLink : public ::testing::Test {
protected:
    void TearDown() override {
        Debug_StopServer();
        g_Options.debugIP.clear();
        g_Options.debugPort = 0;
        Dialog_SetBackend(nullptr);
    }
};

TEST_F(DebugServerLink, ListensOnLoopbackOrTakesOnlyTheDebugIpHost) {
    // Port 0 lets the system pick a free one; the port really used is read back from the server.
    ASSERT_TRUE(Debug_StartServer(0));
    SocketAddress local;
    ASSERT_TRUE(Sock_LocalAddress(Debug_Server()->listener->handle, &local));
    EXPECT_EQ(local.ip, kLoopbackAddress);
    EXPECT_EQ(Debug_Server()->onlyPeer, kAnyAddress);
    Debug_StopServer();

    g_Options.debugIP = "10.1.2.3";
    ASSERT_TRUE(Debug_StartServer(0));
    ASSERT_TRUE(Sock_LocalAddress(Debug_Server()->listener->handle, &local));
    EXPECT_EQ(local.ip, kAnyAddress) << "another host: every interface";
    EXPECT_EQ(Debug_Server()->onlyPeer, 0x0A010203u);
    DebuggerClient stranger;
    ASSERT_TRUE(stranger.ConnectRaw(Debug_Server()->port, 5));
    // When the refusal works, no connection ever appears and the loop runs through all 50 ticks.
    for (int i = 0; i < 50 && !Debug_IsConnected(); ++i) Debug_Tick();
    EXPECT_EQ(stranger.ReadRaw(6, 5), "CV:BYE") << "a peer from another address is refused";
    EXPECT_FALSE(Debug_IsConnected());
}

// The socket table is emptied at the end of every pass of the restart loop, the server lives on.
// A game of the next pass makes a socket once start-up has made the ping anew: the debugger pings
// through its own socket, and the one it closes when a debugger connects is not the game's.
TEST_F(DebugServerLink, EachPassOfTheRestartLoopMakesThePingAnewBesideTheGamesSockets) {
    // Made first, because its port has to be in the options before the server starts.
    UdpListener listener;
    g_Options.debugIP = "127.0.0.1";
    g_Options.debugPort = listener.port();
    ASSERT_TRUE(Debug_StartServer(0));
    ASSERT_GE(Debug_PingSocket(), 0);
    // The end of the pass, and the next pass's start-up.
    Debug_ReleasePingSocket();
    // The ping socket was released just before. A slot number remembered beyond this point could
    // later name a socket of the game's.
    Network_ShutdownAll();
    EXPECT_EQ(Debug_PingSocket(), -1);
    Debug_RemakePingSocket();
    const int32_t ping = Debug_PingSocket();
    ASSERT_GE(ping, 0);
    // Allocated after the ping was remade, as a game would do it, so the two have to end up in
    // different slots.
    const int32_t game = Network_AllocSlot();
    ASSERT_GE(game, 0);
    EXPECT_NE(game, ping);
    Debug_Tick();
    const std::vector<uint8_t> datagram = listener.Receive(5);
    // 12 bytes of header and the 8 characters of the text, without a terminating zero.
    ASSERT_EQ(datagram.size(), 20u);
    EXPECT_EQ(std::string(datagram.begin() + 12, datagram.end()), "CVN:Ping");

    DebuggerClient client;
    // The client needs a thread of its own, since the server accepts and answers it only while
    // this thread keeps ticking.
    std::thread peer([&] { client.Connect(Debug_Server()->port, 10); });
    for (int i = 0; i < 400 && !Debug_IsConnected(); ++i) {
        Debug_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Joined before the next ASSERT: one that failed earlier would leave the test with a running
    // thread, and destroying that ends the program.
    peer.join();
    ASSERT_TRUE(Debug_IsConnected());
    EXPECT_EQ(Debug_PingSocket(), -1);
    EXPECT_NE(Network_Slot(game), nullptr) << "the game's socket stays";
    // Connected when the pass ends: the next pass pings no more.
    Debug_ReleasePingSocket();
    Network_ShutdownAll();
    Debug_RemakePingSocket();
    EXPECT_EQ(Debug_PingSocket(), -1);
    Network_ShutdownAll();
}

// Blocks like a modal dialog until told that the debugger's status reply arrived (bounded).
class WaitingDialogs : public ScriptedDialogs {
public:
    // The mutex is released while waiting, so the peer can set the flag. The wait returns the
    // flag's final value: true once the reply came, false after 20 seconds without it. Until then
    // the main thread is stuck here and cannot tick.
    DialogAnswer Run(const DialogRequest& request) override {
        std::unique_lock<std::mutex> lock(mutex);
        answered = wake.wait_for(lock, std::chrono::seconds(20), [this] { return replied; });
        return ScriptedDialogs::Run(request);
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool replied = false;
    bool answered = false;
};

TEST_F(DebugServerLink, RepliesKeepComingWhileAModalDialogIsOpen) {
    ASSERT_TRUE(Debug_StartServer(0));
    const int port = Debug_Server()->port;
    WaitingDialogs dialogs;
    Dialog_SetBackend(&dialogs);
    DebuggerClient client;
    std::thread peer([&] {
        if (!client.Connect(port, 10)) return;
        // Asked only once the main thread is inside the dialog: the service thread answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        DebugReply status = client.Request(1, DebugArgs().U32(5).S32(0), 10);
        // The flag is changed under the mutex the dialog waits with, so the wake-up cannot fall
        // between its check and its sleep.
        std::lock_guard<std::mutex> lock(dialogs.mutex);
        // A request that timed out leaves this false, and the dialog then stays open until its own
        // limit.
        dialogs.replied = !status.empty();
        dialogs.wake.notify_all();
    });
    for (int i = 0; i < 400 && !Debug_IsConnected(); ++i) {
        Debug_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Debug_IsConnected());
    InputQuery_ShowQuestion("caption", "question");
    // The thread uses the client and the dialogs, which are locals, so it must be finished before
    // the result is read and they are destroyed.
    peer.join();
    EXPECT_TRUE(dialogs.answered) << "the status reply arrived while the dialog was open";
}

}  // namespace
