// The maths family's chance and plane geometry.
#include <cmath>
#include <set>

#include "Files/Context/Clock.h"
#include "Files/Support/Random.h"
#include "FunctionMathFixture.h"

using namespace mathtest;

namespace {

// Leaves the game's generator as the process started it.
class MathRandom : public ::testing::Test {
protected:
    // The generator is shared by the whole process, so the old-version switch is cleared first and
    // the seed is then set with the switch off.
    void TearDown() override {
        Random_UseOldVersion(false);
        Random_SetSeed(0);
    }
    // Seeds through the script handler, so the number passes through the same argument conversion
    // a script's seed would.
    static void Seed(double seed) {
        Value result;
        Invoke(F_RandomSetSeed, result, {Real(seed)});
    }
    // The distinct results of many draws.
    static std::set<double> Draws(TRoutine handler, double a, double b, bool twoArgs) {
        // With 300 draws from at most three possible values, a missing value points to a wrong
        // range rather than bad luck. The second bound is ignored unless twoArgs is set.
        std::set<double> seen;
        for (int i = 0; i < 300; ++i)
            seen.insert(twoArgs ? Number(handler, {Real(a), Real(b)}) : Number(handler, {Real(a)}));
        return seen;
    }
};

TEST_F(MathRandom, Draw64UsesTwoOutputsLowWordFirst) {
    Random_SetSeed(7);
    const uint64_t r1 = Random_Next();
    const uint64_t r2 = Random_Next();
    // The top bit of the second output is masked off, so the combined draw has 63 bits and stays
    // non-negative when cast to a signed type.
    const uint64_t draw = (r2 & 0x7FFFFFFF) << 32 | r1;
    // Seeding again rewinds the generator, so the call consumes the same two outputs that were
    // just read by hand.
    Random_SetSeed(7);
    EXPECT_EQ(Math_RandomDraw64(1000003), static_cast<int64_t>(draw % 1000003));
    Random_SetSeed(7);
    // A negative range takes the remainder by its magnitude and negates it; a range of 0 gives 0.
    EXPECT_EQ(Math_RandomDraw64(-1000003), -static_cast<int64_t>(draw % 1000003));
    EXPECT_EQ(Math_RandomDraw64(0), 0);
}

TEST_F(MathRandom, IntegerDrawsCoverTheirClosedRanges) {
    Seed(1);
    EXPECT_EQ(Draws(F_IRandom, 0, 0, false), (std::set<double>{0}));
    EXPECT_EQ(Draws(F_IRandom, 1, 0, false), (std::set<double>{0, 1}));
    EXPECT_EQ(Draws(F_IRandom, -2, 0, false), (std::set<double>{-2, -1, 0}));
    // Reversed bounds are accepted: 5 and 3 give the same closed range as 3 and 5.
    EXPECT_EQ(Draws(F_IRandomRange, 5, 3, true), (std::set<double>{3, 4, 5}));
    EXPECT_EQ(Draws(F_IRandomRange, -1, 1, true), (std::set<double>{-1, 0, 1}));
}

TEST_F(MathRandom, RealDrawsStayInTheirHalfOpenRanges) {
    Seed(2);
    for (int i = 0; i < 200; ++i) {
        const double r = Number(F_Random, {Real(10)});
        EXPECT_TRUE(r >= 0 && r < 10) << r;
        const double rr = Number(F_RandomRange, {Real(5), Real(3)});
        EXPECT_TRUE(rr >= 3 && rr < 5) << rr;
    }
}

TEST_F(MathRandom, ASeedRepeatsTheSequence) {
    // The three handlers are interleaved, so a replay matches only if each one uses up the same
    // outputs every time.
    auto sequence = [] {
        std::vector<double> out;
        for (int i = 0; i < 20; ++i) {
            out.push_back(Number(F_IRandom, {Real(1000)}));
            out.push_back(Number(F_Random, {Real(1)}));
            out.push_back(Number(F_Choose, {Real(1), Real(2), Real(3), Real(4)}));
        }
        return out;
    };
    Seed(42);
    EXPECT_EQ(Number(F_RandomGetSeed, {}), 42);
    const std::vector<double> first = sequence();
    Seed(42);
    EXPECT_EQ(sequence(), first);
    Seed(43);
    EXPECT_NE(sequence(), first);

    // The largest 32-bit unsigned value must read back as itself; a signed conversion on the way
    // would turn it into -1.
    Seed(4294967295.0);
    EXPECT_EQ(Number(F_RandomGetSeed, {}), 4294967295.0);
}

TEST_F(MathRandom, RandomizeReturnsTheSeedItSet) {
    const double seed = Number(F_Randomize, {});
    EXPECT_EQ(Number(F_RandomGetSeed, {}), seed);
    EXPECT_GE(seed, 0);
}

struct RawClock {
    // The clock is handed over as plain functions, so the time the test controls has to live in a
    // static.
    static inline int64_t now = 0;
    static int64_t Now() { return now; }
    static void Sleep(int64_t) {}
    static void Pump() {}
};

// The seed is taken from the time since start plus the raw count the clock started at: the raw
// reading itself, both of whose halves count.
TEST_F(MathRandom, RandomizeSeedsFromTheRawClockReading) {
    // The order matters: the fake clock is installed and given its start value before the restart
    // records it, and only then does time advance.
    Timer_SetClock({RawClock::Now, RawClock::Sleep, RawClock::Pump});
    RawClock::now = 0x0000'0003'0001'0000;
    Timer_RestartClock();
    RawClock::now += 0x2'0005;  // Timer_Now() is 0x2'0005
    const uint32_t lo = 0x0003'0005, hi = 3;
    // The raw reading is 0x3'0003'0005. The terms are 0x3, 0x30008 and 0x50000 (the shift drops
    // the bits above 32), which combine to 0x6000B, or 393227.
    const uint32_t expected = ((lo >> 16) & 0xFFFF) ^ (lo + hi) ^ (lo << 16);
    const double seed = Number(F_Randomize, {});
    // The system clock goes back before the checks, and the restart makes elapsed time count from
    // it again; the fixture's teardown does not do this.
    Timer_SetClock(Timer_SystemClock());
    Timer_RestartClock();
    EXPECT_EQ(seed, expected);
    EXPECT_EQ(Number(F_RandomGetSeed, {}), expected);
}

TEST_F(MathRandom, ChooseCopiesOneArgumentAsItIs) {
    EXPECT_EQ(Number(F_Choose, {}), 0);
    EXPECT_EQ(String(F_Choose, {Text("only")}), "only");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        Value result;
        // The arguments differ in kind so that a converted copy would show. The int32 is read
        // straight from the value because the Number helper accepts only reals and bools.
        Invoke(F_Choose, result, {Text("s"), Int32(3)});
        ASSERT_TRUE(result.Kind() == VALUE_STRING || result.Kind() == VALUE_INT32);
        seen.insert(result.Kind() == VALUE_STRING ? result.Text() : std::to_string(result.get()->v32));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"s", "3"}));
}

