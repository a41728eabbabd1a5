/*
 * Turns in-memory asset records into the bytes of a game package and of its debug-symbol file.
 * Each Write function adds one chunk and appends little-endian words to its body; a reference to
 * something whose place is not yet known is written as 0 and remembered as a fixup on a label.
 * Binding a label records a chunk and a body offset, and text goes into a shared string table that
 * becomes the string chunk. Build must come last: it lays out the string pool, computes where each
 * body starts, copies the bodies, patches the fixups and then links the reference chains. A label
 * that is referenced but never bound makes Build fail with an empty result.
 */
#include "packwriter/PackageWriter.h"

#include <algorithm>
#include <cstring>

#include "packwriter/Bytecode.h"

namespace packwriter {

namespace {

// Writes low byte first whatever the host's byte order. The four bytes must already exist, because
// nothing here grows the vector; Append32 makes the room first. The two-argument Put32 further
// down is another overload that appends.
void Put32(std::vector<uint8_t>& out, size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[pos + i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& in, size_t pos) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(in[pos + i]) << (8 * i);
    return v;
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    Put32(out, out.size() - 4, v);
}
// Reads the low bits of v as a two's complement number. With 8 bits, 0xFF has the sign bit 0x80
// set and gives 255 - 256 = -1, while 0x7F stays 127. The case of 32 bits is split off because
// shifting a 32-bit 1 by 32 is undefined.
int64_t SignExtend(uint32_t v, int bits) {
    if (bits >= 32) return int32_t(v);
    const uint32_t sign = 1u << (bits - 1);
    const uint32_t mask = (1u << bits) - 1;
    v &= mask;
    return (v & sign) ? int64_t(v) - (int64_t(1) << bits) : int64_t(v);
}

}  // namespace

// --- ChunkBody ---------------------------------------------------------------------------------

void ChunkBody::U8(uint8_t v) { data_.push_back(v); }
void ChunkBody::U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}
void ChunkBody::U32(uint32_t v) { Append32(data_, v); }
void ChunkBody::U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}
// Copies the bit pattern through memcpy; a cast to uint32_t would convert the value instead,
// turning 1.5 into 1.
void ChunkBody::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}
void ChunkBody::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U64(bits);
}
void ChunkBody::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    data_.insert(data_.end(), p, p + size);
}
void ChunkBody::Zeros(size_t count) { data_.resize(data_.size() + count, 0); }
// Pads with zeros counted from the start of the body, not of the package. A body lies on a
// multiple of four in the package only while the bodies before it have sizes that are multiples of
// four, which is why writers of odd-sized data pad their end.
void ChunkBody::Align(size_t alignment) {
    while (data_.size() % alignment) data_.push_back(0);
}
// Replaces a word that must already be in the body. A fixup recorded at pos stays and would
// overwrite the value in Build; Override is the call that drops it.
void ChunkBody::Put32At(size_t pos, uint32_t v) { Put32(data_, pos, v); }
// Forces a word to a literal value. A position past the end grows the body with zeros, and a fixup
// at exactly pos is removed, since Build would otherwise patch its own offset over the value.
void ChunkBody::Override(size_t pos, uint32_t v) {
    if (pos + 4 > data_.size()) data_.resize(pos + 4, 0);
    fixups_.erase(std::remove_if(fixups_.begin(), fixups_.end(), [&](const Fixup& f) { return f.pos == pos; }),
                  fixups_.end());
    Put32(data_, pos, v);
}

// Records the place as chunk index and body offset, because the chunk's position in the package is
// unknown until Build. The label must come from this writer's NewLabel, as its id is used as an
// index; binding it again replaces the earlier place.
void ChunkBody::BindAt(Label label, size_t pos) {
    owner_->labels_[label.id] = {index_, pos};
}
// An invalid label writes a plain 0 with no fixup, which is how absent records get a null offset.
// A valid label that is never bound makes Build fail instead.
void ChunkBody::Abs32(Label label) {
    if (label.Valid()) fixups_.push_back({FixKind::Absolute, data_.size(), label.id, 0});
    U32(0);
}
// Stores the distance from anchorPos, an offset in this same body, to the label. Unlike Abs32 it
// has no null form: an invalid label still records a fixup, and Build then reports it.
void ChunkBody::Rel32(Label label, size_t anchorPos) {
    fixups_.push_back({FixKind::Relative, data_.size(), label.id, anchorPos});
    U32(0);
}
// Interns the text and leaves a fixup to its characters, not to the length word in front of them.
// The package therefore needs a string chunk as soon as this has been called once.
void ChunkBody::Str32(const std::string& text) {
    const uint32_t index = owner_->InternString(text);
    fixups_.push_back({FixKind::StringText, data_.size(), owner_->stringLabels_[index].id, 0});
    U32(0);
}

// --- PackageWriter -----------------------------------------------------------------------------

PackageWriter::PackageWriter() = default;
PackageWriter::~PackageWriter() = default;

// Chunks are held through pointers, so the returned reference stays good while further chunks are
// added. The chunk's number equals its place in chunks_, which BindAt and Resolve rely on, so
// chunks must not be reordered.
ChunkBody& PackageWriter::AddChunk(const std::string& tag) {
    chunks_.push_back(std::unique_ptr<ChunkBody>(new ChunkBody(this, int(chunks_.size()), tag)));
    return *chunks_.back();
}

// The bytes go in as they are, with no fixups, so offsets inside them must already be right for
// the finished package.
void PackageWriter::AddRawChunk(const std::string& tag, const std::vector<uint8_t>& body) {
    AddChunk(tag).Bytes(body);
}

// Only marks the chunk; its body is generated in Build, once the strings of all other chunks are
// known. The call can therefore come before those chunks are written.
void PackageWriter::AddStringChunk() { AddChunk("STRG").stringPool_ = true; }

Label PackageWriter::NewLabel() {
    labels_.push_back({});
    return Label{int(labels_.size()) - 1};
}

// Equal texts share one index and so one record in the pool. strings_ and stringLabels_ grow
// together, so an index is valid in both, and the label exists long before the pool gives it a
// position.
uint32_t PackageWriter::InternString(const std::string& text) {
    auto it = stringIndex_.find(text);
    if (it != stringIndex_.end()) return it->second;
    const uint32_t index = uint32_t(strings_.size());
    strings_.push_back(text);
    stringLabels_.push_back(NewLabel());
    stringIndex_.emplace(text, index);
    return index;
}

// Keeps the references for Build, because the distances between them can be computed and written
// only when the bytes are in place.
void PackageWriter::AddChain(const std::vector<Label>& refs, int distanceBits, bool keepFlags) {
    chains_.push_back({refs, distanceBits, keepFlags});
}

