/*
 * Keeps models as lists of drawing commands and turns them into cached vertex batches, one for
 * each texture value drawn with. A draw looks for the batch of its texture; if there is none, the
 * commands are replayed through the 3D primitives while a sink diverts their vertices into a new
 * batch. A change of the global draw colour is patched into an existing batch rather than
 * replayed. Loading and saving touch only the command list, through one text form shared by files
 * and buffers. The public functions look a model up by index in a shared table and pass the work
 * on.
 */
#include "Files/Graphics/Model3D.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives3D.h"
#include "Files/IO/LoadSave.h"
#include "Files/Variable/RValueConvert.h"
#include "Platform/MemoryManager.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/VertexBuilderM.h"

// The texture has no slot in any kind, because it is supplied when the model is drawn. No string
// may be longer than kModelSlots; kinds 9, 11 and 12 already use all ten.
const char* const kModelCommandSlots[kModelCommandKinds] = {
    "f",           // 0 primitive begin: the kind
    "",            // 1 primitive end
    "fff",         // 2 x, y, z
    "fffif",       // 3 x, y, z, colour, alpha
    "fffff",       // 4 x, y, z, u, v
    "fffffif",     // 5 x, y, z, u, v, colour, alpha
    "ffffff",      // 6 x, y, z, nx, ny, nz
    "ffffffif",    // 7 ... colour, alpha
    "ffffffff",    // 8 ... u, v
    "ffffffffif",  // 9 ... u, v, colour, alpha
    "ffffffff",    // 10 block: corners, hrepeat, vrepeat
    "ffffffffbi",  // 11 cylinder: ... closed, steps
    "ffffffffbi",  // 12 cone
    "ffffffffi",   // 13 ellipsoid: ... steps
    "ffffffff",    // 14 wall
    "ffffffff",    // 15 floor
};

// Reinterprets the stored bits without converting them: 0x3F800000 gives 1.0.
float ModelCommand::Float(int slot) const { return std::bit_cast<float>(slots[slot]); }

namespace {

// A count of commands beyond this fails a load: nothing a script builds comes near it, and each
// command costs 44 bytes before any is drawn.
constexpr int64_t kMaxModelCommands = int64_t{1} << 22;
constexpr char kVersionLine[] = "100";

// Both 'i' and 'b' count as integers. A kind outside the table borrows the empty string of kind 1,
// so its slots are all floats, as are slots past the end of a string: for kind 13, slot 8 is an
// integer and slot 9 is not.
bool IntegerSlot(uint32_t kind, int slot) {
    const char* kinds = kModelCommandSlots[kind < kModelCommandKinds ? kind : 1];
    for (int i = 0; kinds[i] != '\0'; ++i)
        if (i == slot) return kinds[i] != 'f';
    return false;
}

// One recorded batch: the vertices a draw with one texture argument produced.
struct CGraphicsRecorder {
    // The draw colour now held by the vertices that took it, with bit 0 cleared; 0 if no command
    // takes the draw colour.
    uint32_t colourStamp = 0;
    // Whether any vertex took the draw colour: only then is there anything to recolour.
    bool usesDrawColour = false;
    int32_t texture = -1;
    // The texture as resolved at recording time; C3DModel::Draw compares it with the current one
    // to notice an id that has been reused.
    GPUTexture* gpuTexture = nullptr;
    std::vector<NormalVertex> triangles, lines, points;
    ModelBatch device;

    CGraphicsRecorder() = default;
    // A copy would hold the same device buffers, and both destructors would release them.
    CGraphicsRecorder(const CGraphicsRecorder&) = delete;
    CGraphicsRecorder& operator=(const CGraphicsRecorder&) = delete;
    ~CGraphicsRecorder() { GraphicsM_ReleaseModelBatch(&device); }

