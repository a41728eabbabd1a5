// Paths: the computed curve and its queries, the transforms, the table and the chunk loader.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Files/Path/Path.h"
#include "Files/Runner/Package.h"
#include "Files/Support/Stream.h"
#include "ScriptErrorCatcher.h"

namespace {

// Checks paths at three levels: one CPath with its computed curve, setters and transforms; the
// global table of named slots; and the two loaders that fill that table, one from a package chunk
// in memory and one from a stream. The table and the loaded package are global, so the table tests
// share a fixture that sets the table up and puts both back afterwards. The loader tests build
// their input by hand, so that a count or version can disagree with the bytes behind it.
CPath TwoPoints(bool closed) {
    CPath path;
    path.SetClosed(closed);
    path.AddPoint(0, 0, 100);
    path.AddPoint(100, 0, 100);
    return path;
}

TEST(PathTest, StraightPathsMeasureTheirComputedPoints) {
    CPath fresh;
    EXPECT_TRUE(fresh.GetClosed());
    EXPECT_EQ(fresh.GetKind(), kPathStraight);
    EXPECT_EQ(fresh.GetPrecision(), 4);

    const CPath closed = TwoPoints(true);
    ASSERT_EQ(closed.Computed().size(), 3u);  // back to the first point
    EXPECT_EQ(closed.Computed()[2].x, 0.0f);
    EXPECT_EQ(closed.GetLength(), 200.0f);

    const CPath open = TwoPoints(false);
    EXPECT_EQ(open.GetLength(), 100.0f);
    EXPECT_EQ(open.GetTime(), 100.0f);
    struct Case {
        float fraction;
        float x;
    };
    // The fraction is held to 0..1: 1.7 reads the end at x = 100 and -3 the start at x = 0, while
    // 0.5 of 100 pixels gives 50.
    for (const Case c : {Case{0.5f, 50}, Case{0, 0}, Case{1.7f, 100}, Case{-3, 0}}) EXPECT_EQ(open.GetX(c.fraction), c.x) << c.fraction;

    // The two defaults differ: a position on a path without points has speed 100, a point index
    // out of range has speed 1.
    const CPathComputed empty = CPath().GetPosition(0.5f);
    EXPECT_EQ(empty.speed, 100.0f);
    EXPECT_EQ(empty.x, 0.0f);
    const CPathPoint none = open.GetPoint(-1);
    EXPECT_EQ(none.speed, 1.0f);
}

TEST(PathTest, SettersKeepTheirRanges) {
    CPath path;
    path.SetKind(2);
    EXPECT_EQ(path.GetKind(), kPathStraight);
    path.SetKind(-1);
    EXPECT_EQ(path.GetKind(), kPathStraight);
    // Precision is clamped to 0..8 and not refused, so 12 is stored as 8 and -2 as 0.
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-2);
    EXPECT_EQ(path.GetPrecision(), 0);
}

TEST(PathTest, SmoothPathsFollowTheCurveBetweenMidpoints) {
    CPath open;
    open.SetClosed(false);
    open.SetKind(kPathSmooth);
    // Only the first element names std::pair; the braced lists after it take their type from that
    // one.
    for (auto [x, y] : {std::pair{0, 0}, {100, 0}, {100, 100}}) open.AddPoint(x, y, 100);
    const auto& c = open.Computed();
    ASSERT_GT(c.size(), 4u);
    EXPECT_EQ(c.front().x, 0.0f);
    EXPECT_EQ(c.back().x, 100.0f);
    EXPECT_EQ(c.back().y, 100.0f);
    // The middle of the curve from (50, 0) through (100, 0) to (100, 50) is (87.5, 12.5).
    bool passes = false;
    // Halfway along the quadratic curve, x = 50/4 + 100/2 + 100/4 = 87.5 and y = 50/4 = 12.5. Both
    // are exact in a float, so == works as long as a computed point falls on the half.
    for (const CPathComputed& p : c) passes |= p.x == 87.5f && p.y == 12.5f;
    EXPECT_TRUE(passes);
    for (size_t i = 1; i + 1 < c.size(); ++i) EXPECT_GE(c[i].x, 50.0f);  // nothing between (0, 0) and (50, 0)

    CPath closed;
    closed.SetKind(kPathSmooth);
    for (auto [x, y] : {std::pair{0, 0}, {100, 0}, {100, 100}}) closed.AddPoint(x, y, 100);
    EXPECT_EQ(closed.Computed().back().x, closed.Computed().front().x);
    EXPECT_EQ(closed.Computed().back().y, closed.Computed().front().y);
}