// Fills the marked string chunk with a count, one offset per string and the records. A package
// without that chunk is accepted as long as no string was interned; a second such chunk is
// refused, as the labels can be bound to one place only.
bool PackageWriter::GenerateStringPool(std::string* error) {
    ChunkBody* pool = nullptr;
    for (auto& chunk : chunks_) {
        if (!chunk->stringPool_) continue;
        if (pool) {
            *error = "more than one string chunk";
            return false;
        }
        pool = chunk.get();
    }
    if (!pool) {
        if (!strings_.empty()) {
            *error = "strings are used (\"" + strings_[0] + "\") but the package has no STRG chunk";
            return false;
        }
        return true;
    }
    // The body is rebuilt from nothing, so a repeated Build does not append a second pool; the
    // string labels are simply bound again.
    pool->data_.clear();
    pool->fixups_.clear();
    pool->U32(uint32_t(strings_.size()));
    for (Label l : stringLabels_) pool->Abs32(l);
    // Each record {u32 length, text, NUL} starts 4-byte aligned, so its length word can be read
    // in place; the string's text begins 4 bytes after the record label.
    for (size_t i = 0; i < strings_.size(); ++i) {
        // A two-letter text takes 4 + 2 + 1 = 7 bytes, so after a record at offset 40 the next one
        // starts at 48, after one byte of padding.
        pool->Align(4);
        pool->Bind(stringLabels_[i]);
        // The length counts the text's bytes without the closing NUL.
        pool->U32(uint32_t(strings_[i].size()));
        pool->Bytes(strings_[i].data(), strings_[i].size());
        pool->U8(0);
    }
    pool->Align(4);
    return true;
}

// Turns a label into an offset from the start of the package: the start of its chunk's body plus
// the position in it. False means the label is invalid, unknown or still unbound, which shows as a
// negative chunk.
bool PackageWriter::Resolve(Label label, const std::vector<size_t>& bodyStart, uint64_t* out) const {
    if (!label.Valid() || size_t(label.id) >= labels_.size()) return false;
    const LabelPos& lp = labels_[label.id];
    if (lp.chunk < 0) return false;
    *out = bodyStart[lp.chunk] + lp.pos;
    return true;
}

std::vector<uint8_t> PackageWriter::Build(std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    // Must run before the layout below: it gives the string chunk its final size, and every body
    // behind it moves with that size.
    if (!GenerateStringPool(error)) return {};

    std::vector<size_t> bodyStart(chunks_.size());
    // The first 8 bytes are the FORM tag and length, and each chunk has an 8-byte head of its own.
    // The first body thus starts at 16; if it holds 12 bytes, the next starts at 16 + 12 + 8 = 36.
    size_t pos = 8;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        // The layout counts four bytes for each tag, so a tag of another length would shift all
        // that follows away from the computed offsets.
        if (chunks_[i]->tag_.size() != 4) {
            *error = "chunk tag '" + chunks_[i]->tag_ + "' is not four bytes";
            return {};
        }
        bodyStart[i] = pos + 8;
        pos = bodyStart[i] + chunks_[i]->Size();
    }
    // Offsets and lengths are stored in 32 bits, so a larger package could not be addressed.
    if (pos > 0xFFFFFFFFu) {
        *error = "package larger than 4 GB";
        return {};
    }

    std::vector<uint8_t> out;
    out.reserve(pos);
    out.insert(out.end(), {'F', 'O', 'R', 'M'});
    // The length leaves out the FORM head itself, hence the 8 taken off. A set formLength_
    // replaces it without changing anything else in the layout.
    Append32(out, formLength_ ? *formLength_ : uint32_t(pos - 8));
    for (size_t i = 0; i < chunks_.size(); ++i) {
        const ChunkBody& c = *chunks_[i];
        out.insert(out.end(), c.tag_.begin(), c.tag_.end());
        Append32(out, uint32_t(c.Size()));
        // Equals bodyStart[i], since the bytes are appended in the same order and sizes as the
        // layout pass counted them.
        const size_t base = out.size();
        out.insert(out.end(), c.data_.begin(), c.data_.end());
        for (const ChunkBody::Fixup& f : c.fixups_) {
            uint64_t target = 0;
            if (!Resolve(Label{f.label}, bodyStart, &target)) {
                *error = "chunk " + c.tag_ + ": a reference at body offset " + std::to_string(f.pos) +
                         " names a position that was never placed";
                return {};
            }
            uint32_t value = 0;
            switch (f.kind) {
            case ChunkBody::FixKind::Absolute: value = uint32_t(target); break;
            // The label stands at the record's length word; the reference has to name the text 4
            // bytes later.
            case ChunkBody::FixKind::StringText: value = uint32_t(target + 4); break;
            // A target before the anchor gives a negative distance, stored in two's complement:
            // target 16 with the anchor at 100 gives -84, written as 0xFFFFFFAC.
            case ChunkBody::FixKind::Relative: value = uint32_t(int64_t(target) - int64_t(base + f.anchor)); break;
            }
            Put32(out, base + f.pos, value);
        }
    }

    // Links the uses of one variable or function into a list inside the code. The word 4 bytes
    // after each reference receives the distance to the next reference, and the last receives 0:
    // references at 100, 140 and 180 get 40, 40 and 0. This runs after the copy loop because the
    // references lie in another chunk than the record that names them.
    for (const Chain& chain : chains_) {
        // The bits that belong to the distance. The 32-bit case is separate because the shift
        // would be undefined.
        const uint32_t mask = chain.distanceBits >= 32 ? 0xFFFFFFFFu : (1u << chain.distanceBits) - 1;
        for (size_t i = 0; i < chain.refs.size(); ++i) {
            uint64_t here = 0, next = 0;
            if (!Resolve(chain.refs[i], bodyStart, &here) ||
                (i + 1 < chain.refs.size() && !Resolve(chain.refs[i + 1], bodyStart, &next))) {
                *error = "a reference chain names a position that was never placed";
                return {};
            }
            // The reference takes 8 bytes, its own word and the one to be patched, and both must
            // lie inside the package.
            if (here + 8 > out.size()) {
                *error = "a reference chain points past the end of the package";
                return {};
            }
            const int64_t distance = i + 1 < chain.refs.size() ? int64_t(next) - int64_t(here) : 0;
            const uint32_t old = Get32(out, here + 4);
            // With keepFlags the bits above the distance survive from the bytecode; without it the
            // whole word is replaced.
            const uint32_t word = (chain.keepFlags ? (old & ~mask) : 0) | (uint32_t(distance) & mask);
            // Reads the stored bits back as a signed number to see whether anything was lost. In
            // an 8-bit field a distance of 200 would come back as -56, so it is refused; -128 to
            // 127 would pass.
            if (SignExtend(word & mask, chain.distanceBits) != distance) {
                *error = "reference chain distance " + std::to_string(distance) + " does not fit in " +
                         std::to_string(chain.distanceBits) + " bits beside the reference's flag bits";
                return {};
            }
            Put32(out, here + 4, word);
        }
    }
    return out;
}

// --- Header ------------------------------------------------------------------------------------

size_t HeaderRoomOrderOffset(int v) {
    // Each newer header version inserted fields in front of the room order.
    struct Step {
        int minVersion;
        size_t offset;
    };
    // Must stay sorted from newest to oldest, because the first step that the version reaches is
    // taken. Version 9 skips the steps down to 8 and gets 100; version 12 gets 120.
    static const Step kSteps[] = {{14, 128}, {13, 124}, {12, 120}, {11, 112}, {10, 104}, {8, 100}};
    for (const Step& s : kSteps)
        if (v >= s.minVersion) return s.offset;
    return 36;
}

