/*
 * Reads a package image back without copying it: typed little-endian reads, a walk over the
 * chunks, and decoding of the game-world chunks into the writer's records. Numeric reads go
 * through InBounds, with offsets held in 64 bits. The decoders find their chunk and then read
 * through one Fields object, which keeps the first failure and gives zeros from then on, so they
 * can check the outcome at the end and not after each word. Offsets inside records count from the
 * start of the file, not of the chunk. The buffer is borrowed and must outlive the reader.
 */
#include "packwriter/PackageReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace packwriter {

bool PackageReader::Walk(std::vector<ChunkInfo>* chunks, std::string* error) const {
    std::string scratch;
    // A null error is pointed at a local string, so the failure paths below can write to it
    // without a test.
    if (!error) error = &scratch;
    chunks->clear();
    uint32_t length = 0;
    // The size is tested first: it lets the tag and the length word be read, and keeps size_ - 8
    // below from wrapping.
    if (size_ < 8 || std::memcmp(data_, "FORM", 4) != 0) {
        *error = "not a FORM file";
        return false;
    }
    U32(4, &length);
    if (length != size_ - 8) {
        *error = "FORM length " + std::to_string(length) + " is not file size - 8 (" + std::to_string(size_ - 8) + ")";
        return false;
    }
    // pos is 64 bits wide so that offset plus length cannot wrap. InBounds has shown that the sum
    // is at most size_, and each turn moves on by at least the 8 header bytes, so the loop ends
    // even on chunks of length 0. A tail of 1 to 7 bytes fails as a chunk header.
    for (uint64_t pos = 8; pos < size_;) {
        ChunkInfo c;
        if (!InBounds(pos, 8)) {
            *error = "chunk header at " + std::to_string(pos) + " runs past the end";
            return false;
        }
        c.tag.assign(reinterpret_cast<const char*>(data_ + pos), 4);
        U32(pos + 4, &c.length);
        c.offset = uint32_t(pos + 8);
        if (!InBounds(c.offset, c.length)) {
            *error = "chunk " + c.tag + " at " + std::to_string(pos) + " runs past the end";
            return false;
        }
        chunks->push_back(c);
        pos = uint64_t(c.offset) + c.length;
    }
    return true;
}

// Walks the file afresh on each call. Since the whole walk must succeed, damage after a chunk
// hides that chunk too.
bool PackageReader::Find(const std::string& tag, ChunkInfo* out) const {
    std::vector<ChunkInfo> chunks;
    if (!Walk(&chunks, nullptr)) return false;
    for (const ChunkInfo& c : chunks) {
        if (c.tag == tag) {
            *out = c;
            return true;
        }
    }
    return false;
}

bool PackageReader::U8(uint64_t offset, uint8_t* out) const {
    if (!InBounds(offset, 1)) return false;
    *out = data_[offset];
    return true;
}

bool PackageReader::U16(uint64_t offset, uint16_t* out) const {
    if (!InBounds(offset, 2)) return false;
    *out = uint16_t(data_[offset] | data_[offset + 1] << 8);
    return true;
}

bool PackageReader::U32(uint64_t offset, uint32_t* out) const {
    if (!InBounds(offset, 4)) return false;
    uint32_t v = 0;
    // Built byte by byte, so the result depends neither on the host's byte order nor on the
    // alignment of offset.
    for (int i = 0; i < 4; ++i) v |= uint32_t(data_[offset + i]) << (8 * i);
    *out = v;
    return true;
}

bool PackageReader::S32(uint64_t offset, int32_t* out) const {
    uint32_t v;
    if (!U32(offset, &v)) return false;
    *out = int32_t(v);
    return true;
}

bool PackageReader::U64(uint64_t offset, uint64_t* out) const {
    uint32_t lo, hi;
    // The low half comes first. When either half lies outside, *out is left as it was.
    if (!U32(offset, &lo) || !U32(offset + 4, &hi)) return false;
    *out = uint64_t(hi) << 32 | lo;
    return true;
}

bool PackageReader::F32(uint64_t offset, float* out) const {
    uint32_t v;
    if (!U32(offset, &v)) return false;
    std::memcpy(out, &v, 4);
    return true;
}