    // Appends one primitive, so that many primitives merge into three plain lists. Four vertices
    // as a triangle strip give (0, 1, 2) and (3, 2, 1), as a fan (0, 1, 2) and (0, 2, 3), and as a
    // line strip three separate segments. Strips and fans too short for one line or triangle add
    // nothing.
    void AddVertices(int32_t kind, int32_t n, const NormalVertex* v) {
        switch (kind) {
            case kPrimPointList: points.insert(points.end(), v, v + n); break;
            case kPrimLineList: lines.insert(lines.end(), v, v + n); break;
            case kPrimTriangleList: triangles.insert(triangles.end(), v, v + n); break;
            case kPrimLineStrip:
                for (int32_t i = 0; i + 1 < n; ++i) lines.insert(lines.end(), {v[i], v[i + 1]});
                break;
            case kPrimTriangleStrip:
                // Every other triangle turns round to keep the strip's winding.
                for (int32_t k = 0; k + 2 < n; ++k)
                    if (k % 2 == 0)
                        triangles.insert(triangles.end(), {v[k], v[k + 1], v[k + 2]});
                    else
                        triangles.insert(triangles.end(), {v[k + 2], v[k + 1], v[k]});
                break;
            case kPrimTriangleFan:
                for (int32_t k = 1; k + 1 < n; ++k) triangles.insert(triangles.end(), {v[0], v[k], v[k + 1]});
                break;
            default: break;
        }
    }

    // Vertices that took the draw colour carry the stamp (bit 0 clear); explicit colours have
    // bit 0 set and never match it.
    void Recolour(uint32_t colour) {
        if (!usesDrawColour || (colourStamp & 1u) != 0) return;
        const uint32_t word = colour & ~1u;
        for (std::vector<NormalVertex>* list : {&triangles, &lines, &points})
            for (NormalVertex& v : *list)
                if (v.colour == colourStamp) v.colour = word;
        // The device buffers were filled with the old colours, so they are dropped and have to be
        // made again from the changed lists.
        GraphicsM_ReleaseModelBatch(&device);
        colourStamp = word;
    }

    void Draw(float x, float y, float z) {
        device.texture = gpuTexture;
        const struct {
            ModelBatchList& to;
            const std::vector<NormalVertex>& from;
        } lists[] = {{device.triangles, triangles}, {device.lines, lines}, {device.points, points}};
        for (const auto& l : lists) {
            // These pointers borrow the vectors' storage, so they are set afresh on each draw and
            // the vectors must outlive the device batch's use of them.
            l.to.vertices = l.from.data();
            l.to.count = static_cast<int32_t>(l.from.size());
        }
        GraphicsM_DrawModelBatch(&device, x, y, z);
    }
};

// A page-entry handle is tried first and leads to the texture of its page; other values are taken
// as texture ids.
GPUTexture* TextureOf(int32_t texture) {
    if (texture == -1) return nullptr;
    if (const TexturePageEntry* entry = GR_TPE_FromHandle(texture))
        return GR_Texture_GetGPUTexture(entry->Get(kTpeTexture));
    return GR_Texture_GetGPUTexture(texture);
}

// A texture value that is an id (not none, not a page entry): the id may have been given to
// another texture since the batch was recorded.
bool IsTextureId(int32_t texture) { return texture != -1 && GR_TPE_FromHandle(texture) == nullptr; }

void Replay(const ModelCommand& c, int32_t texture) {
    const auto f = [&c](int slot) { return c.Float(slot); };
    switch (c.kind) {
        // The primitive kind is stored as a float, like the coordinates, and is rounded to the
        // nearest integer here.
        case 0: GR_3D_PrimitiveBegin(static_cast<int32_t>(std::lround(f(0))), texture); break;
        case 1: GR_3D_PrimitiveEnd(); break;
        case 2: GR_3D_Vertex(f(0), f(1), f(2)); break;
        case 3: GR_3D_VertexColour(f(0), f(1), f(2), c.Int(3), f(4)); break;
        case 4: GR_3D_VertexTexture(f(0), f(1), f(2), f(3), f(4)); break;
        case 5: GR_3D_VertexTextureColour(f(0), f(1), f(2), f(3), f(4), c.Int(5), f(6)); break;
        case 6: GR_3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5)); break;
        case 7: GR_3D_VertexNormalColour(f(0), f(1), f(2), f(3), f(4), f(5), c.Int(6), f(7)); break;
        case 8: GR_3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)); break;
        case 9: GR_3D_VertexNormalTextureColour(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), c.Int(8), f(9)); break;
        case 10: GR_3D_DrawBlock(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
        case 11: GR_3D_DrawCylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), c.Int(8) != 0, c.Int(9)); break;
        case 12: GR_3D_DrawCone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), c.Int(8) != 0, c.Int(9)); break;
        case 13: GR_3D_DrawEllipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), c.Int(8)); break;
        case 14: GR_3D_DrawWall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
        case 15: GR_3D_DrawFloor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
        // An unknown kind, which a loaded text can contain, draws nothing but stays in the list
        // and is saved again.
        default: break;
    }
}