namespace {

// One 32-bit word of the header's fixed part, by body offset.
void WriteHeaderWord(ChunkBody& b, const HeaderInfo& h, size_t pos) {
    // Packs four bytes with the first one lowest, so that after the little-endian U32 they appear
    // in the package in the order of the array.
    auto guidWord = [&](size_t at) {
        return uint32_t(h.guid[at]) | uint32_t(h.guid[at + 1]) << 8 | uint32_t(h.guid[at + 2]) << 16 |
               uint32_t(h.guid[at + 3]) << 24;
    };
    switch (pos) {
    // Two values share the word: the debugger flag in the low byte and the format version from bit
    // 8 up. A set flag with version 14 gives 0x0E01.
    case 0: b.U32(uint32_t(h.debuggerDisabled) | uint32_t(h.formatVersion) << 8); break;
    case 8: b.Str32(h.configName); break;
    case 12: b.U32(h.firstInstanceId); break;
    case 16: b.U32(h.firstTileId); break;
    case 20: b.U32(h.gameId); break;
    case 24: case 28: case 32: case 36: b.U32(guidWord(pos - 24)); break;
    case 40: b.Str32(h.name); break;
    case 44: b.U32(h.major); break;
    case 48: b.U32(h.minor); break;
    case 52: b.U32(h.release); break;
    case 56: b.U32(h.build); break;
    case 60: b.U32(h.windowWidth); break;
    case 64: b.U32(h.windowHeight); break;
    case 68: b.U32(h.infoFlags); break;
    // Falls back to the game name, so this word is a text reference even without a display name.
    case 100: b.Str32(h.displayName ? *h.displayName : h.name); break;
    case 104: b.U32(uint32_t(h.reserved64)); break;
    case 108: b.U32(uint32_t(h.reserved64 >> 32)); break;
    case 112: b.U32(uint32_t(h.featureBits)); break;
    case 116: b.U32(uint32_t(h.featureBits >> 32)); break;
    case 120: b.U32(h.steamAppId); break;
    case 124: b.U32(h.debuggerPort); break;
    // Also covers the gaps at 4 and 72 to 96. Each call has to append exactly one word, since
    // WriteHeader advances by 4 and a skipped word would shift all later fields.
    default: b.U32(0); break;  // not used / reserved
    }
}

}  // namespace

// Walks the header word by word and gives the room order precedence over any fixed field at the
// same position, so one loop serves the versions that overlay the two and those that do not.
void WriteHeader(PackageWriter& pw, const HeaderInfo& h) {
    ChunkBody& b = pw.AddChunk(h.tag);
    const int v = h.formatVersion;
    // Each version's fixed fields end where its room order begins; versions below 8 keep the
    // room order at 36, over the game name and major version, which are then the room words.
    const size_t at = HeaderRoomOrderOffset(v);
    // For a version below 8 the room count sits at 36. One room ends the order at 44, so the major
    // version at 44 is still written and the header ends at 48; three rooms end it at 52 and cover
    // the name and the major version.
    const size_t fieldsEnd = v < 8 ? 48 : at;
    const size_t roomEnd = at + 4 + 4 * h.roomOrder.size();
    const size_t end = std::max(fieldsEnd, roomEnd);
    for (size_t pos = 0; pos < end; pos += 4) {
        // The first word of the range is the count and the rest are the rooms. With the order at
        // 128, position 136 gives index 8 / 4 - 1 = 1, the second room.
        if (pos >= at && pos < roomEnd)
            b.U32(pos == at ? uint32_t(h.roomOrder.size()) : h.roomOrder[(pos - at) / 4 - 1]);
        else
            WriteHeaderWord(b, h, pos);
    }
    // This tail needs both conditions, the format version and the major version; with one alone
    // the header ends after the room order.
    if (v >= 14 && h.major >= 2) {
        b.Zeros(40);
        b.F32(h.gameSpeed);
    }
}

// --- Options -----------------------------------------------------------------------------------

void WriteOptions(PackageWriter& pw, const OptionsInfo& o) {
    ChunkBody& b = pw.AddChunk("OPTN");
    if (o.layout == Layout::New) {
        // The named options are added on top of the extra flags. An option that is false does not
        // clear its bit when extraFlags already carries it.
        uint64_t flags = o.extraFlags;
        const std::pair<bool, uint64_t> bits[] = {
            {o.fullscreen, optflag::kFullscreen},       {o.newAudio, optflag::kNewAudio},
            {o.showCursor, optflag::kShowCursor},       {o.changeDisplayMode, optflag::kChangeDisplay},
            {o.altEnter, optflag::kAltEnter},           {o.freezeInactive, optflag::kFreeze},
            {o.errorsFatal, optflag::kErrorsFatal},     {o.missingMarker, optflag::kMissingMarker},
            {o.fastCollision, optflag::kFastCollision}, {o.fastCollisionBbox, optflag::kFastCollisionBbox},
        };
        for (auto [on, bit] : bits)
            if (on) flags |= bit;
        b.S32(o.newMarker);
        b.U32(o.newLayoutVersion);
        b.U64(flags);
        b.U32(0);                // 16
        b.U32(o.windowColour);   // 20
        b.S32(o.colourDepth);    // 24
        b.S32(o.resolution);     // 28
        b.S32(o.frequency);      // 32
        // Body offsets double as a ruler here: 36 bytes are written so far, so 16 zeros follow.
        // The chunk must have been empty at the start, and the fields above must not grow past 52,
        // or the unsigned difference wraps round.
        b.Zeros(52 - b.Size());  // 36..51
        b.U32(0);                // 52: string offset, none
        b.U32(0);                // 56
    } else {
        // Old layout: one 32-bit word per option, a nonzero word meaning true. The word at 136
        // exists only from format version 5 on; before it the constant count follows 132.
        uint32_t words[35] = {};
        // Pairs of byte offset and value. Dividing by 4 gives the array index, so offset 132 lands
        // in words[33]; offsets not listed stay 0.
        const std::pair<size_t, uint32_t> set[] = {
            {0, o.fullscreen},         {8, o.newAudio},           {16, o.showCursor},
            {32, o.windowColour},      {36, o.changeDisplayMode}, {40, uint32_t(o.colourDepth)},
            {44, uint32_t(o.resolution)}, {48, uint32_t(o.frequency)}, {60, o.altEnter},
            {88, o.freezeInactive},    {128, o.errorsFatal},      {132, o.missingMarker},
        };
        for (auto [at, value] : set) words[at / 4] = value;
        const size_t count = o.formatVersion < 5 ? 34 : 35;
        for (size_t i = 0; i < count; ++i) b.U32(words[i]);
    }
    // The constants follow both layouts in the same form: a count, then a name and a value per
    // constant, both as text references.
    b.U32(uint32_t(o.constants.size()));
    for (const auto& [name, value] : o.constants) {
        b.Str32(name);
        b.Str32(value);
    }
}

// --- Code --------------------------------------------------------------------------------------

