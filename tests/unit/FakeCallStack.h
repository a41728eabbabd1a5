// A hand-built interpreter frame with script call records on a value-stack block, laid out as the
// engine lays them out, for tests of the call-stack walk and the error report.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM.h"

// A piece of code as the frame sees it: a code entry with a name, a source text and a line table
// built from {code offset, source position} pairs.
struct FakeCode {
    std::string name;
    std::string source;
    std::vector<uint8_t> tableBytes;
    VMBuffer lineTable;
    bool hasTable = false;
    CCode entry{-1};  // no code of its own: the fields below are set by hand

    FakeCode(std::string n, std::string src, const std::vector<std::pair<int32_t, int32_t>>& entries)
        : name(std::move(n)), source(std::move(src)) {
        for (const auto& [offset, position] : entries) {
            Append(offset);
            Append(position);
        }
        hasTable = !entries.empty();
        lineTable.words = tableBytes.data();
        lineTable.size = static_cast<int32_t>(tableBytes.size());
        Fill();
    }
    explicit FakeCode(std::string n) : name(std::move(n)) { Fill(); }
    ~FakeCode() {
        lineTable.words = nullptr;
        entry.lineTable = nullptr;  // a member, not the entry's own
        entry.source = nullptr;
    }

    VMBuffer* Table() { return entry.lineTable; }

private:
    void Fill() {
        entry.name = name.c_str();
        entry.lineTable = hasTable ? &lineTable : nullptr;
        entry.source = hasTable ? source.c_str() : nullptr;
    }
    void Append(int32_t value) {
        for (int i = 0; i < 4; ++i) tableBytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    }
};

class FakeCallStack {
public:
    static constexpr int32_t kBlockBytes = 4096;
    static constexpr int32_t kGap = 52;  // entries between records; not a multiple of 8 on purpose

    explicit FakeCallStack(FakeCode& top, int32_t offset) : m_block(kBlockBytes, 0) {
        frame.stackBase = m_block.data();
        frame.stackSize = kBlockBytes;
        uint8_t* bottom = m_block.data() + kBlockBytes - 16 - sizeof(VMCallRecord);
        VMCallRecord record{};
        record.previousFromEnd = -1;
        std::memcpy(bottom, &record, sizeof record);
        frame.callRecord = reinterpret_cast<VMCallRecord*>(bottom);
        Enter(top, offset);
    }

    // The running code calls callee from its offset callerOffset; the callee runs at offset.
    void Call(int32_t callerOffset, FakeCode& callee, int32_t offset) {
        uint8_t* current = reinterpret_cast<uint8_t*>(frame.callRecord);
        uint8_t* at = current - kGap - sizeof(VMCallRecord);
        VMCallRecord record{};
        record.savedPc = callerOffset;
        record.previousFromEnd = static_cast<int32_t>(m_block.data() + kBlockBytes - current);
        record.savedCode = frame.code;
        std::memcpy(at, &record, sizeof record);
        frame.callRecord = reinterpret_cast<VMCallRecord*>(at);
        ++frame.callDepth;
        Enter(callee, offset);
    }

    VMExecFrame frame;

private:
    void Enter(FakeCode& code, int32_t offset) {
        frame.code = &code.entry;
        frame.currentOffset = offset;
    }

    std::vector<uint8_t> m_block;
};

// Makes a frame current for the lifetime of the object.
class CurrentFrameScope {
public:
    explicit CurrentFrameScope(VMExecFrame* frame) : m_saved(VM_CurrentFrame) { VM_CurrentFrame = frame; }
    ~CurrentFrameScope() { VM_CurrentFrame = m_saved; }

private:
    VMExecFrame* m_saved;
};