// The kinds whose vertices take the draw colour: the plain vertex forms and every shape.
bool UsesDrawColour(uint32_t kind) { return (kind >= 2 && kind <= 9 && kind % 2 == 0) || kind >= 10; }

// The lines of a model text: NUL, CR and LF end a line, and runs of them are skipped.
class ModelTextReader {
public:
    // The text is not copied: the lines handed out point into it, so it must stay alive while they
    // are used.
    ModelTextReader(const char* data, size_t size) : m_at(data), m_end(data + size) {}
    // Blank lines are never returned, and a last line without an end still counts. This lets CR
    // LF, LF, and LF with NUL all read alike.
    bool ReadLine(std::string_view& line) {
        while (m_at < m_end && IsEnd(*m_at)) ++m_at;
        if (m_at >= m_end) return false;
        const char* start = m_at;
        while (m_at < m_end && !IsEnd(*m_at)) ++m_at;
        line = std::string_view(start, size_t(m_at - start));
        return true;
    }
    // Lines left at most: each takes one byte and an end.
    size_t MostLinesLeft() const { return size_t(m_end - m_at) / 2 + 1; }

private:
    static bool IsEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }
    const char* m_at;
    const char* m_end;
};

// Numbers of a line in the "C" form, as a scanner of "%d %f ..." reads them: blanks skipped, an
// optional plus sign; false at the first text that is no number.
class NumberScanner {
public:
    explicit NumberScanner(std::string_view line) : m_at(line.data()), m_end(line.data() + line.size()) {}
    template <typename T>
    bool Next(T& out) {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t')) ++m_at;
        // std::from_chars accepts a minus sign but no plus sign, so a plus is stepped over first.
        const char* start = m_at < m_end && *m_at == '+' ? m_at + 1 : m_at;
        // Takes the longest number at this point whatever the locale. A value out of range for T
        // is an error too, and leaves out as it was.
        const auto [end, error] = std::from_chars(start, m_end, out);
        if (error != std::errc()) return false;
        m_at = end;
        return true;
    }

private:
    const char* m_at;
    const char* m_end;
};

ModelCommand ParseCommand(std::string_view line) {
    NumberScanner scan(line);
    ModelCommand c;
    int32_t kind = 0;
    // A line that starts with no number still counts as a command: kind 0 with every slot 0.
    if (!scan.Next(kind)) return c;
    c.kind = static_cast<uint32_t>(kind);
    // Slots a short line leaves out stay 0.
    for (int slot = 0; slot < kModelSlots; ++slot) {
        // Integer slots are read as floats too, since the text writes them with decimals: an
        // integer scan of 255.0000 would stop at the point and take the rest as the next slot.
        // Whole numbers up to 16777216 pass through a float exactly.
        float value = 0.0f;
        if (!scan.Next(value)) break;
        // A number no int32 holds (or NaN) reads as the smallest one, as the number readers do.
        c.slots[slot] = IntegerSlot(c.kind, slot) ? static_cast<uint32_t>(Number_Trunc32(value))
                                                  : std::bit_cast<uint32_t>(value);
    }
    return c;
}