bool WriteCode(PackageWriter& pw, const std::vector<CodeEntryInfo>& entries, Layout layout, std::string* error) {
    // Writes the entry list and the bytecode in one of two arrangements. The labels in an entry
    // mark places inside its bytecode, which is how the chains of VARI and FUNC find their
    // references once the code has been placed.
    ChunkBody& b = pw.AddChunk("CODE");
    std::vector<Label> entryLabels;
    b.U32(uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        entryLabels.push_back(pw.NewLabel());
        b.Abs32(entryLabels.back());
    }
    auto bindSites = [&](const CodeEntryInfo& e, size_t start) {
        // The offsets count from the first byte of the entry's bytecode, so start must be the body
        // size just before that bytecode is appended, after any alignment.
        for (const auto& [offset, label] : e.labels) b.BindAt(label, start + offset);
    };

    // Here each entry is followed directly by its own bytecode, so the length word is enough to
    // find it. The locals, arguments and start offset are not part of this layout.
    if (layout == Layout::Old) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const CodeEntryInfo& e = entries[i];
            b.Align(4);
            b.Bind(entryLabels[i]);
            b.Str32(e.name);
            b.U32(uint32_t(e.bytecode.size()));
            bindSites(e, b.Size());
            b.Bytes(e.bytecode);
        }
        b.Align(4);
        return true;
    }

    // New layout: the blobs first, then the entries, each pointing back at its blob.
    std::vector<Label> blobLabels;
    for (const CodeEntryInfo& e : entries) {
        // A label is made even for an entry that shares, to keep this list parallel to the
        // entries. That label stays unbound, which does no harm because the entry refers to the
        // owner's label below.
        blobLabels.push_back(pw.NewLabel());
        // The labels of a sharing entry are skipped together with its bytecode, so places in
        // shared code must be given on the entry that owns it.
        if (e.sharesWith >= 0) continue;
        b.Align(4);
        b.Bind(blobLabels.back());
        bindSites(e, b.Size());
        b.Bytes(e.bytecode);
    }
    b.Align(4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const CodeEntryInfo& e = entries[i];
        size_t owner = i;
        if (e.sharesWith >= 0) {
            // Sharing goes one step deep: the entry named must own its bytecode. This refuses an
            // index past the end, a chain of sharing entries and an entry that names itself, each
            // of which would lead to a blob that was never placed.
            if (size_t(e.sharesWith) >= entries.size() || entries[e.sharesWith].sharesWith >= 0) {
                *error = "code entry " + e.name + " shares the bytecode of an entry that has none of its own";
                return false;
            }
            owner = size_t(e.sharesWith);
        }
        b.Bind(entryLabels[i]);
        b.Str32(e.name);
        // The length is that of the owner's whole blob; startOffset tells where in it this entry
        // begins.
        b.U32(uint32_t(entries[owner].bytecode.size()));
        b.U16(e.locals);
        b.U16(e.args);
        b.Rel32(blobLabels[owner], b.Size());  // relative to this very field
        b.U32(e.startOffset);
    }
    return true;
}

// --- Variables and functions -------------------------------------------------------------------

namespace {

// A name, the number of uses and the offset of the first use. The chain made from the same list
// leads on from there; with no uses the offset is 0.
void WriteReferenceTriple(ChunkBody& b, const std::string& name, const std::vector<Label>& refs) {
    b.Str32(name);
    b.U32(uint32_t(refs.size()));
    b.Abs32(refs.empty() ? Label{} : refs.front());
}

}  // namespace

void WriteVariables(PackageWriter& pw, const std::vector<VariableRecord>& records, Layout layout,
                    const VariableCounts& counts) {
    // No number of records is written. A reader has to take it from the chunk's size: a record is
    // 5 words (20 bytes) in the new layout and 3 words (12 bytes) in the old one.
    ChunkBody& b = pw.AddChunk("VARI");
    if (layout == Layout::New) {
        b.U32(counts.globals);
        b.U32(counts.instances);
        b.U32(counts.locals);
    }
    for (const VariableRecord& r : records) {
        if (layout == Layout::New) {
            b.Str32(r.name);
            b.S32(r.kind);
            b.S32(r.id);
            b.U32(uint32_t(r.refs.size()));
            b.Abs32(r.refs.empty() ? Label{} : r.refs.front());
        } else {
            WriteReferenceTriple(b, r.name, r.refs);
        }
        // The references keep their high bits, which the bytecode already holds beside the
        // distance. How many bits are left for the distance depends on the layout, and Build
        // refuses a gap that does not fit.
        pw.AddChain(r.refs,
                    layout == Layout::New ? chain::kNewVariableDistanceBits : chain::kOldVariableDistanceBits,
                    true);
    }
}

void WriteFunctions(PackageWriter& pw, const std::vector<FunctionRecord>& records,
                    const std::vector<CodeLocals>& locals, Layout layout) {
    ChunkBody& b = pw.AddChunk("FUNC");
    // The old layout has no record count and no table of locals, so there the chunk is nothing but
    // triples of 12 bytes.
    if (layout == Layout::New) b.U32(uint32_t(records.size()));
    for (const FunctionRecord& r : records) {
        WriteReferenceTriple(b, r.name, r.refs);
        // The word beside a function reference holds no flags to keep, so the distance replaces it
        // whole.
        pw.AddChain(r.refs, chain::kFunctionDistanceBits, false);
    }
    if (layout == Layout::Old) return;
    b.U32(uint32_t(locals.size()));
    // One entry per code entry, with the number of locals ahead of the code's name and then an
    // index and name for each local.
    for (const CodeLocals& entry : locals) {
        b.U32(uint32_t(entry.locals.size()));
        b.Str32(entry.codeName);
        for (const auto& [first, name] : entry.locals) {
            b.U32(first);
            b.Str32(name);
        }
    }
}

// --- Scripts and global initialisation ---------------------------------------------------------

void WriteScripts(PackageWriter& pw, const std::vector<ScriptRecord>& scripts) {
    ChunkBody& b = pw.AddChunk("SCPT");
    b.U32(uint32_t(scripts.size()));
    std::vector<Label> labels;
    for (const ScriptRecord& s : scripts) {
        // An absent script keeps its slot with offset 0. Leaving the slot out would renumber the
        // scripts after it.
        labels.push_back(s.present ? pw.NewLabel() : Label{});
        b.Abs32(labels.back());
    }
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (!scripts[i].present) continue;
        b.Bind(labels[i]);
        b.Str32(scripts[i].name);
        b.U32(scripts[i].codeIndex);
    }
}

// Holds the code indices themselves, with no offset list between the count and the values.
void WriteGlobalInit(PackageWriter& pw, const std::vector<uint32_t>& codeIndices) {
    ChunkBody& b = pw.AddChunk("GLOB");
    b.U32(uint32_t(codeIndices.size()));
    for (uint32_t index : codeIndices) b.U32(index);
}

// --- Textures ----------------------------------------------------------------------------------

void WriteTexturePages(PackageWriter& pw, const std::vector<TexturePage>& pages) {
    ChunkBody& b = pw.AddChunk("TPAG");
    std::vector<Label> labels;
    b.U32(uint32_t(pages.size()));
    for (const TexturePage& p : pages) {
        // A caller may supply the label, so that another chunk can refer to a page, even before
        // this chunk is written. Otherwise one is made here just for the list.
        labels.push_back(p.label.Valid() ? p.label : pw.NewLabel());
        b.Abs32(labels.back());
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        b.Bind(labels[i]);
        // Fields are 16 bits wide and signed values keep their two's complement bits. The records
        // follow each other without padding; only the end of the chunk is aligned.
        for (int16_t f : pages[i].fields) b.U16(uint16_t(f));
    }
    b.Align(4);
}