struct GeometryCase {
    const char* name;
    TRoutine handler;
    std::vector<double> args;
    double expected;
};

TEST(MathGeometry, ResultsTable) {
    // Angles run anticlockwise on a screen whose y grows downwards, so a point below lies at 270
    // and lengthdir_y at 90 is -10. Snapping is one-sided: 3.00004 becomes 3, but 2.99996 stays as
    // its nearest float, hence the widened float as the expected value. An angle difference falls
    // in -180 up to but not including 180: 10 - 350 is -340, which wraps to 20, and a half turn
    // gives -180.
    const GeometryCase cases[] = {
        {"direction down", F_PointDirection, {0, 0, 0, 10}, 270},
        {"direction up", F_PointDirection, {0, 0, 0, -10}, 90},
        {"direction left", F_PointDirection, {0, 0, -10, 0}, 180},
        {"direction right", F_PointDirection, {0, 0, 10, 0}, 0},
        {"direction same point", F_PointDirection, {3, 3, 3, 3}, 0},
        {"direction down-right", F_PointDirection, {0, 0, 10, 10}, 315},
        {"direction up-left", F_PointDirection, {0, 0, -10, -10}, 135},
        {"lengthdir_x 90", F_LengthdirX, {10, 90}, 0},
        {"lengthdir_y 90", F_LengthdirY, {10, 90}, -10},
        {"lengthdir_y 180", F_LengthdirY, {10, 180}, 0},
        {"lengthdir_x 180", F_LengthdirX, {10, 180}, -10},
        {"snap removes excess", F_LengthdirX, {3.00004, 0}, 3},
        {"snap removes negative excess", F_LengthdirX, {-3.00004, 0}, -3},
        {"snap keeps a shortfall", F_LengthdirX, {2.99996, 0}, Bits(2.99996f)},
        {"angle_difference", F_AngleDifference, {10, 350}, 20},
        {"angle_difference back", F_AngleDifference, {350, 10}, -20},
        {"angle_difference half turn", F_AngleDifference, {180, 0}, -180},
        {"angle_difference one argument", F_AngleDifference, {30}, 30},
        {"distance", F_PointDistance, {1, 1, 4, 5}, 5},
        {"distance 3d", F_PointDistance3D, {0, 0, 0, 2, 3, 6}, 7},
        {"dot", F_DotProduct, {1, 2, 3, 4}, 11},
        {"dot 3d", F_DotProduct3D, {1, 2, 3, 4, 5, 6}, 32},
        {"dot normalised orthogonal", F_DotProductNormalised, {1, 0, 0, 1}, 0},
        {"dot normalised parallel", F_DotProductNormalised, {2, 0, 3, 0}, 1},
        {"dot normalised opposite 3d", F_DotProduct3DNormalised, {0, 0, 2, 0, 0, -5}, -1},
    };
    for (const GeometryCase& c : cases) {
        Value result;
        // The argument count varies by row, so the handler is called directly instead of through
        // Invoke, which needs a braced list. Reals hold nothing that needs releasing.
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Real(d));
        c.handler(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        ASSERT_EQ(result.Kind(), VALUE_REAL) << c.name;
        // The comparison is exact, so a tiny rounding residue from a sine or cosine, as at 90 or
        // 180 degrees, would fail the row.
        EXPECT_EQ(result.Real(), c.expected) << c.name;
    }
}

TEST(MathGeometry, SinglePrecisionArgumentsAndIeeeResults) {
    // The coordinates are read as floats: 16777217 and 16777216 are one float apart from nothing.
    EXPECT_EQ(Number(F_PointDistance, {Real(16777217), Real(0), Real(16777216), Real(0)}), 0);
    // A vector of zero length leads to 0 divided by 0. NaN never equals itself, so it needs isnan
    // rather than an equality check.
    EXPECT_TRUE(std::isnan(Number(F_DotProductNormalised, {Real(0), Real(0), Real(1), Real(0)})));
    EXPECT_EQ(Math_PointDirection(0, 0, 1, -1), 45.0f);
}

}  // namespace