double SlotText(const ModelCommand& c, int slot) {
    return IntegerSlot(c.kind, slot) ? double(c.Int(slot)) : double(c.Float(slot));
}

class C3DModel {
public:
    // Dropping the batches also releases their device buffers, through the destructor of each
    // recorder.
    void Clear() {
        m_commands.clear();
        m_commands.shrink_to_fit();
        m_batches.clear();
    }
    void AddCommand(const ModelCommand& c) { m_commands.push_back(c); }

    // Position plays no part in the choice of batch, so one batch serves every place the model is
    // drawn. A batch recorded for a texture id is thrown away and recorded again if that id no
    // longer exists or now names another texture; batches for -1 or a page entry skip this test.
    void Draw(float x, float y, float z, int32_t texture) {
        CGraphicsRecorder* batch = Find(texture);
        if (batch != nullptr && IsTextureId(texture) &&
            (!GR_Texture_Exists(texture) || GR_Texture_GetGPUTexture(texture) != batch->gpuTexture)) {
            Forget(batch);
            batch = nullptr;
        }
        // Bit 0 is cleared to match the form in which stamps are kept; otherwise an odd colour
        // would look changed on every draw.
        const uint32_t colour = g_DrawState.colour & ~1u;
        if (batch == nullptr)
            batch = Record(texture, colour);
        else if (batch->colourStamp != 1u && batch->colourStamp != colour)
            batch->Recolour(g_DrawState.colour);
        batch->Draw(x, y, z);
    }

    // Clears before checking anything, so each failure leaves an empty model. The version line
    // must match exactly, without even a trailing blank. A text that ends after it, or has a count
    // of 0 or less, loads as an empty model and succeeds.
    bool LoadText(const char* data, size_t size) {
        Clear();
        ModelTextReader reader(data, size);
        std::string_view line;
        if (!reader.ReadLine(line) || line != kVersionLine) return false;
        int64_t count = 0;
        if (!reader.ReadLine(line)) return true;
        // If no number can be read, count keeps its 0 and the model loads empty.
        NumberScanner(line).Next(count);
        if (count <= 0) return true;
        if (count > kMaxModelCommands) return false;
        // The count sizes nothing beyond the lines the text holds; missing lines are missing commands.
        m_commands.reserve(std::min<size_t>(size_t(count), reader.MostLinesLeft()));
        // Stops at the count or at the end of the text, whichever comes first: a count of 5 with
        // three lines gives three commands, and lines beyond the count are ignored.
        for (int64_t i = 0; i < count && reader.ReadLine(line); ++i) m_commands.push_back(ParseCommand(line));
        return true;
    }

    // Writes all ten slots for every kind, used or not. A vertex at x = 1.5 starts "2 1.5000" in a
    // buffer, while a file pads each number to ten columns.
    std::string Text(bool file) const {
        std::string text;
        const char* end = file ? "\r\n" : "\n";
        text += kVersionLine;
        text += end;
        text += std::to_string(m_commands.size()) + end;
        char number[64];
        for (const ModelCommand& c : m_commands) {
            // The kind is written as a signed number: a kind read as -1 is written back as -1.
            text += std::to_string(static_cast<int32_t>(c.kind));
            for (int slot = 0; slot < kModelSlots; ++slot) {
                // Four decimals are kept, so 0.00001 is saved as 0.0000. The largest float needs
                // 39 digits before the point, which with sign, blank and decimals fits the 64
                // bytes.
                std::snprintf(number, sizeof number, file ? " %10.4f" : " %.4f", SlotText(c, slot));
                text += number;
            }
            text += end;
        }
        return text;
    }