void WriteTextures(PackageWriter& pw, const std::vector<TextureRecord>& textures, bool version2) {
    // Written in three passes, the offset list, the fixed-size records and then the images, so
    // that image sizes do not disturb the records.
    ChunkBody& b = pw.AddChunk("TXTR");
    std::vector<Label> records, images;
    b.U32(uint32_t(textures.size()));
    for (size_t i = 0; i < textures.size(); ++i) {
        records.push_back(pw.NewLabel());
        images.push_back(pw.NewLabel());
        b.Abs32(records.back());
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        b.Bind(records[i]);
        b.U32(textures[i].flags);
        if (version2) b.U32(textures[i].extra);
        b.Abs32(images[i]);
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        // Image data can have any length, so each image is moved up to the next multiple of four
        // in the body.
        b.Align(4);
        b.Bind(images[i]);
        b.Bytes(textures[i].image);
    }
    b.Align(4);
}

// --- Game-world chunks -------------------------------------------------------------------------

namespace {

// A list of records: a count (or its override) and one offset per record, bound later.
std::vector<Label> WriteOffsetList(PackageWriter& pw, ChunkBody& b, size_t count, std::optional<uint32_t> countOverride) {
    std::vector<Label> labels;
    // An override changes just the number that is written. The offsets and records still follow
    // the real count, which allows a package whose count disagrees with its contents.
    b.U32(countOverride.value_or(uint32_t(count)));
    for (size_t i = 0; i < count; ++i) {
        labels.push_back(pw.NewLabel());
        b.Abs32(labels.back());
    }
    return labels;
}

void WriteBool(ChunkBody& b, bool v) { b.U32(v ? 1 : 0); }

// Patch positions count from the start of the record. This has to run after the whole record is
// written, so that the patches win; a patch on an offset word also removes its fixup, and one past
// the end extends the body.
void ApplyPatches(ChunkBody& b, size_t recordStart, const std::vector<WordPatch>& patches) {
    for (const WordPatch& p : patches) b.Override(recordStart + p.at, p.value);
}

// The action list in place: count, offsets, then the action records.
void WriteActionList(PackageWriter& pw, ChunkBody& b, const ActionList& list) {
    const std::vector<Label> actions = WriteOffsetList(pw, b, list.actions.size(), list.actionCount);
    for (size_t i = 0; i < list.actions.size(); ++i) {
        b.Bind(actions[i]);
        const size_t start = b.Size();
        // The record is cleared first and then gets its one meaningful word, the code index; the
        // other fields stay 0.
        b.Zeros(kActionRecordSize);
        b.Put32At(start + kActionCodeIndexAt, uint32_t(list.actions[i]));
    }
}

// Three nested lists: a row per event type, in it an entry per subtype, and in that the actions.
// Each list writes its offsets first and binds them as the records follow, so the inner lists lie
// between the outer records.
void WriteObjectEvents(PackageWriter& pw, ChunkBody& b, const ObjectRecord& o) {
    const std::vector<Label> rows = WriteOffsetList(pw, b, o.events.size(), o.rowCount);
    for (size_t r = 0; r < o.events.size(); ++r) {
        const ObjectEventRow& row = o.events[r];
        b.Bind(rows[r]);
        const std::vector<Label> entries = WriteOffsetList(pw, b, row.entries.size(), row.entryCount);
        for (size_t e = 0; e < row.entries.size(); ++e) {
            b.Bind(entries[e]);
            b.S32(row.entries[e].subtype);
            WriteActionList(pw, b, row.entries[e].list);
        }
    }
}

void WriteObjectRecord(PackageWriter& pw, ChunkBody& b, const ObjectRecord& o, int formatVersion) {
    // Remembered for the patches, which address words relative to this record.
    const size_t start = b.Size();
    b.Str32(o.name);
    b.S32(o.sprite);
    WriteBool(b, o.visible);
    WriteBool(b, o.solid);
    b.S32(o.depth);
    WriteBool(b, o.persistent);
    b.S32(o.parent);
    b.S32(o.mask);
    if (formatVersion >= 6) {
        WriteBool(b, o.usesPhysics);
        WriteBool(b, o.sensor);
        b.S32(o.shape);
        b.F32(o.density);
        b.F32(o.restitution);
        b.S32(o.group);
        b.F32(o.linearDamping);
        b.F32(o.angularDamping);
        // The override affects only this count; the loop below still writes the real points.
        b.U32(o.pointCount.value_or(uint32_t(o.points.size())));
        // These three words come between the point count and the points, so for version 9 and up
        // the points start 12 bytes later.
        if (formatVersion >= 9) {
            b.F32(o.friction);
            WriteBool(b, o.awake);
            WriteBool(b, o.kinematic);
        }
        for (auto [x, y] : o.points) {
            b.F32(x);
            b.F32(y);
        }
    }
    // The event list starts right after the points, and ObjectEventListOffset computes the same
    // place. A field added above has to be counted there too.
    WriteObjectEvents(pw, b, o);
    ApplyPatches(b, start, o.patches);
}

}  // namespace

// A row's index is its event type, so missing rows are filled in empty: type 3 on a fresh object
// creates rows 0 to 3. The type must not be negative, as it is used as an index. Adding the same
// subtype twice makes two entries.
void ObjectRecord::AddEvent(int type, int32_t subtype, int32_t codeIndex) {
    if (type >= int(events.size())) events.resize(size_t(type) + 1);
    events[size_t(type)].entries.push_back({subtype, {{codeIndex}, std::nullopt}});
}

// Counts the words WriteObjectRecord puts before the events: 8 words are 32 bytes, the physics
// fields make it 68, and the three of version 9 make it 80. Version 9 with 4 points gives 80 + 32
// = 112. The count has to be that of the points really written, not an override.
size_t ObjectEventListOffset(int formatVersion, size_t pointCount) {
    if (formatVersion < 6) return 32;
    return (formatVersion >= 9 ? 80 : 68) + 8 * pointCount;
}

ChunkBody& WriteObjects(PackageWriter& pw, const std::vector<ObjectRecord>& objects, int formatVersion) {
    ChunkBody& b = pw.AddChunk("OBJT");
    std::vector<Label> labels;
    b.U32(uint32_t(objects.size()));
    for (const ObjectRecord& o : objects) {
        // An absent object leaves a 0 in the list, so the objects behind it keep their indices.
        labels.push_back(o.present ? pw.NewLabel() : Label{});
        b.Abs32(labels.back());
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i].present) continue;
        b.Bind(labels[i]);
        WriteObjectRecord(pw, b, objects[i], formatVersion);
    }
    return b;
}

uint32_t RoomRecord::Flags() const {
    // The step through uint16_t keeps a negative version to 16 bits; sign extension would
    // otherwise fill the upper half before the shift.
    uint32_t flags = uint32_t(uint16_t(recordVersion)) << kRoomFlagVersionShift;
    if (viewsEnabled) flags |= kRoomFlagViews;
    if (clearWindow) flags |= kRoomFlagClearWindow;
    // The flag has the opposite sense of the field: it is set when the display is not cleared.
    if (!clearDisplay) flags |= kRoomFlagKeepDisplay;
    return flags;
}