TEST(PathTest, RotationTurnsAboutTheCentre) {
    CPath path;
    path.AddPoint(-1, 0, 100);
    path.AddPoint(1, 0, 100);
    // Moving the centre to (10, 20) makes the test tell a turn about the centre from one about the
    // origin.
    path.Shift(10, 20);
    path.Rotate(90);
    EXPECT_NEAR(path.GetPoint(1).x, 10.0f, 1e-6);
    EXPECT_NEAR(path.GetPoint(1).y, 19.0f, 1e-6);  // (1, 0) from the centre becomes (0, -1)
    path.Mirror();
    // Mirror leaves y alone and Reverse puts the former point 1 at index 0, so 19 is expected
    // there; a flip of y would give 21.
    path.Reverse();
    EXPECT_NEAR(path.GetPoint(0).y, 19.0f, 1e-6);
}

class PathTableTest : public ::testing::Test {
protected:
    void SetUp() override { Path_InitTable(); }
    void TearDown() override {
        Path_FreeAll();
        g_Package = m_savedPackage;
    }
    // Copied when the fixture is built, before a test can change it. The chunk test points
    // g_Package at a local buffer, which would dangle after the test without the restore in
    // TearDown.
    LoadedPackage m_savedPackage = g_Package;
    ScriptErrorCatcher m_errors;
};

TEST_F(PathTableTest, SlotsAreNamedFoundDeletedAndAssigned) {
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_EQ(Path_Add(), 2);
    EXPECT_STREQ(Path_GetName(1), "__newpath1");
    EXPECT_EQ(Path_Find("__newpath2"), 2);
    EXPECT_EQ(Path_Find("__NEWPATH2"), -1);
    EXPECT_TRUE(Path_Delete(2));
    EXPECT_FALSE(Path_Delete(2));
    EXPECT_STREQ(Path_GetName(2), "<undefined>");
    // The slot freed at 2 is not reused: Add appends at 3, and the generated name follows the slot
    // index.
    EXPECT_EQ(Path_Add(), 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");

    Path_Get(0)->AddPoint(5, 5, 100);
    EXPECT_FALSE(Path_Assign(0, 0));
    EXPECT_TRUE(m_errors.ReportedOnce("ERROR: Can not assign a path to itself!"));
    EXPECT_TRUE(Path_Assign(2, 0));  // an empty slot gets a path, without a name
    EXPECT_EQ(Path_Get(2)->GetCount(), 1);
    EXPECT_STREQ(Path_GetName(2), "<undefined>");
    EXPECT_EQ(Path_Duplicate(7), -1);
    EXPECT_EQ(Path_Get(Path_Duplicate(0))->GetCount(), 1);
}

// A package with a PATH body at 0 and records after it; offsets are absolute.
struct Bytes {
    std::vector<uint8_t> data;
    void U32(uint32_t v) { Put(&v); }
    void F32(float v) { Put(&v); }
    // Appends four bytes in the machine's own order, so a caller must pass a pointer to a 4-byte
    // value.
    void Put(const void* p) { data.insert(data.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + 4); }
};

TEST_F(PathTableTest, TheChunkFillsSlotsAndRefusesRecordsThatRunOut) {
    // The second count claims a million points of 12 bytes each, far past the end of the buffer.
    for (uint32_t lyingCount : {2u, 1000000u}) {
        Bytes b;
        b.U32(2);   // slots
        b.U32(16);  // path 0's record
        b.U32(0);   // slot 1 empty
        b.U32(0);   // padding, so the record starts at 16
        // Offset 60 is the record's start at 16, plus five 4-byte fields (36), plus two points of
        // 12 bytes.
        b.U32(60);  // name, after the two points
        b.U32(kPathStraight);
        b.U32(0);   // open
        b.U32(4);
        b.U32(lyingCount);
        for (float f : {0.f, 0.f, 100.f, 30.f, 40.f, 50.f}) b.F32(f);
        for (char ch : std::string("pth_walk")) b.data.push_back(static_cast<uint8_t>(ch));
        b.data.push_back(0);
        g_Package.data = b.data.data();
        g_Package.size = static_cast<uint32_t>(b.data.size());
        // The 12 covers the slot count and the two offsets; the padding and the record lie beyond
        // it.
        const bool loaded = Path_Load(b.data.data(), 12, b.data.data());
        if (lyingCount != 2) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(Path_Count(), 0);
            continue;
        }
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Path_Count(), 2);
        EXPECT_FALSE(Path_Exists(1));
        EXPECT_EQ(Path_Find("pth_walk"), 0);
        EXPECT_EQ(Path_Get(0)->GetLength(), 50.0f);
        EXPECT_EQ(Path_Get(0)->GetPosition(1).speed, 50.0f);
    }
}