    const std::vector<ModelCommand>& Commands() const { return m_commands; }
    const std::vector<std::unique_ptr<CGraphicsRecorder>>& Batches() const { return m_batches; }

private:
    // Matches the script value, not the resolved texture, so two page entries on one texture page
    // get a batch each.
    CGraphicsRecorder* Find(int32_t texture) {
        for (const auto& b : m_batches)
            if (b->texture == texture) return b.get();
        return nullptr;
    }
    // Destroys the batch, so the caller's pointer is dead afterwards.
    void Forget(CGraphicsRecorder* batch) {
        for (auto it = m_batches.begin(); it != m_batches.end(); ++it)
            if (it->get() == batch) {
                m_batches.erase(it);
                return;
            }
    }
    CGraphicsRecorder* Record(int32_t texture, uint32_t colour) {
        auto batch = std::make_unique<CGraphicsRecorder>();
        batch->colourStamp = colour;
        batch->texture = texture;
        batch->gpuTexture = TextureOf(texture);
        // The lambda captures nothing, so that it can be passed as a plain function pointer; the
        // batch travels beside it as the void pointer.
        GR_3D_SetPrimitiveSink(
            [](void* to, int32_t kind, int32_t n, const NormalVertex* v) {
                static_cast<CGraphicsRecorder*>(to)->AddVertices(kind, n, v);
            },
            batch.get());
        for (const ModelCommand& c : m_commands) {
            Replay(c, texture);
            if (UsesDrawColour(c.kind)) batch->usesDrawColour = true;
        }
        // The sink must be removed before returning, or primitives drawn later outside a model
        // would still be added to this batch.
        GR_3D_SetPrimitiveSink(nullptr, nullptr);
        // Clears the stamp of a batch with nothing to recolour; Recolour then returns at once
        // whatever the draw colour is.
        if (!batch->usesDrawColour) batch->colourStamp = 0;
        m_batches.push_back(std::move(batch));
        return m_batches.back().get();
    }

    std::vector<ModelCommand> m_commands;
    // Held by pointer because recorders can be neither copied nor moved, and so that a batch keeps
    // its address when the list grows.
    std::vector<std::unique_ptr<CGraphicsRecorder>> m_batches;
};

// A model's index is its place here. Destroyed models leave a null entry, so the other indexes
// stay valid.
std::vector<std::unique_ptr<C3DModel>> s_models;

// Gives null for a negative index, one past the end, and one whose model was destroyed; the public
// functions rely on this as their only index check.
C3DModel* Model(int32_t index) {
    return index >= 0 && size_t(index) < s_models.size() ? s_models[size_t(index)].get() : nullptr;
}

}  // namespace

// Takes the lowest free entry before growing the table: after creating 0, 1 and 2 and destroying
// 1, the next model is 1 again. An index kept after a destroy may therefore come to name a
// different model.
int32_t GR_3D_ModelCreate() {
    for (size_t i = 0; i < s_models.size(); ++i)
        if (s_models[i] == nullptr) {
            s_models[i] = std::make_unique<C3DModel>();
            return static_cast<int32_t>(i);
        }
    s_models.push_back(std::make_unique<C3DModel>());
    return static_cast<int32_t>(s_models.size() - 1);
}

void GR_3D_ModelDestroy(int32_t index) {
    if (Model(index) != nullptr) s_models[size_t(index)].reset();
}

void GR_3D_ModelClear(int32_t index) {
    if (C3DModel* m = Model(index)) m->Clear();
}

bool GR_3D_ModelExists(int32_t index) { return Model(index) != nullptr; }

void GR_3D_ModelAddCommand(int32_t index, const ModelCommand& command) {
    if (C3DModel* m = Model(index)) m->AddCommand(command);
}

void GR_3D_ModelDraw(int32_t index, float x, float y, float z, int32_t texture) {
    if (C3DModel* m = Model(index)) m->Draw(x, y, z, texture);
}

bool GR_3D_ModelLoadText(int32_t index, const char* data, size_t size) {
    C3DModel* m = Model(index);
    return m != nullptr && m->LoadText(data, size);
}