bool PackageReader::CString(uint64_t offset, std::string* out) const {
    // Must come before the subtraction below, which would wrap for an offset past the end.
    if (offset >= size_) return false;
    const void* nul = std::memchr(data_ + offset, 0, size_ - offset);
    if (!nul) return false;
    out->assign(reinterpret_cast<const char*>(data_ + offset), static_cast<const uint8_t*>(nul) - (data_ + offset));
    return true;
}

bool PackageReader::CountedString(uint64_t offset, std::string* out) const {
    uint32_t length;
    // The three tests depend on their order: the length is read, then the text and its NUL are
    // shown to be inside, and after that the NUL's byte is looked at. A length of 3 at offset 10
    // needs bytes 14 to 17, with byte 17 zero.
    if (!U32(offset, &length) || !InBounds(offset + 4, uint64_t(length) + 1) || data_[offset + 4 + length] != 0)
        return false;
    out->assign(reinterpret_cast<const char*>(data_ + offset + 4), length);
    return true;
}

// --- Game-world chunks -------------------------------------------------------------------------

namespace {

// Reads words of records; the first failure is kept and every later read gives 0.
class Fields {
public:
    // error may be null: a failure is then recorded in ok_ without a message.
    Fields(const PackageReader& r, std::string* error) : r_(r), error_(error) {}
    bool Ok() const { return ok_; }
    // Returns false so that a caller can report and leave in one statement. A later failure does
    // not replace the first message, which names the cause and not what followed from it.
    bool Fail(const std::string& message) {
        if (ok_ && error_) *error_ = message;
        ok_ = false;
        return false;
    }
    // The other typed reads of the class are built on this one, so the test of ok_ here is what
    // makes them give 0 after a failure.
    uint32_t U32(uint64_t at, const char* what) {
        uint32_t v = 0;
        if (ok_ && !r_.U32(at, &v)) Fail(std::string(what) + " at " + std::to_string(at) + " lies outside the file");
        return ok_ ? v : 0;
    }
    int32_t S32(uint64_t at, const char* what) { return int32_t(U32(at, what)); }
    bool Bool(uint64_t at, const char* what) { return U32(at, what) != 0; }
    float F32(uint64_t at, const char* what) {
        const uint32_t bits = U32(at, what);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Follows the offset word to NUL-ended text; the word points at the characters, not at a
    // length before them. Offset 0 gives an empty string and is no failure.
    std::string Text(uint64_t offsetAt, const char* what) {
        const uint32_t at = U32(offsetAt, what);
        std::string s;
        if (ok_ && at && !r_.CString(at, &s)) Fail(std::string(what) + " text at " + std::to_string(at) + " is not terminated");
        return s;
    }
    // A list {count, offsets} at `at`: the offsets, or none when they would run past the file.
    std::vector<uint32_t> List(uint64_t at, const char* what, uint32_t* count = nullptr) {
        const uint32_t n = U32(at, what);
        if (count) *count = n;
        std::vector<uint32_t> offsets;
        if (!ok_) return offsets;
        // Tested before the loop, or a damaged count near 2^32 would fill the vector with billions
        // of zeros after the first failed read. The product is taken in 64 bits because n * 4 can
        // need more than 32.
        if (!r_.InBounds(at + 4, uint64_t(n) * 4)) {
            Fail(std::string(what) + " count " + std::to_string(n) + " at " + std::to_string(at) + " runs past the file");
            return offsets;
        }
        for (uint32_t i = 0; i < n; ++i) offsets.push_back(U32(at + 4 + 4 * uint64_t(i), what));
        return offsets;
    }
    // length bytes from at lie in the file; else the failure naming what.
    bool Fits(uint64_t at, uint64_t length, const char* what) {
        if (ok_ && !r_.InBounds(at, length)) Fail(std::string(what) + " at " + std::to_string(at) + " run past the file");
        return ok_;
    }
    // The list holds offsets of action records, and from each record the word at
    // kActionCodeIndexAt is the one kept.
    ActionList Actions(uint64_t at) {
        ActionList list;
        for (uint32_t action : List(at, "action list")) list.actions.push_back(S32(uint64_t(action) + kActionCodeIndexAt, "action code index"));
        return list;
    }

private:
    const PackageReader& r_;
    std::string* error_;
    bool ok_ = true;
};

// Hands over the start of the body but not its length, so the reads that follow are held to the
// file's end and not to the chunk's.
bool ChunkStart(const PackageReader& r, const char* tag, uint32_t* at, std::string* error) {
    ChunkInfo c;
    if (!r.Find(tag, &c)) {
        if (error) *error = std::string("no ") + tag + " chunk";
        return false;
    }
    *at = c.offset;
    return true;
}

void ReadObject(Fields& f, uint64_t at, int version, ObjectRecord* o) {
    o->name = f.Text(at, "object name");
    o->sprite = f.S32(at + 4, "sprite");
    o->visible = f.Bool(at + 8, "visible");
    o->solid = f.Bool(at + 12, "solid");
    o->depth = f.S32(at + 16, "depth");
    o->persistent = f.Bool(at + 20, "persistent");
    o->parent = f.S32(at + 24, "parent");
    o->mask = f.S32(at + 28, "mask");
    // Stays 0 for versions before 6, whose records have no physics part; the event list is then
    // looked for where a record without points has it.
    uint32_t points = 0;
    if (version >= 6) {
        o->usesPhysics = f.Bool(at + 32, "physics");
        o->sensor = f.Bool(at + 36, "sensor");
        o->shape = f.S32(at + 40, "shape");
        o->density = f.F32(at + 44, "density");
        o->restitution = f.F32(at + 48, "restitution");
        o->group = f.S32(at + 52, "group");
        o->linearDamping = f.F32(at + 56, "linear damping");
        o->angularDamping = f.F32(at + 60, "angular damping");
        points = f.U32(at + 64, "point count");
        if (version >= 9) {
            o->friction = f.F32(at + 68, "friction");
            o->awake = f.Bool(at + 72, "awake");
            o->kinematic = f.Bool(at + 76, "kinematic");
        }
        // The points stand between the fixed fields and the event list, so the place the list
        // would have with no points is where the first point lies. Two points fill the 16 bytes
        // from there.
        const uint64_t first = at + ObjectEventListOffset(version, 0);
        // The count is not measured against the file first; the loop stops at the first point that
        // cannot be read.
        for (uint32_t i = 0; i < points && f.Ok(); ++i)
            o->points.push_back({f.F32(first + 8 * uint64_t(i), "point"), f.F32(first + 8 * uint64_t(i) + 4, "point")});
    }
    // A new ObjectRecord already has rows, so without the clear the rows read would be added after
    // them.
    o->events.clear();
    // Three levels of lists: a row per event type, in it the offsets of entries, and in each entry
    // a subtype word followed by its action list.
    for (uint32_t row : f.List(at + ObjectEventListOffset(version, points), "event rows")) {
        ObjectEventRow r;
        for (uint32_t entry : f.List(row, "event entries")) r.entries.push_back({f.S32(entry, "subtype"), f.Actions(uint64_t(entry) + 4)});
        o->events.push_back(std::move(r));
    }
}

template <typename T, typename ReadOne>
std::vector<T> ReadRoomList(Fields& f, uint32_t at, const char* what, ReadOne readOne) {
    std::vector<T> items;
    // Offset 0 stands for a list that was not written; it gives the same empty result as a list
    // with count 0.
    if (!at) return items;
    for (uint32_t item : f.List(at, what)) items.push_back(readOne(item));
    return items;
}

RoomTile ReadRoomTile(Fields& f, uint64_t b) {
    RoomTile t;
    // The pointers stand in file order, one signed word each, so word i comes from b + 4 * i and
    // the last from b + 28.
    int32_t* words[] = {&t.x, &t.y, &t.background, &t.left, &t.top, &t.width, &t.height, &t.depth};
    for (size_t i = 0; i < std::size(words); ++i) *words[i] = f.S32(b + 4 * i, "tile");
    t.id = f.U32(b + 32, "tile");
    t.xscale = f.F32(b + 36, "tile");
    t.yscale = f.F32(b + 40, "tile");
    t.colour = f.U32(b + 44, "tile");
    return t;
}

// A layer record: the common part, then its type's fields. Counts are checked against the file
// before anything is read for them.
RoomLayer ReadRoomLayer(Fields& f, uint64_t b) {
    RoomLayer l;
    l.name = f.Text(b, "layer name");
    l.id = f.S32(b + 4, "layer");
    l.type = f.S32(b + 8, "layer");
    l.depth = f.S32(b + 12, "layer");
    l.x = f.F32(b + 16, "layer");
    l.y = f.F32(b + 20, "layer");
    l.hspeed = f.F32(b + 24, "layer");
    l.vspeed = f.F32(b + 28, "layer");
    l.visible = f.Bool(b + 32, "layer");
    // The common part is nine 4-byte words, so the fields of the type start at 36.
    const uint64_t at = b + 36;
    switch (l.type) {
        case kRoomLayerBackground:
            l.backgroundVisible = f.Bool(at, "background layer");
            l.foreground = f.Bool(at + 4, "background layer");
            l.sprite = f.S32(at + 8, "background layer");
            l.htiled = f.Bool(at + 12, "background layer");
            l.vtiled = f.Bool(at + 16, "background layer");
            l.stretch = f.Bool(at + 20, "background layer");
            l.colour = f.U32(at + 24, "background layer");
            l.frame = f.F32(at + 28, "background layer");
            l.speed = f.F32(at + 32, "background layer");
            l.speedType = f.S32(at + 36, "background layer");
            break;
        case kRoomLayerInstances: {
            const uint32_t count = f.U32(at, "instance ids");
            // Leaves the ids empty when they would run past the file. After an earlier failure
            // count is 0 and nothing is read.
            if (f.Ok() && !f.Fits(at + 4, uint64_t(count) * 4, "instance ids")) break;
            for (uint32_t i = 0; i < count && f.Ok(); ++i) l.instanceIds.push_back(f.S32(at + 4 + 4 * uint64_t(i), "instance id"));
            break;
        }
        case kRoomLayerAssets: {
            const uint32_t tiles = f.U32(at, "asset tiles"), sprites = f.U32(at + 4, "asset sprites");
            l.tiles = ReadRoomList<RoomTile>(f, tiles, "asset tiles", [&](uint64_t t) { return ReadRoomTile(f, t); });
            l.sprites = ReadRoomList<RoomLayerSprite>(f, sprites, "asset sprites", [&](uint64_t p) {
                RoomLayerSprite s;
                s.name = f.Text(p, "sprite name");
                s.sprite = f.S32(p + 4, "layer sprite");
                s.x = f.S32(p + 8, "layer sprite");
                s.y = f.S32(p + 12, "layer sprite");
                s.xscale = f.F32(p + 16, "layer sprite");
                s.yscale = f.F32(p + 20, "layer sprite");
                s.colour = f.U32(p + 24, "layer sprite");
                s.speed = f.F32(p + 28, "layer sprite");
                s.speedType = f.S32(p + 32, "layer sprite");
                s.frame = f.F32(p + 36, "layer sprite");
                s.angle = f.F32(p + 40, "layer sprite");
                return s;
            });
            break;
        }
        case kRoomLayerTiles: {
            l.tileSet = f.S32(at, "tile layer");
            l.width = f.S32(at + 4, "tile layer");
            l.height = f.S32(at + 8, "tile layer");
            // A negative width or height counts as 0 cells; cast straight to 64 bits it would
            // become a huge factor. Two values below 2^31 multiplied, and then by 4, still fit in
            // 64 bits.
            const uint64_t cells = uint64_t(std::max(l.width, 0)) * uint64_t(std::max(l.height, 0));
            if (f.Ok() && !f.Fits(at + 12, cells * 4, "tile cells")) break;
            for (uint64_t i = 0; i < cells && f.Ok(); ++i) l.cells.push_back(f.U32(at + 12 + 4 * i, "tile cell"));
            break;
        }
        // An unknown type is no failure: the layer keeps its common part.
        default:
            break;
    }
    return l;
}

void ReadRoom(Fields& f, uint64_t at, RoomRecord* r) {
    r->name = f.Text(at, "room name");
    // A caption offset of 0 leaves the record's default caption in place.
    if (f.U32(at + 4, "caption")) r->caption = f.Text(at + 4, "caption");
    r->width = f.S32(at + 8, "width");
    r->height = f.S32(at + 12, "height");
    r->speed = f.S32(at + 16, "speed");
    r->persistent = f.Bool(at + 20, "persistent");
    r->colour = f.U32(at + 24, "colour");
    r->showColour = f.Bool(at + 28, "show colour");
    r->creationCode = f.S32(at + 32, "creation code");
    const uint32_t flags = f.U32(at + 36, "flags");
    r->viewsEnabled = flags & kRoomFlagViews;
    r->clearWindow = flags & kRoomFlagClearWindow;
    // The flag says keep and the field says clear, so the bit is turned round.
    r->clearDisplay = !(flags & kRoomFlagKeepDisplay);
    // The bits from the shift upwards hold the record version, and the cast makes it signed again.
    r->recordVersion = int16_t(flags >> kRoomFlagVersionShift);
    r->physics = f.Bool(at + 56, "physics");
    r->gravityX = f.F32(at + 76, "gravity x");
    r->gravityY = f.F32(at + 80, "gravity y");
    r->pixelsToMetres = f.F32(at + 84, "pixels to metres");
    r->backgrounds = ReadRoomList<RoomBackground>(f, f.U32(at + 40, "backgrounds"), "backgrounds", [&](uint64_t b) {
        RoomBackground g;
        g.visible = f.Bool(b, "background");
        g.foreground = f.Bool(b + 4, "background");
        g.index = f.S32(b + 8, "background");
        g.x = f.S32(b + 12, "background");
        g.y = f.S32(b + 16, "background");
        g.htiled = f.Bool(b + 20, "background");
        g.vtiled = f.Bool(b + 24, "background");
        g.hspeed = f.S32(b + 28, "background");
        g.vspeed = f.S32(b + 32, "background");
        g.stretch = f.Bool(b + 36, "background");
        return g;
    });
    r->views = ReadRoomList<RoomView>(f, f.U32(at + 44, "views"), "views", [&](uint64_t b) {
        RoomView v;
        v.visible = f.Bool(b, "view");
        // Thirteen signed words follow the visible word, in file order, from b + 4 to b + 52.
        int32_t* words[] = {&v.xview, &v.yview, &v.wview,   &v.hview,   &v.xport,  &v.yport, &v.wport,
                            &v.hport, &v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object};
        for (size_t i = 0; i < std::size(words); ++i) *words[i] = f.S32(b + 4 + 4 * i, "view");
        return v;
    });
    r->instances = ReadRoomList<RoomInstance>(f, f.U32(at + 48, "instances"), "instances", [&](uint64_t b) {
        RoomInstance n;
        n.x = f.S32(b, "instance");
        n.y = f.S32(b + 4, "instance");
        n.object = f.S32(b + 8, "instance");
        n.id = f.U32(b + 12, "instance");
        n.creationCode = f.S32(b + 16, "instance");
        n.xscale = f.F32(b + 20, "instance");
        n.yscale = f.F32(b + 24, "instance");
        n.colour = f.U32(b + 28, "instance");
        n.rotation = f.F32(b + 32, "instance");
        return n;
    });
    r->tiles = ReadRoomList<RoomTile>(f, f.U32(at + 52, "tiles"), "tiles", [&](uint64_t b) { return ReadRoomTile(f, b); });
    // The word is read whatever the record version says; 0 means a room without layers.
    if (const uint32_t layers = f.U32(at + 88, "layers"))
        r->layers = ReadRoomList<RoomLayer>(f, layers, "layers", [&](uint64_t b) { return ReadRoomLayer(f, b); });
}

}  // namespace

// Reads the chunk's list of offsets and decodes each record in turn. An offset of 0 becomes an
// absent record, so positions in *out are the package's object indices. After a failure *out still
// holds what was read, with zeros from the failing word on, so the result must be checked before
// the records are used.
bool PackageReader::Objects(int formatVersion, std::vector<ObjectRecord>* out, std::string* error) const {
    out->clear();
    uint32_t at;
    if (!ChunkStart(*this, "OBJT", &at, error)) return false;
    Fields f(*this, error);
    for (uint32_t offset : f.List(at, "objects")) {
        ObjectRecord o;
        o.present = offset != 0;
        if (offset) ReadObject(f, offset, formatVersion, &o);
        out->push_back(std::move(o));
    }
    return f.Ok();
}

bool PackageReader::Rooms(std::vector<RoomRecord>* out, std::string* error) const {
    out->clear();
    uint32_t at;
    if (!ChunkStart(*this, "ROOM", &at, error)) return false;
    Fields f(*this, error);
    for (uint32_t offset : f.List(at, "rooms")) {
        RoomRecord r;
        r.present = offset != 0;
        if (offset) ReadRoom(f, offset, &r);
        out->push_back(std::move(r));
    }
    return f.Ok();
}

bool PackageReader::TimeLines(std::vector<TimeLineRecord>* out, std::string* error) const {
    out->clear();
    uint32_t at;
    if (!ChunkStart(*this, "TMLN", &at, error)) return false;
    Fields f(*this, error);
    for (uint32_t offset : f.List(at, "time lines")) {
        TimeLineRecord t;
        t.present = offset != 0;
        if (offset) {
            t.name = f.Text(offset, "time-line name");
            const uint32_t moments = f.U32(uint64_t(offset) + 4, "moment count");
            // A moment is a pair of words, a step and the offset of an action list. Testing all
            // pairs at once keeps a damaged count from being worked through word by word.
            if (f.Ok() && !InBounds(uint64_t(offset) + 8, uint64_t(moments) * 8))
                f.Fail("moment count " + std::to_string(moments) + " runs past the file");
            for (uint32_t i = 0; i < moments && f.Ok(); ++i) {
                const uint64_t pair = uint64_t(offset) + 8 + 8 * uint64_t(i);
                t.moments.push_back({f.S32(pair, "moment step"), f.Actions(f.U32(pair + 4, "moment actions"))});
            }
        }
        out->push_back(std::move(t));
    }
    return f.Ok();
}

bool PackageReader::Languages(LanguageTable* out, std::string* error) const {
    *out = LanguageTable{};
    uint32_t at;
    if (!ChunkStart(*this, "LANG", &at, error)) return false;
    Fields f(*this, error);
    out->word0 = f.U32(at, "language word 0");
    const uint32_t languages = f.U32(at + 4, "language count");
    const uint32_t entries = f.U32(at + 8, "entry count");
    // Three header words, one id offset per entry, then for each language a name, a region and one
    // text per entry. Two languages with five entries make 3 + 5 + 2 * 7 = 22 words, or 88 bytes.
    const uint64_t tableWords = 3 + uint64_t(entries) + uint64_t(languages) * (2 + uint64_t(entries));
    if (f.Ok() && !InBounds(at, tableWords * 4)) return f.Fail("the language table runs past the file");
    for (uint32_t e = 0; e < entries && f.Ok(); ++e) out->ids.push_back(f.Text(at + 12 + 4 * uint64_t(e), "language id"));
    uint64_t pos = at + 12 + 4 * uint64_t(entries);
    for (uint32_t l = 0; l < languages && f.Ok(); ++l) {
        Language lang;
        lang.name = f.Text(pos, "language name");
        lang.region = f.Text(pos + 4, "language region");
        for (uint32_t e = 0; e < entries && f.Ok(); ++e) lang.texts.push_back(f.Text(pos + 8 + 4 * uint64_t(e), "language text"));
        out->languages.push_back(std::move(lang));
        // Languages are of one size, two words plus the entries, so the next starts right after
        // this one's texts.
        pos += 4 * (2 + uint64_t(entries));
    }
    return f.Ok();
}

bool PackageReader::RoomOrder(const std::string& headerTag, int* formatVersion, std::vector<uint32_t>* out,
                              std::string* error) const {
    out->clear();
    ChunkInfo c;
    if (!Find(headerTag, &c)) {
        if (error) *error = "no " + headerTag + " chunk";
        return false;
    }
    uint8_t version = 0;
    Fields f(*this, error);
    // The version is the header's second byte and decides where the room order lies, so it is read
    // first. *formatVersion is set even when the room order then turns out to be unreadable.
    if (!U8(uint64_t(c.offset) + 1, &version)) return f.Fail("header too short for its version byte");
    *formatVersion = version;
    const uint64_t at = c.offset + HeaderRoomOrderOffset(version);
    // List holds its words to the file's end, not the header's, so the header's end is tested here
    // in two steps: first for the count word, then, once the count is known, for the room indices
    // after it.
    if (at + 4 > uint64_t(c.offset) + c.length) return f.Fail("the room order lies past the header");
    *out = f.List(at, "room order");
    if (f.Ok() && at + 4 + 4 * uint64_t(out->size()) > uint64_t(c.offset) + c.length)
        return f.Fail("the room order runs past the header");
    return f.Ok();
}

}  // namespace packwriter
