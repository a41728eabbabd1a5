// Paths: polylines or smoothed curves through control points, each with a speed factor, along
// which instances move; and the game's path table, filled from the package's "PATH" chunk and
// changed by the path built-ins.
//
// PATH and the path-table stream come in versions 420 and 800; positions are found along straight
// and smooth paths, and a path draws as a line strip.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CStream;

// A control point; speed is a percentage of the instance's path speed (100: as given).
struct CPathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
};

// A point of the computed curve with its distance along the curve from the first point.
struct CPathComputed {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
    float distance = 0.0f;
};

constexpr int32_t kPathStraight = 0;
constexpr int32_t kPathSmooth = 1;
constexpr int32_t kPathMaxPrecision = 8;

// Every change of points, kind, closed flag or precision recomputes the curve, its length and its
// time at once.
class CPath {
public:
    int32_t AddPoint(float x, float y, float speed);
    // index 0..count (count appends); other indices are ignored.
    void InsertPoint(int32_t index, float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    void Clear();
    // Out of range: the fixed point (0, 0, 1).
    CPathPoint GetPoint(int32_t index) const;

    int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    float GetLength() const { return m_length; }
    float GetTime() const { return m_time; }
    const std::vector<CPathComputed>& Computed() const { return m_computed; }

    // 0 or 1; anything else sets straight.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);

    // The point at a fraction (clamped to 0..1) of the length: (0, 0, 100) on an empty path.
    CPathComputed GetPosition(float fraction) const;
    float GetX(float fraction) const { return GetPosition(fraction).x; }
    float GetY(float fraction) const { return GetPosition(fraction).y; }
    float GetSpeed(float fraction) const { return GetPosition(fraction).speed; }

    void Shift(float dx, float dy);
    // About the centre of the control points; a positive angle turns counter-clockwise on screen.
    void Rotate(float degrees);
    void Rescale(float xscale, float yscale);
    void Mirror();
    void Flip();
    void Reverse();
    void Append(const CPath* other);
    // Kind, closed flag, precision and control points of other.
    void Assign(const CPath& other);

    // Fills the path from a "PATH" record's fields.
    void LoadRecord(int32_t kind, bool closed, int32_t precision, std::vector<CPathPoint> points);
    // Fills the path from a stream record (version 530; points as 64-bit reals). False, with the
    // path unchanged, for another version or a record cut short.
    bool LoadStream(CStream* stream);

    // A line strip through round(length / 4) positions along the path in the drawing colour;
    // nothing when that is 0. Not absolute: offset so that the start lies at (x, y); absolute:
    // moved by (x, y).
    void Draw(float x, float y, bool absolute) const;

private:
    void Recompute();
    void ComputeSmooth();
    void Subdivide(CPathComputed start, CPathComputed control, CPathComputed end, int32_t depth);
    void ComputeLengths();
    void Centre(float* cx, float* cy) const;
    template <typename F>
    void AboutCentre(F change);

    std::vector<CPathPoint> m_points;
    int32_t m_kind = kPathStraight;
    bool m_closed = true;
    int32_t m_precision = 4;
    std::vector<CPathComputed> m_computed;
    float m_length = 0.0f;
    float m_time = 0.0f;
};

// --- The path table: slots hold a path or nothing; deleting empties a slot without renumbering.
void Path_InitTable();
// Start-up and the start of the chunk walk: an empty table.
void Path_ResetTable();
void Path_ClearTable();
void Path_FreeAll();
// The "PATH" chunk. False (after a message) when a record lies outside the package or is cut short.
bool Path_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// The whole table from a stream: version 420 (slots in the stream) or 800 (each slot in a zlib
// sub-stream), the slot count, then per slot a present flag, the name and the path record. False,
// with an empty table, for any other version or a damaged record.
bool Path_LoadStream(CStream* stream);
// A new empty path in a new slot at the end, named "__newpath%d".
int32_t Path_Add();
// -1 when the source slot is out of range or empty.
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t destination, int32_t source);
bool Path_Delete(int32_t index);
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
int32_t Path_Find(const char* name);
// "<undefined>" for an empty or invalid slot.
const char* Path_GetName(int32_t index);
int32_t Path_Count();