namespace {

// Ten words, 40 bytes. The order of the calls is the record's format, here and in the other room
// item writers.
void WriteRoomBackground(ChunkBody& b, const RoomBackground& g) {
    WriteBool(b, g.visible);
    WriteBool(b, g.foreground);
    b.S32(g.index);
    b.S32(g.x);
    b.S32(g.y);
    WriteBool(b, g.htiled);
    WriteBool(b, g.vtiled);
    b.S32(g.hspeed);
    b.S32(g.vspeed);
    WriteBool(b, g.stretch);
}

void WriteRoomView(ChunkBody& b, const RoomView& v) {
    WriteBool(b, v.visible);
    for (int32_t w : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder, v.vborder,
                      v.hspeed, v.vspeed, v.object})
        b.S32(w);
}

void WriteRoomInstance(ChunkBody& b, const RoomInstance& n) {
    b.S32(n.x);
    b.S32(n.y);
    b.S32(n.object);
    b.U32(n.id);
    b.S32(n.creationCode);
    b.F32(n.xscale);
    b.F32(n.yscale);
    b.U32(n.colour);
    b.F32(n.rotation);
}

void WriteRoomTile(ChunkBody& b, const RoomTile& t) {
    for (int32_t w : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth}) b.S32(w);
    b.U32(t.id);
    b.F32(t.xscale);
    b.F32(t.yscale);
    b.U32(t.colour);
}

// A list {count, offsets} at the list label, then its records.
template <typename T, typename WriteOne>
void WriteRoomList(PackageWriter& pw, ChunkBody& b, Label list, const std::vector<T>& items,
                   std::optional<uint32_t> countOverride, WriteOne writeOne) {
    // The room or layer wrote its offset to this label earlier, so the label has to be bound at
    // the count word, before the item offsets.
    b.Bind(list);
    const std::vector<Label> labels = WriteOffsetList(pw, b, items.size(), countOverride);
    for (size_t i = 0; i < items.size(); ++i) {
        b.Bind(labels[i]);
        writeOne(b, items[i]);
    }
}

void WriteRoomLayerSprite(ChunkBody& b, const RoomLayerSprite& s) {
    // An empty name becomes offset 0. Str32 would instead intern the empty text and point at a
    // real record.
    if (s.name.empty()) b.U32(0);
    else b.Str32(s.name);
    b.S32(s.sprite);
    b.S32(s.x);
    b.S32(s.y);
    b.F32(s.xscale);
    b.F32(s.yscale);
    b.U32(s.colour);
    b.F32(s.speed);
    b.S32(s.speedType);
    b.F32(s.frame);
    b.F32(s.angle);
}

// Nine words, 36 bytes, are common to all layers; the type then decides what follows. A type
// without a case here gets the common part alone.
void WriteRoomLayer(PackageWriter& pw, ChunkBody& b, const RoomLayer& l) {
    if (l.name.empty()) b.U32(0);
    else b.Str32(l.name);
    b.S32(l.id);
    b.S32(l.type);
    b.S32(l.depth);
    b.F32(l.x);
    b.F32(l.y);
    b.F32(l.hspeed);
    b.F32(l.vspeed);
    WriteBool(b, l.visible);
    switch (l.type) {
        case kRoomLayerBackground:
            WriteBool(b, l.backgroundVisible);
            WriteBool(b, l.foreground);
            b.S32(l.sprite);
            WriteBool(b, l.htiled);
            WriteBool(b, l.vtiled);
            WriteBool(b, l.stretch);
            b.U32(l.colour);
            b.F32(l.frame);
            b.F32(l.speed);
            b.S32(l.speedType);
            break;
        case kRoomLayerInstances:
            // The layer lists ids and not records; the records of the instances are written with
            // the room's own instance list.
            b.U32(uint32_t(l.instanceIds.size()));
            for (int32_t id : l.instanceIds) b.S32(id);
            break;
        case kRoomLayerAssets: {
            // Both offsets come first and the two lists follow at once, inside the layer. The
            // tiles use the same record as the tiles of the room itself.
            const Label tiles = pw.NewLabel(), sprites = pw.NewLabel();
            b.Abs32(tiles);
            b.Abs32(sprites);
            WriteRoomList(pw, b, tiles, l.tiles, std::nullopt, WriteRoomTile);
            WriteRoomList(pw, b, sprites, l.sprites, std::nullopt, WriteRoomLayerSprite);
            break;
        }
        case kRoomLayerTiles:
            b.S32(l.tileSet);
            b.S32(l.width);
            b.S32(l.height);
            // No cell count is written, so width and height alone tell how many there are. The
            // cells given must number width times height, or the next layer's data would be read
            // in their place.
            for (uint32_t cell : l.cells) b.U32(cell);
            break;
        default: break;
    }
}

void WriteRoomRecord(PackageWriter& pw, ChunkBody& b, const RoomRecord& r) {
    const size_t start = b.Size();
    // The labels exist before the fixed part is written, since that part holds the offsets of
    // lists which follow it.
    const Label backgrounds = pw.NewLabel(), views = pw.NewLabel(), instances = pw.NewLabel(), tiles = pw.NewLabel();
    b.Str32(r.name);
    // No caption gives offset 0, while a caption that is present but empty is interned and gets a
    // real offset.
    if (r.caption) b.Str32(*r.caption);
    else b.U32(0);
    b.S32(r.width);
    b.S32(r.height);
    b.S32(r.speed);
    WriteBool(b, r.persistent);
    b.U32(r.colour);
    WriteBool(b, r.showColour);
    b.S32(r.creationCode);
    b.U32(r.Flags());
    b.Abs32(backgrounds);
    b.Abs32(views);
    b.Abs32(instances);
    b.Abs32(tiles);
    WriteBool(b, r.physics);
    b.Zeros(16);  // 60..75
    b.F32(r.gravityX);
    b.F32(r.gravityY);
    b.F32(r.pixelsToMetres);
    const Label layers = pw.NewLabel();
    // Without layers the label is never bound, and a reference to it would make Build fail, so a
    // plain 0 is written.
    if (r.layers.empty()) b.U32(0);
    else b.Abs32(layers);
    // The lists begin at 92 in the record, after the 23 fixed words, and each one directly follows
    // the records of the one before.
    WriteRoomList(pw, b, backgrounds, r.backgrounds, r.backgroundCount, WriteRoomBackground);
    WriteRoomList(pw, b, views, r.views, r.viewCount, WriteRoomView);
    WriteRoomList(pw, b, instances, r.instances, r.instanceCount, WriteRoomInstance);
    WriteRoomList(pw, b, tiles, r.tiles, r.tileCount, WriteRoomTile);
    if (!r.layers.empty()) {
        b.Bind(layers);
        const std::vector<Label> labels = WriteOffsetList(pw, b, r.layers.size(), std::nullopt);
        for (size_t i = 0; i < r.layers.size(); ++i) {
            b.Bind(labels[i]);
            WriteRoomLayer(pw, b, r.layers[i]);
        }
    }
    // Comes last, so that a patch can change words of the lists as well as of the fixed part.
    ApplyPatches(b, start, r.patches);
}

}  // namespace