// A path-table stream: the version, the slot count, then per slot (compressed on its own for
// version 800) the present flag, name and record.
class PathStream {
public:
    // A marker for "use the real count", far from the lying counts the tests pass, -7 included.
    static constexpr int32_t kPointsGiven = INT32_MIN;
    PathStream(int32_t version, int32_t slots) : m_version(version) {
        m_out.WriteInteger(version);
        m_out.WriteInteger(slots);
    }
    // A present slot; the record's version and point count can lie.
    PathStream& Path(const char* name, std::vector<CPathPoint> points, int32_t recordVersion = 530,
                     int32_t count = kPointsGiven) {
        CStream slot;
        slot.WriteBoolean(true);
        slot.WriteString(name);
        slot.WriteInteger(recordVersion);
        slot.WriteInteger(kPathStraight);
        slot.WriteBoolean(false);
        slot.WriteInteger(4);
        slot.WriteInteger(count != kPointsGiven ? count : static_cast<int32_t>(points.size()));
        for (const CPathPoint& p : points) {
            slot.WriteReal(p.x);
            slot.WriteReal(p.y);
            slot.WriteReal(p.speed);
        }
        return Add(slot);
    }
    PathStream& Absent() {
        CStream slot;
        slot.WriteBoolean(false);
        return Add(slot);
    }
    // Read from the start.
    CStream& Stream() {
        // Call this after the last slot is added, since it rewinds the stream that Add writes to.
        m_out.SetPosition(0);
        return m_out;
    }

private:
    PathStream& Add(CStream& slot) {
        if (m_version == 800) {
            slot.SetPosition(0);
            m_out.WriteCompressedStream(&slot);
        } else {
            // Nothing has moved the slot's position since its last write, so it equals the number
            // of bytes written.
            m_out.Write(slot.GetData(), slot.GetPosition());
        }
        return *this;
    }
    int32_t m_version;
    CStream m_out;
};

TEST_F(PathTableTest, TheStreamReaderLoadsBothVersionsAndKeepsAbsentSlotsEmpty) {
    for (int32_t version : {420, 800}) {
        SCOPED_TRACE(version);
        PathStream s(version, 3);
        s.Path("first", {{0, 0, 100}, {30, 40, 50}}).Absent().Path("third", {{1, 2, 3}});
        ASSERT_TRUE(Path_LoadStream(&s.Stream()));
        EXPECT_EQ(Path_Count(), 3);
        EXPECT_FALSE(Path_Exists(1));
        EXPECT_STREQ(Path_GetName(1), "<undefined>");
        EXPECT_EQ(Path_Find("third"), 2);
        EXPECT_EQ(Path_Get(0)->GetLength(), 50.0f);
        EXPECT_FALSE(Path_Get(0)->GetClosed());
        EXPECT_EQ(Path_Get(2)->GetPoint(0).speed, 3.0f);
    }
}

TEST_F(PathTableTest, TheStreamReaderFailsOnOtherVersionsAndShortRecords) {
    // Puts a path in the table first, so the count of 0 after the first case shows that a failed
    // load leaves no earlier paths behind.
    Path_Add();
    // Each case breaks one thing and keeps the rest valid. The compressed case claims three points
    // while its slot holds one.
    const struct {
        const char* what;
        int32_t version;
        int32_t recordVersion;
        int32_t count;
    } cases[] = {
        {"table version 600", 600, 530, PathStream::kPointsGiven},
        {"record version 531", 420, 531, PathStream::kPointsGiven},
        {"points past the end", 420, 530, 1000000},
        {"points past the end, compressed", 800, 530, 3},
        {"negative point count", 420, 530, -7},
    };
    for (const auto& c : cases) {
        PathStream s(c.version, 1);
        s.Path("p", {{1, 1, 100}}, c.recordVersion, c.count);
        EXPECT_FALSE(Path_LoadStream(&s.Stream())) << c.what;
        EXPECT_EQ(Path_Count(), 0) << c.what;
    }
}

}  // namespace