bool GR_3D_ModelLoad(int32_t index, const char* path) {
    C3DModel* m = Model(index);
    if (m == nullptr) return false;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadFile(path, &size);
    if (data == nullptr) {
        // A file that cannot be read empties the model, just as a text that fails to parse does.
        m->Clear();
        return false;
    }
    const bool loaded = m->LoadText(reinterpret_cast<const char*>(data), size_t(size));
    // Commands hold numbers and no pointers into the text, so the file's bytes can go as soon as
    // parsing ends.
    MemoryManager::Free(data);
    return loaded;
}

// Reads from the start of the buffer's data up to its used size. A missing buffer leaves the model
// untouched, while a buffer without data empties it.
bool GR_3D_ModelLoadBuffer(int32_t index, int32_t buffer) {
    C3DModel* m = Model(index);
    IBuffer* b = Buffer_Get(buffer);
    if (m == nullptr || b == nullptr) return false;
    if (b->data == nullptr) {
        m->Clear();
        return false;
    }
    return m->LoadText(reinterpret_cast<const char*>(b->data), size_t(b->usedSize));
}

bool GR_3D_ModelSave(int32_t index, const char* path) {
    const C3DModel* m = Model(index);
    if (m == nullptr) return false;
    // Binary mode, because the text already carries CR LF and a text mode could translate the line
    // ends again.
    FILE* file = LoadSave_FOpenUtf8(path, "wb");
    if (file == nullptr) return false;
    const std::string text = m->Text(true);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close comes first in the test so that it happens even after a short write; its result
    // counts too, since buffered bytes may only reach the file then.
    return std::fclose(file) == 0 && written;
}

bool GR_3D_ModelSaveBuffer(int32_t index, int32_t buffer) {
    const C3DModel* m = Model(index);
    IBuffer* b = Buffer_Get(buffer);
    if (m == nullptr || b == nullptr) return false;
    const std::string text = m->Text(false);
    // One string a line, each with its NUL.
    for (size_t at = 0; at < text.size();) {
        // Text ends every line with LF, so the search always finds one, and the LF stays part of
        // the string.
        const size_t end = text.find('\n', at) + 1;
        b->WriteString(text.substr(at, end - at).c_str());
        at = end;
    }
    b->Seek(0, 0);
    return true;
}

// Also empties the table itself, so the next model created gets index 0.
void GR_3D_ModelFreeAll() { s_models.clear(); }

int32_t GR_3D_ModelCommandCount(int32_t index) {
    const C3DModel* m = Model(index);
    return m != nullptr ? static_cast<int32_t>(m->Commands().size()) : 0;
}

// The pointer leads into the model's own list: adding a command, clearing, loading or destroying
// the model can invalidate it.
const ModelCommand* GR_3D_ModelCommand(int32_t index, int32_t command) {
    const C3DModel* m = Model(index);
    if (m == nullptr || command < 0 || size_t(command) >= m->Commands().size()) return nullptr;
    return &m->Commands()[size_t(command)];
}

int32_t GR_3D_ModelBatchCount(int32_t index) {
    const C3DModel* m = Model(index);
    return m != nullptr ? static_cast<int32_t>(m->Batches().size()) : 0;
}

// Fills out with borrowed pointers, valid only while the batch exists; a recolour changes the
// vertices behind them in place. On false, out is left as it was.
bool GR_3D_ModelBatch(int32_t index, int32_t batch, ModelBatchInfo& out) {
    const C3DModel* m = Model(index);
    if (m == nullptr || batch < 0 || size_t(batch) >= m->Batches().size()) return false;
    const CGraphicsRecorder& b = *m->Batches()[size_t(batch)];
    out = {b.colourStamp,
           b.texture,
           b.triangles.data(),
           static_cast<int32_t>(b.triangles.size()),
           b.lines.data(),
           static_cast<int32_t>(b.lines.size()),
           b.points.data(),
           static_cast<int32_t>(b.points.size())};
    return true;
}