ChunkBody& WriteRooms(PackageWriter& pw, const std::vector<RoomRecord>& rooms) {
    ChunkBody& b = pw.AddChunk("ROOM");
    std::vector<Label> labels;
    b.U32(uint32_t(rooms.size()));
    for (const RoomRecord& r : rooms) {
        labels.push_back(r.present ? pw.NewLabel() : Label{});
        b.Abs32(labels.back());
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (!rooms[i].present) continue;
        b.Bind(labels[i]);
        WriteRoomRecord(pw, b, rooms[i]);
    }
    return b;
}

ChunkBody& WritePaths(PackageWriter& pw, const std::vector<PathRecord>& paths) {
    ChunkBody& b = pw.AddChunk("PATH");
    std::vector<Label> labels;
    b.U32(uint32_t(paths.size()));
    for (const PathRecord& p : paths) {
        labels.push_back(p.present ? pw.NewLabel() : Label{});
        b.Abs32(labels.back());
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathRecord& p = paths[i];
        if (!p.present) continue;
        b.Bind(labels[i]);
        b.Str32(p.name);
        b.S32(p.kind);
        b.U32(p.closed ? 1 : 0);
        b.S32(p.precision);
        // Points are three floats each with no offset list, so the count is the reader's only
        // guide to the record's length.
        b.U32(p.pointCount.value_or(uint32_t(p.points.size())));
        for (const PathPointRecord& point : p.points) {
            b.F32(point.x);
            b.F32(point.y);
            b.F32(point.speed);
        }
    }
    return b;
}

namespace {
// Appends, while the overload with a position, near the top, overwrites. DescriptionBlock uses
// this one to build up its tables and Set32 to fill in words left open.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Builds a self-contained block: 13 head words, five tables, the names and then the bytecode. Its
// offsets count from the block's own start, so it needs no fixups and can be placed anywhere in
// the chunk.
std::vector<uint8_t> DescriptionBlock(const ShaderStageRecord& s) {
    std::vector<uint8_t> out(52, 0);
    std::vector<std::pair<size_t, std::string>> names;  // word position, name
    // Writes 0 where a name's offset belongs and notes the place. The texts are laid down after
    // all tables, so that the table records keep a fixed size.
    const auto name = [&](const std::string& text) {
        names.push_back({out.size(), text});
        Put32(out, 0);
    };
    Set32(out, 0, 1);
    const uint32_t counts[5] = {uint32_t(s.cbuffers.size()), uint32_t(s.uniforms.size()), uint32_t(s.samplers.size()),
                                uint32_t(s.textures.size()), uint32_t(s.inputs.size())};
    for (int i = 0; i < 5; ++i) Set32(out, 4 + 4 * size_t(i), counts[i]);
    Set32(out, 24, uint32_t(s.bytecode.size()));
    // Each table's offset is the size reached when it begins. With one cbuffer (5 words) and one
    // uniform (8 words) the tables start at 52, 72 and 104. An empty table gets the same offset as
    // the one after it.
    Set32(out, 28, uint32_t(out.size()));
    for (const auto& c : s.cbuffers) name(c.name), Put32(out, uint32_t(c.slot)), Put32(out, 0), Put32(out, 0), Put32(out, uint32_t(c.size));
    Set32(out, 32, uint32_t(out.size()));
    for (const auto& u : s.uniforms) {
        name(u.name);
        for (int32_t v : {u.buffer, u.offset, u.size, u.type, u.columns, u.rows, u.elements}) Put32(out, uint32_t(v));
    }
    Set32(out, 36, uint32_t(out.size()));
    for (const auto& sm : s.samplers) name(sm.name), Put32(out, uint32_t(sm.slot)), Put32(out, 0);
    Set32(out, 40, uint32_t(out.size()));
    for (const auto& t : s.textures) name(t), Put32(out, 0), Put32(out, 0);
    Set32(out, 44, uint32_t(out.size()));
    for (const auto& in : s.inputs) name(in.semantic), Put32(out, uint32_t(in.index)), Put32(out, 0), Put32(out, 0), Put32(out, 0);
    for (const auto& [at, text] : names) {
        // An empty name keeps the 0 from the placeholder and takes no space.
        if (text.empty()) continue;
        Set32(out, at, uint32_t(out.size()));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    while (out.size() % 4 != 0) out.push_back(0);
    // Taken after the padding, so the bytecode starts on a multiple of four within the block.
    Set32(out, 48, uint32_t(out.size()));
    out.insert(out.end(), s.bytecode.begin(), s.bytecode.end());
    // Overrides come last so that they win over the computed values. The key is a word index: 12
    // replaces the bytes 48 to 51. The word must lie inside the block, since Set32 does not grow
    // it.
    for (const auto& [word, value] : s.words) Set32(out, 4 * size_t(word), value);
    return out;
}
}  // namespace

ChunkBody& WriteShaders(PackageWriter& pw, const std::vector<ShaderRecord>& shaders) {
    ChunkBody& b = pw.AddChunk("SHDR");
    std::vector<Label> labels;
    b.U32(uint32_t(shaders.size()));
    for (const ShaderRecord& s : shaders) {
        labels.push_back(s.present ? pw.NewLabel() : Label{});
        b.Abs32(labels.back());
    }
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderRecord& s = shaders[i];
        if (!s.present) continue;
        b.Bind(labels[i]);
        b.Str32(s.name);
        // The top bit announces that an extension word follows the attribute list; the type must
        // leave that bit alone.
        b.U32(s.type | (s.extension ? 0x80000000u : 0));
        const ShaderStageRecord* stages[2] = {&s.vertex, &s.pixel};
        Label entries[2];
        for (int e = 0; e < 6; ++e) b.U32(0);
        for (int e = 0; e < 2; ++e) {
            // An absent stage leaves its label invalid, so the word below becomes 0 and the second
            // loop skips the stage.
            if (stages[e]->present) entries[e] = pw.NewLabel();
            b.Abs32(entries[e]);
        }
        b.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes) b.Str32(a);
        if (s.extension) {
            b.U32(*s.extension);
            // The two steps add up: value 1 is followed by 32 zero bytes, and 2 or more by 48.
            if (*s.extension >= 1) b.Zeros(32);
            if (*s.extension >= 2) b.Zeros(16);
        }
        for (int e = 0; e < 2; ++e) {
            if (!stages[e]->present) continue;
            b.Align(4);
            b.Bind(entries[e]);
            // A stage is either source text closed by a NUL or a binary description block. No
            // length is written in front of either.
            if (stages[e]->text) {
                b.Bytes(stages[e]->text->data(), stages[e]->text->size());
                b.U8(0);
            } else {
                b.Bytes(DescriptionBlock(*stages[e]));
            }
        }
        // Stage data can end at any byte, so this puts the next shader's record back on a multiple
        // of four.
        b.Align(4);
    }
    return b;
}

ChunkBody& WriteTimeLines(PackageWriter& pw, const std::vector<TimeLineRecord>& timeLines) {
    ChunkBody& b = pw.AddChunk("TMLN");
    std::vector<Label> labels;
    b.U32(uint32_t(timeLines.size()));
    for (const TimeLineRecord& t : timeLines) {
        labels.push_back(t.present ? pw.NewLabel() : Label{});
        b.Abs32(labels.back());
    }
    for (size_t i = 0; i < timeLines.size(); ++i) {
        const TimeLineRecord& t = timeLines[i];
        if (!t.present) continue;
        b.Bind(labels[i]);
        const size_t start = b.Size();
        b.Str32(t.name);
        b.U32(t.momentCount.value_or(uint32_t(t.moments.size())));
        std::vector<Label> lists;
        // The pairs of step and list offset must lie side by side, so the action lists are held
        // back for a second loop.
        for (const TimeLineMoment& m : t.moments) {
            lists.push_back(pw.NewLabel());
            b.S32(m.step);
            b.Abs32(lists.back());
        }
        for (size_t k = 0; k < t.moments.size(); ++k) {
            b.Bind(lists[k]);
            WriteActionList(pw, b, t.moments[k].list);
        }
        ApplyPatches(b, start, t.patches);
    }
    return b;
}

namespace {
// A text offset, or 0 for none.
void OptionalText(ChunkBody& b, const std::string& text) {
    if (text.empty())
        b.U32(0);
    else
        b.Str32(text);
}

// {count, offsets} of the present items; the labels to bind at each record.
template <typename Item>
std::vector<Label> OffsetList(PackageWriter& pw, ChunkBody& b, const std::vector<Item>& items) {
    std::vector<Label> labels;
    b.U32(uint32_t(items.size()));
    for (const Item& item : items) {
        // The returned labels run parallel to the items, so an absent item has an invalid label
        // and the caller must skip it when binding.
        labels.push_back(item.present ? pw.NewLabel() : Label{});
        b.Abs32(labels.back());
    }
    return labels;
}

// Stands in for items that have no present field of their own, so that OffsetList can write their
// list too.
struct AlwaysPresent {
    bool present = true;
};
}  // namespace

// Packages contain files and files contain functions, each level with its own offset list placed
// right after the fixed fields of its parent. An absent package or file keeps its slot as 0.
ChunkBody& WriteExtensions(PackageWriter& pw, const std::vector<ExtensionPackageRecord>& packages) {
    ChunkBody& b = pw.AddChunk("EXTN");
    const std::vector<Label> packageLabels = OffsetList(pw, b, packages);
    for (size_t p = 0; p < packages.size(); ++p) {
        const ExtensionPackageRecord& package = packages[p];
        if (!package.present) continue;
        b.Bind(packageLabels[p]);
        OptionalText(b, package.name);
        OptionalText(b, package.secondText);
        OptionalText(b, package.thirdText);
        const std::vector<Label> fileLabels = OffsetList(pw, b, package.files);
        for (size_t f = 0; f < package.files.size(); ++f) {
            const ExtensionFileRecord& file = package.files[f];
            if (!file.present) continue;
            b.Bind(fileLabels[f]);
            OptionalText(b, file.fileName);
            OptionalText(b, file.finalFunction);
            OptionalText(b, file.initFunction);
            b.S32(file.kind);
            const std::vector<Label> functionLabels =
                OffsetList(pw, b, std::vector<AlwaysPresent>(file.functions.size()));
            for (size_t k = 0; k < file.functions.size(); ++k) {
                const ExtensionFunctionRecord& function = file.functions[k];
                b.Bind(functionLabels[k]);
                OptionalText(b, function.name);
                b.S32(function.id);
                b.S32(function.callType);
                b.S32(function.returnType);
                OptionalText(b, function.externalName);
                // An override replaces the stated count, while the type words that follow remain
                // the real ones.
                b.S32(function.argCount.value_or(int32_t(function.argTypes.size())));
                for (int32_t type : function.argTypes) b.S32(type);
            }
        }
    }
    return b;
}

// The table has no offset lists: a reader finds an entry by counting words. Every language
// therefore takes the same room, a name, a region and one word per id.
ChunkBody& WriteLanguages(PackageWriter& pw, const LanguageTable& table) {
    ChunkBody& b = pw.AddChunk("LANG");
    b.U32(table.word0);
    b.U32(table.languageCount.value_or(uint32_t(table.languages.size())));
    b.U32(table.entryCount.value_or(uint32_t(table.ids.size())));
    for (const std::string& id : table.ids) b.Str32(id);
    for (const Language& l : table.languages) {
        b.Str32(l.name);
        b.Str32(l.region);
        // Runs over the ids and not the texts. With three ids and two texts the third word is 0,
        // and texts beyond the last id are not written; either way the next language starts where
        // a reader expects it.
        for (size_t i = 0; i < table.ids.size(); ++i) {
            if (i < l.texts.size()) b.Str32(l.texts[i]);
            else b.U32(0);
        }
    }
    return b;
}

// --- Debug-symbol file -------------------------------------------------------------------------

namespace {

// Puts the text directly in the chunk. The debug file has no string chunk, so a text reference
// through Str32 would make Build fail.
void WriteText(ChunkBody& b, const std::string& text) {
    b.Bytes(text.data(), text.size());
    b.U8(0);
    b.Align(4);
}

}  // namespace

// Uses a writer of its own, so labels and offsets are independent of the game package. The chunks
// appear in the order given by chunkOrder, and an unknown tag ends the work with an error.
std::vector<uint8_t> BuildDebugFile(const DebugInfo& info, std::string* error) {
    PackageWriter pw;
    const size_t n = info.entries.size();
    for (const std::string& tag : info.chunkOrder) {
        ChunkBody& b = pw.AddChunk(tag);
        if (tag == "DBGI") {
            std::vector<Label> tables(n);
            b.U32(uint32_t(n));
            // The assignment through the reference keeps each new label in the vector while its
            // offset word is written, ready for the Bind in the next loop.
            for (Label& l : tables) b.Abs32(l = pw.NewLabel());
            for (size_t i = 0; i < n; ++i) {
                b.Bind(tables[i]);
                // The count is in words of the table, not in bytes or lines.
                b.U32(uint32_t(info.entries[i].lineTable.size()));
                for (int32_t w : info.entries[i].lineTable) b.S32(w);
            }
        } else if (tag == "SCPT") {
            // Each list entry points at a cell that holds the offset of the source text.
            std::vector<Label> cells(n), texts(n);
            b.U32(uint32_t(n));
            for (Label& l : cells) b.Abs32(l = pw.NewLabel());
            for (size_t i = 0; i < n; ++i) {
                b.Bind(cells[i]);
                // The cells lie next to each other and each gets the label of its text; the texts
                // follow in a loop of their own because their lengths differ.
                b.Abs32(texts[i] = pw.NewLabel());
            }
            for (size_t i = 0; i < n; ++i) {
                b.Bind(texts[i]);
                WriteText(b, info.entries[i].source);
            }
        } else if (tag == "INST") {
            // One level less than the script chunk: the offsets lead straight to the names.
            std::vector<Label> names(info.instances.size());
            b.U32(uint32_t(names.size()));
            for (Label& l : names) b.Abs32(l = pw.NewLabel());
            for (size_t i = 0; i < names.size(); ++i) {
                b.Bind(names[i]);
                WriteText(b, info.instances[i]);
            }
        } else {
            *error = "unknown debug-symbol chunk " + tag;
            return {};
        }
    }
    return pw.Build(error);
}

}  // namespace packwriter
