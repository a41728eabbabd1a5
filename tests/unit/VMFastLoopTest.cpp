// The predecoded loop's fast and fused forms against the general loop: generated programs (straight
// runs, branches, loops, calls) over locals, globals, self's and other's variables and an argument,
// holding numbers of every edge (NaN, both zeros, both infinities, integral, fractional, huge),
// bools, int32 values, an object, undefined and nothing at all, text variables joined and compared, values
// turned to text (and joined into lines), and the
// elements of a local array written (filled in order, too) and read (alone and as operands), must leave the same result, the same variables (bit
// for bit, flags included) and the same reports in both loops. (Texts stay out of the number
// variables: an operator that refuses a text leaves the text's record address under the number
// kind, which differs from run to run.)
#include "VMHarness.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Code/VM_Loop.h"
#include "Files/Code/VM_Record.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"

namespace {

constexpr int kLocals = 4, kGlobals = 4, kSelfVars = 4, kOtherVars = 2, kOuts = 4, kTexts = 2;
// Object mode's programs read and store members m0..m3 of two script objects, ob0 and ob1, and of
// oba, which statements point at either (so one access meets both); m3 is never there at the
// start, and ob1's m2 is read-only.
constexpr int kObjects = 2, kMembers = 4, kStartMembers = 3;
// Instance variables made on self and other before the ones programs use, a different few for each
// run: they move where the used ones sit in the objects' variable maps, so the position one run
// found a variable at is often wrong for the next.
constexpr int kPads = 8;

// twice(x): 2 * x as a number, through the argument reader (which reports what is no number).
void Twice(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { RValue_SetReal(result, 2 * ZVGetReal(args, 0)); }
// skew(a, b): a - 3b. Both have number forms; skew's refuses a negative b, which its handler then
// computes.
void Skew(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double a = ZVGetReal(args, 0);
    RValue_SetReal(result, a - 3 * ZVGetReal(args, 1));
}
bool TwiceForm(const double* x, double& out) {
    out = 2 * x[0];
    return true;
}
bool SkewForm(const double* x, double& out) {
    if (x[1] < 0) return false;
    out = x[0] - 3 * x[1];
    return true;
}
constexpr BuiltinNumberRow kNumberForms[] = {{Twice, TwiceForm, 1}, {Skew, SkewForm, 2}};

std::string Snapshot(const RValue* v);

// where(): what a built-in sees of the script calls it runs inside, one line per call of it: the
// running call's arguments (VM_ArgCount, VM_Args), then each call record outward with its
// caller, return offset, self and other (as the built-in's own self or other, or neither), and the
// caller's arguments. The result is the number of records.
std::vector<std::string> s_where;
void Where(RValue* result, CInstance* self, CInstance* other, int32_t, RValue*) {
    const auto who = [self, other](const ZVObjectBase* object) {
        return object == reinterpret_cast<ZVObjectBase*>(self) ? "self" : object == reinterpret_cast<ZVObjectBase*>(other) ? "other" : "neither";
    };
    std::string line = "args " + std::to_string(VM_ArgCount);
    for (int32_t i = 0; i < VM_ArgCount; ++i) line += " (" + Snapshot(&VM_Args[i]) + ")";
    const std::vector<VMCallPlace> places = VM_WalkCallRecords(VM_CurrentFrame);
    for (const VMCallPlace& place : places) {
        line += " | " + std::string(place.caller->name != nullptr ? place.caller->name : "?") + "@" + std::to_string(place.pc) +
                " " + who(place.self) + " " + who(place.other) + " args " + std::to_string(place.argc);
        for (int32_t i = 0; i < place.argc; ++i) line += " (" + Snapshot(&place.args[i]) + ")";
    }
    s_where.push_back(line);
    RValue_SetReal(result, static_cast<double>(places.size()));
}

// The values variables start with: kind, payload and flags.
struct Start {
    uint32_t kind;
    double number;
    const char* text;
    uint32_t flags;
};
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const Start kStarts[] = {
    {VALUE_REAL, 0, nullptr, 0},         {VALUE_REAL, -0.0, nullptr, 0},     {VALUE_REAL, 1, nullptr, 7},
    {VALUE_REAL, -1, nullptr, 0},        {VALUE_REAL, 0.5, nullptr, 0},      {VALUE_REAL, -2.5, nullptr, 8},
    {VALUE_REAL, 7, nullptr, 0},         {VALUE_REAL, -13, nullptr, 0},      {VALUE_REAL, 3, nullptr, 2},
    {VALUE_REAL, 1e300, nullptr, 0},     {VALUE_REAL, -1e300, nullptr, 0},   {VALUE_REAL, kInf, nullptr, 0},
    {VALUE_REAL, -kInf, nullptr, 0},     {VALUE_REAL, kNaN, nullptr, 0},     {VALUE_REAL, 2147483648.0, nullptr, 0},
    {VALUE_REAL, -2147483649.0, nullptr, 0}, {VALUE_REAL, 9007199254740993.0, nullptr, 0},
    {VALUE_REAL, 1e-12, nullptr, 0},     {VALUE_REAL, 123456.75, nullptr, 0}, {VALUE_BOOL, 1, nullptr, 0},
    {VALUE_BOOL, 0, nullptr, 7},         {VALUE_UNDEFINED, 0, nullptr, 0},   {VALUE_INT32, 5, nullptr, 0},
    {VALUE_UNSET, 0, nullptr, 0},         {VALUE_OBJECT, 0, nullptr, 5},  // the global object
    // numbers whose kind word carries its owner's bits above the kind
    {VALUE_REAL | 0x3000000u, 6, nullptr, 1}, {VALUE_BOOL | 0x1000000u, 1, nullptr, 0},
};
const Start kTextStarts[] = {
    {VALUE_STRING, 0, "ab", 0}, {VALUE_STRING, 0, "7", 0}, {VALUE_STRING, 0, "", 7}, {VALUE_STRING, 0, nullptr, 0},
};

void MakeStart(RValue* out, const Start& s) {
    RValue_Release(out);
    out->v64 = 0;
    if (s.kind == VALUE_STRING) {
        RValue_CreateString(out, s.text);  // a null text: a record without one
    } else if (s.kind == VALUE_INT32) {
        out->v32 = static_cast<int32_t>(s.number);
    } else if (s.kind == VALUE_OBJECT) {
        out->obj = g_GlobalObject;
    } else {
        out->real = s.number;
    }
    out->kind = s.kind;
    out->flags = s.flags;
}

// A value as the comparison sees it: the kind word, the flags and the payload's bits, or the text.
std::string Snapshot(const RValue* v);
std::string Snapshot(const RValue* v) {
    if (v == nullptr) return "none";
    std::ostringstream out;
    out << "kind " << v->kind << " flags " << v->flags << " ";
    if (v->Kind() == VALUE_STRING) {
        const char* text = RValue_GetStringText(v);
        out << "text '" << (text != nullptr ? text : "<null>") << "'";
    } else if (v->Kind() == VALUE_ARRAY) {
        out << "array";
        const RValueArray* array = v->arr;
        for (int32_t row = 0; array != nullptr && row < array->rowCount; ++row) {
            out << " [";
            for (int32_t c = 0; c < array->rows[row].length; ++c) out << " " << Snapshot(&array->rows[row].items[c]);
            out << " ]";
        }
    } else {
        out << "bits " << std::hex << v->v64;
    }
    return out.str();
}

// --- The generator -------------------------------------------------------------------------------

class Generator {
public:
    explicit Generator(uint32_t seed, bool members = false) : m_random(seed), m_members(members) {}

    // One code entry: a few statements, then the locals copied out and l0 returned.
    std::string Program(const std::string& name) {
        m_text.str("");
        m_labels = 0;
        m_text << "entry " << name << " args 1\n";
        if (m_members) m_text << " pushglb.v ob0\n pop.v.v local.lo0\n pushglb.v ob1\n pop.v.v local.lo1\n";
        for (int i = 0; i < kLocals; ++i) Store(Operand(), "local.l" + std::to_string(i));
        ReadIndex();
        if (Chance(50)) Fill();
        const int statements = 2 + Below(6);
        for (int i = 0; i < statements; ++i) Statement(2);
        for (int i = 0; i < kOuts && i < kLocals; ++i) {
            m_text << " pushloc.v l" << i << "\n pop.v.v global.out" << i << "\n";
        }
        // The local array, when a statement made one (reading it unset reports).
        m_text << " push.v local.la\n pop.v.v global.elements\n";
        m_text << " pushloc.v l0\n ret.v\nend\n";
        return m_text.str();
    }

private:
    int Below(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

    std::string Variable() {
        switch (Below(4)) {
            case 0: return "local.l" + std::to_string(Below(kLocals));
            case 1: return "global.g" + std::to_string(Below(kGlobals));
            case 2: return "self.s" + std::to_string(Below(kSelfVars));
            default: return "other.o" + std::to_string(Below(kOtherVars));
        }
    }

    // Pushes one operand; answers its entry type ('v', 'i' or 'd').
    char Operand() {
        if (m_members && Chance(20)) {
            Object();
            m_text << " push.v member.m" << Below(kMembers) << "\n";
            return 'v';
        }
        if (Chance(6)) {  // an element of the local array at a local's index
            m_text << " pushloc.v ix\n conv.v.i\n push.v local.la[]\n";
            return 'v';
        }
        switch (Below(10)) {
            case 0: m_text << " pushloc.v l" << Below(kLocals) << "\n"; return 'v';
            case 1: m_text << " pushglb.v g" << Below(kGlobals) << "\n"; return 'v';
            case 2: m_text << " pushbltn.v argument" << Below(2) << "\n"; return 'v';
            case 3:
            case 4: m_text << " push.v " << Variable() << "\n"; return 'v';
            case 5: {
                static const int kSmall[] = {0, 1, -1, 2, 3, 7, -7, 100, 32767, -32768};
                m_text << " pushi.e " << kSmall[Below(10)] << "\n";
                return 'i';
            }
            case 6: {
                static const char* kInts[] = {"0", "5", "-9", "2147483647", "-2147483648", "65536", "7919"};
                m_text << " push.i " << kInts[Below(7)] << "\n";
                return 'i';
            }
            case 7: {
                static const char* kDoubles[] = {"0.5", "-0.0", "0.0", "3.0", "-2.25", "1e308", "inf", "-inf", "nan", "1e-11"};
                m_text << " push.d " << kDoubles[Below(10)] << "\n";
                return 'd';
            }
            default: m_text << " pushloc.v l" << Below(kLocals) << "\n"; return 'v';
        }
    }

    // A local's or an argument's value (argument1 is never given) for a comparison with a
    // constant: answers 'l' (a variable entry).
    char LocalOperand() {
        if (Chance(30)) m_text << " pushbltn.v argument" << Below(2) << "\n";
        else m_text << " pushloc.v l" << Below(kLocals) << "\n";
        return 'l';
    }
    // A constant that often equals a start value, or lies within the epsilon of one.
    char NearConstant() {
        static const char* const kConstants[] = {"pushi.e 0", "pushi.e 1", "pushi.e 7", "push.i -13", "push.d 0.5",
                                                 "push.d 1e-6", "push.d -0.0", "push.d nan", "push.d inf", "push.d 0.99999"};
        const char* constant = kConstants[Below(10)];
        m_text << " " << constant << "\n";
        return constant[5] == 'd' ? 'd' : 'i';
    }

    // An expression of up to depth operators; answers the entry type it leaves.
    char Expression(int depth) {
        if (depth == 0 || Chance(30)) return Operand();
        if (Chance(15)) {  // a built-in with a number form inside the expression
            const bool two = Chance(50);
            if (two) ToVariable(Expression(depth - 1));
            ToVariable(Expression(depth - 1));
            // abs and sqr are the maths family's, worked out in place in a fused run.
            static const char* const kOne[] = {"twice 1", "abs 1", "sqr 1"};
            m_text << " call.i " << (two ? "skew 2" : kOne[Below(3)]) << "\n";
            return 'v';
        }
        const char left = Expression(depth - 1);
        const char right = Expression(depth - 1);
        static const char* kOperators[] = {"add", "sub", "mul", "div", "mod", "rem"};
        m_text << " " << kOperators[Below(6)] << "." << right << "." << left << "\n";
        if (left == 'v' || right == 'v') return 'v';
        return left == 'i' && right == 'i' ? 'i' : 'd';
    }

    // Turns the entry on top into a variable entry.
    void ToVariable(char type) {
        if (type != 'v') m_text << " conv." << type << ".v\n";
    }

    void Store(char type, const std::string& target) {
        if (type == 'i' && Chance(50)) {
            m_text << " pop.v.i " << target << "\n";
            return;
        }
        ToVariable(type);
        m_text << " pop.v.v " << target << "\n";
    }

    // Pushes the value whose member an access reads or writes: mostly an object (from a global or
    // a local), now and then a local that may hold anything (a number, say: its members are its
    // wrapper's).
    void Object() {
        const int pick = Below(20);
        if (pick == 0)
            m_text << " pushloc.v l" << Below(kLocals) << "\n";
        else if (pick < 10)
            m_text << " pushloc.v lo" << Below(kObjects) << "\n";
        else
            m_text << " pushglb.v " << (pick < 13 ? "ob0" : pick < 16 ? "ob1" : "oba") << "\n";
    }

    void MemberStatement() {
        const std::string member = "member.m" + std::to_string(Below(kMembers));
        switch (Below(4)) {
            case 0:
            case 1:
                ToVariable(Expression(1));
                Object();
                m_text << " pop.v.v " << member << "\n";
                return;
            case 2: {  // o.m = o.m op y, o a local (an object, or now and then not) or a global
                static const char* kOperators[] = {"add", "sub", "mul", "div"};
                const int pick = Below(10);
                const std::string object = pick < 6   ? "loc.v lo" + std::to_string(pick % kObjects)
                                           : pick < 9 ? std::string("glb.v oba")
                                                      : "loc.v l" + std::to_string(Below(kLocals));
                m_text << " push" << object << "\n push.v " << member << "\n";
                const char right = Chance(50) ? Operand() : NearConstant();
                m_text << " " << kOperators[Below(4)] << "." << right << ".v\n push" << object << "\n pop.v.v "
                       << member << "\n";
                return;
            }
            default: m_text << " pushglb.v ob" << Below(kObjects) << "\n pop.v.v global.oba\n"; return;
        }
    }

    // self.x = self.x op y (y another self variable, the same one or a constant), or self.x
    // compared with a constant and branched: what self's variables of any kind, found where each
    // run's instance keeps them, make of the fused run's one operation over them.
    void SelfStatement(int nesting) {
        const std::string x = "self.s" + std::to_string(Below(kSelfVars));
        m_text << " push.v " << x << "\n";
        if (nesting > 0 && Chance(30)) {
            const std::string skip = "skip" + std::to_string(m_labels++);
            static const char* kKinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
            const char right = NearConstant();
            m_text << " set." << right << ".v " << kKinds[Below(6)] << "\n " << (Chance(50) ? "bf " : "bt ")
                   << skip << "\n";
            Statement(nesting - 1);
            m_text << skip << ":\n";
            return;
        }
        char right = 'v';
        if (Chance(50)) m_text << " push.v self.s" << Below(kSelfVars) << "\n";
        else right = NearConstant();
        static const char* kOperators[] = {"add", "sub", "mul", "div"};
        m_text << " " << kOperators[Below(4)] << "." << right << ".v\n pop.v.v " << x << "\n";
    }

    void Statement(int nesting) {
        if (m_members && Chance(30)) {
            MemberStatement();
            return;
        }
        if (nesting > 0 && Chance(8)) {  // a with-statement over self or other
            const std::string n = std::to_string(m_labels++);
            m_text << " pushi.e " << (Chance(50) ? -1 : -2) << "\n pushenv wend" << n << "\nwbody" << n << ":\n";
            Statement(nesting - 1);
            m_text << "wend" << n << ":\n popenv wbody" << n << "\n";
            return;
        }
        const int pick = Below(nesting > 0 ? 10 : 7);
        switch (pick) {
            case 0:
            case 1: Store(Expression(2), Variable()); return;
            case 2: {  // a compound assignment: the variable it reads first is the one it writes
                if (Chance(30)) {
                    SelfStatement(nesting);
                    return;
                }
                static const char* kOperators[] = {"add", "sub", "mul", "div", "mod", "rem"};
                const std::string target = Variable();
                m_text << " push.v " << target << "\n";
                const char right = Chance(60) ? Operand() : Expression(2);
                m_text << " " << kOperators[Below(6)] << "." << right << ".v\n pop.v.v " << target << "\n";
                return;
            }
            case 3:  // negation
                m_text << " push.v " << Variable() << "\n neg.v\n pop.v.v " << Variable() << "\n";
                return;
            case 4: {  // conversions
                const char* to = Chance(50) ? "i" : "b";
                m_text << " push.v " << Variable() << "\n conv.v." << to << "\n conv." << to << ".v\n pop.v.v "
                       << Variable() << "\n";
                return;
            }
            case 5:  // a call
                switch (Below(8)) {
                    case 6: {  // a script that asks where it runs, with one argument or two
                        const bool two = Chance(70);
                        if (two) ToVariable(Chance(50) ? Expression(1) : Operand());
                        ToVariable(Expression(1));
                        m_text << " call.i probe " << (two ? 2 : 1) << "\n pop.v.v " << Variable() << "\n";
                        break;
                    }
                    case 7: {  // a deep recursion: the calls grow the stack on the way down
                        static const int kDepths[] = {0, 3, 150, 400};
                        const int depth = Below(6);
                        if (depth == 5) {  // or one that calls itself from where it runs (walk)
                            Walk();
                            break;
                        }
                        if (depth == 4) {  // or a branching one (its argument a number: a text "7" would never end)
                            static const char* const kSizes[] = {"9.0", "4.0", "2.5", "-0.0", "nan", "6.0"};
                            m_text << " push.d " << kSizes[m_labels % 6] << "\n conv.d.v\n call.i fib 1\n pop.v.v "
                                   << Variable() << "\n";
                            break;
                        }
                        m_text << " push.i " << kDepths[depth] << "\n conv.i.v\n call.i deep 1\n pop.v.v " << Variable()
                               << "\n";
                        break;
                    }
                    case 4: {  // an argument plus or minus a constant as the argument (n - 1)
                        m_text << " pushbltn.v argument" << Below(2) << "\n";
                        const char right = NearConstant();
                        static const char* kCallees[] = {"twice", "noreturn", "relay", "down", "fails", "retext", "countdown"};
                        m_text << " " << (Chance(50) ? "sub." : "add.") << right << ".v\n call.i " << kCallees[Below(7)]
                               << " 1\n pop.v.v " << Variable() << "\n";
                        break;
                    }
                    case 5:  // a recursive script over a text
                        m_text << " push.v " << TextVariable() << "\n call.i down 1\n pop.v.v " << TextVariable() << "\n";
                        break;
                    case 0:
                        ToVariable(Expression(2));
                        ToVariable(Expression(2));
                        m_text << " call.i add2 2\n pop.v.v " << Variable() << "\n";
                        break;
                    case 1: {
                        static const char* kCallees[] = {"twice", "noreturn", "relay", "retext", "countdown"};
                        ToVariable(Expression(1));
                        m_text << " call.i " << kCallees[Below(5)] << " 1\n pop.v.v " << Variable() << "\n";
                        break;
                    }
                    case 2:
                        ToVariable(Expression(1));
                        ToVariable(Expression(1));
                        m_text << " call.i skew 2\n pop.v.v " << Variable() << "\n";
                        break;
                    default: {  // a call's result and another value through an operator, stored
                        static const char* kOperators[] = {"add", "sub", "mul", "div", "mod", "rem"};
                        ToVariable(Expression(1));
                        m_text << " call.i " << (Chance(50) ? "twice" : "noreturn") << " 1\n";
                        ToVariable(Expression(1));
                        m_text << " " << kOperators[Below(6)] << ".v.v\n pop.v.v " << Variable() << "\n";
                        break;
                    }
                }
                return;
            case 6:
                switch (Below(5)) {
                    case 0: m_text << " push.v " << Variable() << "\n popz.v\n"; break;
                    case 1: Text(); break;
                    case 2: {  // a number entry dropped too
                        const char type = Operand();
                        m_text << " popz." << type << "\n";
                        break;
                    }
                    case 3: Element(); break;
                    default: ValueTexts(); break;
                }
                return;
            case 7:
            case 8: {  // if
                const std::string skip = "skip" + std::to_string(m_labels++);
                char left = Chance(40) ? LocalOperand() : Expression(1);
                const char right = left == 'l' ? NearConstant() : Expression(1);
                if (left == 'l') left = 'v';
                static const char* kKinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
                m_text << " set." << right << "." << left << " " << kKinds[Below(6)] << "\n " << (Chance(50) ? "bf " : "bt ")
                       << skip << "\n";
                Statement(nesting - 1);
                m_text << skip << ":\n";
                return;
            }
            default: {  // a counted loop, up or down, its test of each kind
                struct Shape {
                    bool up;
                    int bound;  // -1: the count
                    const char* test;
                };
                static const Shape kShapes[] = {
                    {true, -1, " set.i.v lt\n bf done"}, {false, 0, " set.i.v gt\n bf done"},
                    {false, 0, " set.i.v le\n bt done"}, {true, -1, " set.i.v eq\n bt done"},
                    {false, 0, " set.i.v ne\n bf done"}, {false, 1, " set.i.v ge\n bf done"},
                };
                const std::string n = std::to_string(m_labels++);
                const Shape& shape = kShapes[Below(6)];
                // Now and then the loop's jump lands before its test, or something comes between
                // the step and the jump: the step (with its jump) is then a form of its own.
                const char* const beforeTest = Chance(25) ? " pushi.e 0\n popz.i\n" : "";
                const char* const afterStep = Chance(25) ? " pushi.e 0\n popz.i\n" : "";
                // Now and then the body is one run over whole numbers, many times over.
                const bool whole = Chance(60);
                // Or the body is an element store at the counter (a[k] = x, x the counter or a
                // local), which runs the loop itself.
                const bool element = !whole && Chance(30);
                static const int kWholeCounts[] = {0, 1, 3, 40, 3000};
                const int count = whole || element ? kWholeCounts[Below(5)] : Below(4);
                m_text << " pushi.e " << (shape.up ? 0 : count) << "\n pop.v.i local.k" << n << "\ntop" << n
                       << ":\n" << beforeTest << " pushloc.v k" << n << "\n pushi.e " << (shape.bound < 0 ? count : shape.bound) << "\n"
                       << shape.test << n << "\n";
                if (whole) WholeBody("k" + n);
                else if (element)
                    m_text << " pushloc.v " << (Chance(50) ? "k" + n : "l" + std::to_string(Below(kLocals))) << "\n pushloc.v k"
                           << n << "\n conv.v.i\n pop.v.v local.la[]\n";
                else Statement(nesting - 1);
                m_text << " pushloc.v k" << n << "\n pushi.e 1\n " << (shape.up ? "add" : "sub") << ".i.v\n pop.v.v local.k"
                       << n << "\n" << afterStep << " b top" << n << "\ndone" << n << ":\n";
                return;
            }
        }
    }

    // A call of walk: from a number whose fraction picks what its innermost call does (the integral
    // part is its depth, deep enough now and then to grow the stack), or from a text, a bool or
    // nothing at all, which its first comparison meets. Now and then the call waits on the local
    // array (or nothing there) compared with a constant: an array never reaches walk, whose
    // n - 1 would leave its address under the number kind.
    void Walk() {
        static const char* const kStarts[] = {"3.0", "2.5", "3.75", "2.25", "400.0", "150.5", "-1.0", "nan", "0.0", "1.5"};
        std::string skip;
        switch (Below(8)) {
            case 0: m_text << " push.v " << TextVariable() << "\n call.i walk 1\n"; break;
            case 1: m_text << " pushi.e 1\n conv.i.b\n conv.b.v\n call.i walk 1\n"; break;
            case 2: {
                static const char* kKinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
                skip = "walked" + std::to_string(m_labels++);
                m_text << " pushloc.v la\n";
                const char right = NearConstant();
                m_text << " set." << right << ".v " << kKinds[Below(6)] << "\n bf " << skip << "\n";
            }
                [[fallthrough]];
            default: m_text << " push.d " << kStarts[Below(10)] << "\n conv.d.v\n call.i walk 1\n"; break;
            case 3: m_text << " call.i walk 0\n"; break;
        }
        m_text << " pop.v.v " << Variable() << "\n";
        if (!skip.empty()) m_text << skip << ":\n";
    }

    // A loop body of one run over locals (the loop's counter among them now and then) that a loop
    // over whole numbers takes: sums, differences and products, a remainder by an int32 constant
    // of each sign and size (or by a constant it does not take: zero, fractional), a negation. The
    // locals start with numbers of every edge, and values grow past what the loop holds, or turn
    // -0, mid-loop.
    void WholeBody(const std::string& counter) {
        const auto local = [&] { return Chance(25) ? counter : "l" + std::to_string(Below(kLocals)); };
        const std::string x = "l" + std::to_string(Below(kLocals));
        static const char* const kOperators[] = {"add", "sub", "mul"};
        static const char* const kConstants[] = {"pushi.e 3", "pushi.e -2", "pushi.e 0", "push.i 65536", "push.i -7"};
        static const char* const kDivisors[] = {"push.i 7919", "push.i -7", "pushi.e 1", "pushi.e -1", "push.i 2147483647",
                                                "push.i -2147483648", "pushi.e 3", "push.i 0", "push.d 2.5"};
        const auto remainder = [&] {
            const char* const divisor = kDivisors[Below(9)];
            m_text << " " << divisor << "\n mod." << (divisor[5] == 'd' ? 'd' : 'i') << ".v\n";
        };
        switch (Below(5)) {
            case 0:
            case 4:  // x = x op (y op k), and its remainder
                m_text << " pushloc.v " << x << "\n pushloc.v " << local() << "\n " << kConstants[Below(5)] << "\n "
                       << kOperators[Below(3)] << ".i.v\n " << kOperators[Below(3)] << ".v.v\n";
                if (Chance(80)) remainder();
                break;
            case 1:  // x = x op y
                m_text << " pushloc.v " << x << "\n pushloc.v " << local() << "\n " << kOperators[Below(3)] << ".v.v\n";
                break;
            case 2:  // x = x op (k - y), or x op (k - y op k)
                m_text << " pushloc.v " << x << "\n " << kConstants[Below(5)] << "\n pushloc.v " << local() << "\n";
                if (Chance(50)) m_text << " " << kConstants[Below(5)] << "\n " << kOperators[Below(3)] << ".i.v\n";
                m_text << " sub.v.i\n " << kOperators[Below(3)] << ".v.v\n";
                break;
            case 3:  // x = -x op k op k, or x mod d op k op k
                m_text << " pushloc.v " << x << "\n";
                if (Chance(50)) m_text << " neg.v\n";
                else remainder();
                for (int i = 0; i < 2; ++i) m_text << " " << kConstants[Below(5)] << "\n " << kOperators[Below(3)] << ".i.v\n";
                break;
        }
        m_text << " pop.v.v local." << x << "\n";
    }

    // An index of the local array: a constant (out of range now and then, or in a second row), or
    // a variable's number converted.
    // A read's index local is ix, never one that may hold NaN or a huge number: those index
    // nothing, which reads the whole array, and an operator refusing the array would leave its
    // address (which differs from run to run) under the number kind.
    void ElementIndex(bool read) {
        static const int kIndices[] = {0, 1, 2, 5, 3, -1, 40, 32001, 32000};
        if (Chance(50)) m_text << " push.i " << kIndices[Below(9)] << "\n";
        else
            m_text << " pushloc.v " << (read ? "ix" : "l" + std::to_string(Below(kLocals))) << "\n conv.v.i\n";
    }

    // The read index ix: a number that indexes something (in range or not), now and then a bool.
    void ReadIndex() {
        static const char* const kIndices[] = {"0.0",  "1.0",  "2.0",  "3.0",  "0.5",   "2.75",
                                               "-0.0", "40.0", "-1.0", "1e-11", "-0.5", "32000.0",
                                               "31999.0", "32001.9"};
        if (Chance(10))
            m_text << " pushi.e " << Below(2) << "\n conv.i.b\n conv.b.v\n pop.v.v local.ix\n";
        else
            m_text << " push.d " << kIndices[Below(14)] << "\n conv.d.v\n pop.v.v local.ix\n";
    }

    // The local array filled in order from index 0 by a counted loop, from a local's value: each
    // store appends where the row has room, or grows it.
    void Fill() {
        const std::string n = std::to_string(m_labels++);
        m_text << " pushi.e 0\n pop.v.i local.f" << n << "\nfill" << n << ":\n pushloc.v f" << n << "\n pushi.e "
               << 1 + Below(9) << "\n set.i.v lt\n bf filled" << n << "\n pushloc.v l" << Below(kLocals)
               << "\n pushloc.v f" << n << "\n conv.v.i\n pop.v.v local.la[]\n pushloc.v f" << n
               << "\n pushi.e 1\n add.i.v\n pop.v.v local.f" << n << "\n b fill" << n << "\nfilled" << n << ":\n";
        // Now and then shared with a global: the local still owns it and writes in place; or the
        // local takes it back from the global, no longer its owner, and copies it on its next write.
        if (Chance(30)) {
            m_text << " push.v local.la\n pop.v.v global.elements\n";
            if (Chance(50)) m_text << " push.v global.elements\n pop.v.v local.la\n";
        }
    }

    // Elements of the local array written and read.
    void Element() {
        if (Chance(60)) {
            // A local's value as it is (a[i] = x) or worked out.
            if (Chance(15)) {
                // An array of numbers turns mixed (a text at ix, read back into a text variable) and
                // back (a number worked out over it). Nothing between reads the text as an operand:
                // an operator refusing it would leave its address under the number kind.
                m_text << " push.v " << TextVariable() << "\n pushloc.v ix\n conv.v.i\n pop.v.v local.la[]\n"
                       << " pushloc.v ix\n conv.v.i\n push.v local.la[]\n pop.v.v " << TextVariable() << "\n"
                       << " pushloc.v l" << Below(kLocals) << "\n pushi.e 3\n mul.i.v\n pushloc.v ix\n conv.v.i\n"
                       << " pop.v.v local.la[]\n";
                return;
            }
            if (Chance(40)) m_text << " pushloc.v l" << Below(kLocals) << "\n";
            else ToVariable(Expression(1));
            ElementIndex(false);
            m_text << " pop.v.v local.la[]\n";
        } else {
            ElementIndex(true);
            m_text << " push.v local.la[]\n pop.v.v " << Variable() << "\n";
        }
    }

    // Values turned to text (string()): alone, now and then into self's st, whose flags a store
    // keeps (only this shape writes st), or joined with texts into a line (a
    // number's text is the join's only holder, so a text in front goes into its block), its first
    // part a constant or a text variable.
    void ValueTexts() {
        static const char* kConstants[] = {"\"xy\"", "\"\"", "\"7\""};
        if (Chance(25)) {
            m_text << " push.v " << Variable() << "\n call.i string 1\n pop.v.v " << (Chance(50) ? "self.st" : TextVariable())
                   << "\n";
            return;
        }
        const bool constant = Chance(50);
        if (constant) m_text << " push.s " << kConstants[Below(3)] << "\n";
        else m_text << " push.v " << TextVariable() << "\n";
        m_text << " push.v " << Variable() << "\n call.i string 1\n add.v." << (constant ? "s" : "v") << "\n";
        for (int i = Below(3); i > 0; --i) {
            if (Chance(50)) m_text << " push.s " << kConstants[Below(3)] << "\n add.s.v\n";
            else m_text << " push.v " << Variable() << "\n call.i string 1\n add.v.v\n";
        }
        m_text << " pop.v.v " << TextVariable() << "\n";
    }

    std::string TextVariable() { return "global.t" + std::to_string(Below(kTexts)); }

    // Texts joined, and compared.
    void Text() {
        static const char* kConstants[] = {"\"xy\"", "\"\"", "\"7\""};
        if (Chance(25)) {
            // A local text that grows by constants, shared with a global at first (the first join
            // makes the local's own text) and given back to one.
            m_text << " push.v " << TextVariable() << "\n pop.v.v local.lt\n";
            for (int i = 1 + Below(3); i > 0; --i)
                m_text << " pushloc.v lt\n push.s " << kConstants[Below(3)] << "\n add.s.v\n pop.v.v local.lt\n";
            m_text << " pushloc.v lt\n pop.v.v " << TextVariable() << "\n";
            return;
        }
        switch (Below(4)) {
            case 0:
                m_text << " push.v " << TextVariable() << "\n push.s " << kConstants[Below(3)] << "\n add.s.v\n pop.v.v "
                       << TextVariable() << "\n";
                return;
            case 1:
                m_text << " push.s " << kConstants[Below(3)] << "\n push.v " << TextVariable() << "\n add.v.s\n pop.v.v "
                       << TextVariable() << "\n";
                return;
            case 2:
                m_text << " push.v " << TextVariable() << "\n push.v " << TextVariable() << "\n add.v.v\n pop.v.v "
                       << TextVariable() << "\n";
                return;
            default: {
                const std::string skip = "text" + std::to_string(m_labels++);
                m_text << " push.v " << TextVariable() << "\n push.s " << kConstants[Below(3)] << "\n set.s.v eq\n bf "
                       << skip << "\n push.v " << TextVariable() << "\n pop.v.v " << TextVariable() << "\n" << skip
                       << ":\n";
                return;
            }
        }
    }

    std::mt19937 m_random;
    bool m_members;
    std::ostringstream m_text;
    int m_labels = 0;
};

const char kScripts[] = R"(
    entry zv_Script_probe args 2    ; where() inside a call, then argument0 + argument1 (undefined
        call.i where 0              ; when not given: an error inside a callee)
        popz.v
        pushbltn.v argument0
        pushbltn.v argument1
        add.v.v
        ret.v
    end
    entry zv_Script_deep args 1     ; deep(n): n calls deep, where() at the bottom (the stack grows)
        pushbltn.v argument0
        pushi.e 0
        set.i.v gt
        bf bottom
        pushbltn.v argument0
        pushi.e 1
        sub.i.v
        call.i deep 1
        ret.v
    bottom:
        call.i where 0
        ret.v
    end
    entry zv_Script_add2 args 2
        pushbltn.v argument0
        pushbltn.v argument1
        add.v.v
        ret.v
    end
    entry zv_Script_noreturn args 1
        pushbltn.v argument0
        pop.v.v local.kept
    end
    entry zv_Script_down args 1     ; 1 + down(argument0 - 1) while 0 < argument0 <= 4
        pushbltn.v argument0
        pushi.e 0
        set.i.v gt
        bf stop
        pushbltn.v argument0
        pushi.e 4
        set.i.v le
        bf stop
        pushbltn.v argument0
        pushi.e 1
        sub.i.v
        call.i down 1
        pushi.e 1
        add.i.v
        ret.v
    stop:
        call.i where 0
        popz.v
        pushbltn.v argument0
        ret.v
    end
    entry zv_Script_relay args 1    ; runs without a locals object and exits
        pushbltn.v argument0
        call.i noreturn 1
        popz.v
        exit.i
    end
    entry zv_Script_fib args 1      ; fib(n - 1) + fib(n - 2) while 1 < n <= 9, else n
        pushbltn.v argument0
        pushi.e 1
        set.i.v gt
        bf leaf
        pushbltn.v argument0
        pushi.e 9
        set.i.v le
        bt recurse
    leaf:
        pushbltn.v argument0
        ret.v
    recurse:
        pushbltn.v argument0
        pushi.e 1
        sub.i.v
        call.i fib 1
        pushbltn.v argument0
        pushi.e 2
        sub.i.v
        call.i fib 1
        add.v.v
        ret.v
    end
    entry zv_Script_countdown args 1    ; while 0 < argument0 <= 40: argument0 -= 1 (the bound
    top:                                ; keeps a huge or infinite argument from counting forever)
        pushbltn.v argument0
        pushi.e 0
        set.i.v gt
        bf out
        pushbltn.v argument0
        push.i 40
        set.i.v le
        bf out
        pushbltn.v argument0
        pushi.e 1
        sub.i.v
        pop.v.v builtin.argument0
        b top
    out:
        pushbltn.v argument0
        ret.v
    end
    entry zv_Script_walk args 1     ; walk(n - 1) + n while n > 0, with no locals object: each call
        pushbltn.v argument0        ; a repeat of the one before (the frames grow 400 deep now and
        pushi.e 0                   ; then); at the bottom, by n (a start's fraction less one):
        set.i.v gt
        bf bottom
        pushbltn.v argument0
        pushi.e 1
        sub.i.v
        call.i walk 1
        pushbltn.v argument0
        add.v.v
        ret.v
    bottom:
        pushbltn.v argument0
        push.d -0.5
        set.d.v eq
        bt quit
        pushbltn.v argument0
        push.d -0.25
        set.d.v eq
        bt broken
        pushbltn.v argument0
        push.d -0.75
        set.d.v eq
        bt worked
        pushbltn.v argument0        ; other n: where() inside probe(7, n)
        pushi.e 7
        conv.i.v
        call.i probe 2
        ret.v
    quit:                           ; -0.5: an exit
        exit.i
    broken:                         ; -0.25: argument1, never given, added (an error)
        pushbltn.v argument0
        pushbltn.v argument1
        add.v.v
        ret.v
    worked:                         ; -0.75: 3n returned
        pushbltn.v argument0
        pushi.e 3
        mul.i.v
        ret.v
    end
    entry zv_Script_retext args 1   ; its argument made a text (where() shows it; the return
        push.s "t"                  ; releases it)
        conv.s.v
        pop.v.v builtin.argument0
        call.i where 0
        ret.v
    end
    entry zv_Script_fails args 1    ; argument0 + argument1, never given: an error inside the callee
        pushbltn.v argument0
        pushbltn.v argument1
        add.v.v
        ret.v
    end
)";

class VMFastLoop : public VMHarness {
public:
    void SetUp() override {
        VMHarness::SetUp();
        AddBuiltin("twice", Twice, 1);
        AddBuiltin("skew", Skew, 2);
        AddBuiltin("where", Where, 0);
        Code_AddNumberForms(kNumberForms);
        // Reports keep their call stack: an error inside a callee names its callers.
        Error_SetCatcher(CatchWholeReport);
    }

    static void CatchWholeReport(const char* text, bool fatal) { s_errors.push_back(Error_BuildReport(text, fatal)); }

    // The starting state of one run: every variable's start and the argument's.
    struct State {
        int globals[kGlobals];
        int texts[kTexts];
        int self[kSelfVars];
        int other[kOtherVars];
        int argument;
        int pads;  // bit i: pad variable i is made first
        int members[kObjects][kStartMembers];  // object mode's
    };

    State Pick(std::mt19937& random) {
        State s{};
        auto pick = [&] { return static_cast<int>(random() % std::size(kStarts)); };
        for (int& g : s.globals) g = pick();
        for (int& t : s.texts) t = static_cast<int>(random() % std::size(kTextStarts));
        for (int& v : s.self) v = pick();
        for (int& v : s.other) v = pick();
        s.argument = pick();
        s.pads = static_cast<int>(random() % (1u << kPads));
        if (g_GameHeader.objectMode)
            for (auto& object : s.members)
                for (int& m : object) m = pick();
        return s;
    }

    // Variables are set and read where the interpreter finds them: an object recycled from the
    // pool may keep a slot array, and then its values live there, not in the numbered map.
    RValue* Global(const std::string& name) {
        const int32_t slot = Code_Variable_FindGlobal(name.c_str());
        return slot >= 0 && g_GlobalObject != nullptr ? g_GlobalObject->VariableRef(slot) : nullptr;
    }

    // A package of the code entries (after the scripts) over every variable a run sets.
    static std::string PackageText(const std::string& entries, bool objectMode = false) {
        std::string vari = "VARI\n";
        if (objectMode) vari += " var ob0 global\n var ob1 global\n var oba global\n";
        for (int i = 0; i < kGlobals; ++i) vari += " var g" + std::to_string(i) + " global\n";
        for (int i = 0; i < kOuts; ++i) vari += " var out" + std::to_string(i) + " global\n";
        for (int i = 0; i < kTexts; ++i) vari += " var t" + std::to_string(i) + " global\n";
        vari += " var elements global\n";
        for (int i = 0; i < kSelfVars; ++i) vari += " var s" + std::to_string(i) + " instance\n";
        for (int i = 0; i < kOtherVars; ++i) vari += " var o" + std::to_string(i) + " instance\n";
        for (int i = 0; i < kPads; ++i) vari += " var pad" + std::to_string(i) + " instance\n";
        vari += " var st instance\n";
        vari += "end\n";
        return std::string(objectMode ? "GEN8\n flags 0x8000\nend\n" : "GEN8\nend\n") + "STRG\nend\n" + vari +
               "CODE\n" + kScripts + entries +
               "end\nSCPT\n script probe zv_Script_probe\n script deep zv_Script_deep\n script add2 zv_Script_add2\n script noreturn zv_Script_noreturn\n script relay "
               "zv_Script_relay\n script down zv_Script_down\n script fib zv_Script_fib\n script fails zv_Script_fails\n script walk zv_Script_walk\n script retext zv_Script_retext\n script countdown zv_Script_countdown\nend\nFUNC\nend\n";
    }

    // Runs entry from state in one loop and describes everything it left.
    std::vector<std::string> RunFrom(const char* entry, const State& state, bool predecoded) {
        for (int i = 0; i < kGlobals; ++i)
            if (RValue* g = Global("g" + std::to_string(i))) MakeStart(g, kStarts[state.globals[i]]);
        for (int i = 0; i < kOuts; ++i)
            if (RValue* out = Global("out" + std::to_string(i))) MakeStart(out, kStarts[0]);
        for (int i = 0; i < kTexts; ++i)
            if (RValue* t = Global("t" + std::to_string(i))) MakeStart(t, kTextStarts[state.texts[i]]);
        if (RValue* elements = Global("elements")) MakeStart(elements, kStarts[0]);
        ZVObjectBase* self = ZVObjectBase::Alloc(Code_Variable_InstanceCount(), VALUE_UNSET, false);
        ZVObjectBase* other = ZVObjectBase::Alloc(Code_Variable_InstanceCount(), VALUE_UNSET, false);
        const auto instanceVar = [](ZVObjectBase* object, const std::string& name) -> RValue* {
            const int32_t slot = Code_Variable_FindInstance(name.c_str());
            return slot >= 0 ? object->VariableRef(slot) : nullptr;
        };
        for (int i = 0; i < kPads; ++i)
            if ((state.pads >> i) & 1) {
                if (RValue* v = instanceVar(self, "pad" + std::to_string(i))) MakeStart(v, kStarts[0]);
                if (RValue* v = instanceVar(other, "pad" + std::to_string(kPads - 1 - i))) MakeStart(v, kStarts[0]);
            }
        for (int i = 0; i < kSelfVars; ++i)
            if (RValue* v = instanceVar(self, "s" + std::to_string(i))) MakeStart(v, kStarts[state.self[i]]);
        for (int i = 0; i < kOtherVars; ++i)
            if (RValue* v = instanceVar(other, "o" + std::to_string(i))) MakeStart(v, kStarts[state.other[i]]);
        if (RValue* v = instanceVar(self, "st")) MakeStart(v, kTextStarts[state.texts[0]]);
        RValue argument;
        argument.kind = VALUE_UNSET;
        MakeStart(&argument, kStarts[state.argument]);
        ZVObjectBase* objects[kObjects] = {};
        if (g_GameHeader.objectMode) {
            for (int o = 0; o < kObjects; ++o) {
                RValue* holder = Global("ob" + std::to_string(o));
                objects[o] = JS_NewObjectValue(holder);
                for (int m = 0; m < kStartMembers; ++m) {
                    RValue start;
                    start.kind = VALUE_UNSET;
                    MakeStart(&start, kStarts[state.members[o][m]]);
                    if (start.Kind() != VALUE_UNSET) JS_Put(objects[o], &start, ("m" + std::to_string(m)).c_str(), 0);
                    RValue_Release(&start);
                }
            }
            if (RValue* m2 = JS_OwnPropertySlot(objects[1], "m2")) m2->flags &= ~kRValueWritable;
            RValue* oba = Global("oba");
            RValue_Release(oba);
            *oba = RValue_Retained(Global("ob0"));
        }

        s_errors.clear();
        s_where.clear();
        g_ErrorFlag = false;
        VM_UsePredecoded = predecoded;
        RValue result;
        RValue_InitUnset(&result);
        const uint32_t branches = VM_BranchCount();
        VM_Execute(Entry(entry), self, other, &result, nullptr, 1, &argument, 0, nullptr);
        VM_UsePredecoded = true;

        std::vector<std::string> left;
        left.push_back("result " + Snapshot(&result));
        // Every branch counted, whether a form passes it one by one or many at once.
        left.push_back("branches " + std::to_string(VM_BranchCount() - branches));
        for (int i = 0; i < kGlobals; ++i) left.push_back("g" + std::to_string(i) + " " + Snapshot(Global("g" + std::to_string(i))));
        for (int i = 0; i < kOuts; ++i) left.push_back("out" + std::to_string(i) + " " + Snapshot(Global("out" + std::to_string(i))));
        for (int i = 0; i < kTexts; ++i) left.push_back("t" + std::to_string(i) + " " + Snapshot(Global("t" + std::to_string(i))));
        left.push_back("elements " + Snapshot(Global("elements")));
        for (int i = 0; i < kSelfVars; ++i) left.push_back("s" + std::to_string(i) + " " + Snapshot(instanceVar(self, "s" + std::to_string(i))));
        for (int i = 0; i < kOtherVars; ++i) left.push_back("o" + std::to_string(i) + " " + Snapshot(instanceVar(other, "o" + std::to_string(i))));
        left.push_back("st " + Snapshot(instanceVar(self, "st")));
        left.push_back("argument " + Snapshot(&argument));
        for (int o = 0; o < kObjects && objects[o] != nullptr; ++o)
            for (int m = 0; m < kMembers; ++m) {
                const std::string name = "m" + std::to_string(m);
                left.push_back("ob" + std::to_string(o) + "." + name + " " +
                               Snapshot(JS_OwnPropertySlot(objects[o], name.c_str())));
            }
        JS_ResetExceptionState();
        VM_PendingThrow.pending = false;
        for (const std::string& e : s_errors) left.push_back("report " + e);
        for (const std::string& w : s_where) left.push_back("where " + w);
        RValue_Release(&result);
        RValue_Release(&argument);
        ZVObjectBase::Free(self);
        ZVObjectBase::Free(other);
        return left;
    }

    // Generates count programs (with object members in object mode), runs each from a state of its
    // own in both loops and answers how many differ, the first few shown as failures.
    int ProgramsDifferingBetweenLoops(uint32_t programSeed, uint32_t stateSeed, int count, bool objectMode) {
        Generator generate(programSeed, objectMode);
        std::string code;
        std::vector<std::string> programs;
        for (int p = 0; p < count; ++p) {
            programs.push_back(generate.Program("p" + std::to_string(p)));
            code += programs.back();
        }
        TearDown();
        SetUp();
        if (!Load(PackageText(code, objectMode)) || g_GameHeader.objectMode != objectMode) {
            ADD_FAILURE() << "the package did not load as asked";
            return count;
        }
        std::mt19937 states(stateSeed);
        int differing = 0;
        for (int p = 0; p < count; ++p) {
            const std::string name = "p" + std::to_string(p);
            const State state = Pick(states);
            const std::vector<std::string> fast = RunFrom(name.c_str(), state, true);
            const std::vector<std::string> general = RunFrom(name.c_str(), state, false);
            if (fast != general && ++differing <= 3) {
                std::string both;
                for (size_t i = 0; i < std::max(fast.size(), general.size()); ++i)
                    both += (i < fast.size() ? fast[i] : "-") + "  |  " + (i < general.size() ? general[i] : "-") + "\n";
                ADD_FAILURE() << "program " << name << " differs (fast | general):\n"
                              << both << programs[static_cast<size_t>(p)];
            }
        }
        return differing;
    }
};

// Six packages of 500 programs, each package a test of its own: one stays well within a test's
// time on two slow cores under the sanitizers, and they run side by side.
class VMFastLoopPackage : public VMFastLoop, public ::testing::WithParamInterface<int> {};

TEST_P(VMFastLoopPackage, GeneratedProgramsRunAlikeInBothLoops) {
    const auto package = static_cast<uint32_t>(GetParam());
    EXPECT_EQ(ProgramsDifferingBetweenLoops(1000u + package, 7u + package, 500, false), 0) << "package " << package;
}

INSTANTIATE_TEST_SUITE_P(VMFastLoop, VMFastLoopPackage, ::testing::Range(0, 6));

// The programs again in object mode, with members of script objects read and stored: the member
// forms' kept places against the general lookup, as objects gain members and one access meets
// different objects.
TEST_F(VMFastLoop, GeneratedObjectModeProgramsRunAlikeInBothLoops) {
    EXPECT_EQ(ProgramsDifferingBetweenLoops(2000u, 11u, 400, true), 0);
}

// Every fast and fused form is one that the generated programs make: a form no program makes is
// never held against the general loop, so a fault in it would pass unseen. A new form joins the
// generator with its shape.
TEST_F(VMFastLoop, GeneratedProgramsMakeEveryForm) {
    constexpr int kPrograms = 300;
    bool made[VMF_COUNT] = {};
    bool elementOperand = false;  // a fused run that reads an element of the local array as an operand
    bool inPlace = false;         // a fused run that works out a built-in's number form in place
    bool elementLoop = false;     // an element store that runs the loop it is the body of
    bool madeMicro[VMM_COUNT] = {};
    bool madeWhole[VMW_COUNT] = {};  // a whole-number loop's operations, by group
    // Whether a run's micro program goes on after an operation: it ends at its store, push or branch.
    const auto goesOn = [](uint8_t op) {
        return op < VMM_PUT_LOCAL || (op >= VMM_PUT_LOCAL && op <= VMM_PUT_ELEMENT) || op == VMM_CALL ||
               op == VMM_NEG || op == VMM_SPILL || op == VMM_MOD_BY_INTEGER ||
               (op >= VMM_LOCAL_ADD_CONSTANT && op <= VMM_LOCAL_DIV_CONSTANT) ||
               (op >= VMM_R_LOAD_LOCAL && op < VMM_R_ADD_INTO_LOCAL) || (op >= VMM_R_LOAD_ELEMENT && op <= VMM_R_DIV_ELEMENT);
    };
    const auto note = [&](const CCode* entry) {
        const VMBuffer* blob = entry != nullptr ? entry->code : nullptr;
        if (blob == nullptr || blob->records == nullptr) return;
        for (int32_t i = 0; i <= blob->recordCount; ++i) {
            const VMRecord& r = blob->records[i];
            made[r.op] = made[r.plain] = true;
            if (r.op == VMF_FUSED_STORE_ELEMENT && r.micro >= 0) elementLoop = true;
            if (r.op == VMF_LOOP_WHOLE) {
                // The loop's end form, which runs where the whole-number loop stops, and its operations.
                const VMMicro* const program = blob->micro + r.micro;
                made[program->x] = true;
                for (const VMMicro* m = program + 2;; ++m) {
                    madeWhole[m->op < VMW_LOAD_K ? m->op - m->op % kVMWholeRegisters : m->op] = true;
                    if (m->op >= VMW_NEXT && m->op < VMW_NEXT + kVMWholeRegisters) break;
                }
            }
            if (r.op != VMF_FUSED && r.op != VMF_FUSED_LOCALS) continue;
            // A register form's guard leads to the run's FUSED program.
            const VMMicro* const program = blob->micro + r.micro;
            const auto noteMicro = [&](const VMMicro* m) {
                madeMicro[m->op] = true;
                if (m->op != VMM_CALL) return;
                // The call's record keeps its entry once a call found it (a number form's call).
                const VMRecord& call = blob->records[i + m->rule];
                const auto* function = static_cast<const BuiltinFunction*>(call.k.p);
                if (call.op == VMF_CALL_NUMBER && function != nullptr && function->numberInline != kNumberCalled) inPlace = true;
            };
            if (r.op == VMF_FUSED_LOCALS)
                for (const VMMicro* m = program + 1;; ++m) {
                    noteMicro(m);
                    if (!goesOn(m->op)) break;
                }
            for (const VMMicro* m = r.op == VMF_FUSED ? program : blob->micro + program->arg;; ++m) {
                noteMicro(m);
                // Loads, keeps and operators come first in the list, a group of VMO_COUNT each.
                if (m->op < VMM_PUT_LOCAL && m->op % VMO_COUNT == VMO_ELEMENT) elementOperand = true;
                if (!goesOn(m->op)) break;
            }
        }
    };
    // The programs as the differential tests make them, outside object mode and in it.
    for (const bool objectMode : {false, true}) {
        Generator generate(objectMode ? 2000u : 1000u, objectMode);
        std::string code;
        for (int p = 0; p < kPrograms; ++p) code += generate.Program("p" + std::to_string(p));
        TearDown();
        SetUp();
        ASSERT_TRUE(Load(PackageText(code, objectMode)));
        // Records are made at a blob's first run, and a call record takes its number form there.
        std::mt19937 states(7u);
        for (int p = 0; p < kPrograms; ++p) {
            const std::string name = "p" + std::to_string(p);
            RunFrom(name.c_str(), Pick(states), true);
            note(Entry(name.c_str()));
        }
        for (int32_t i = 0; i < Script_Count(); ++i)
            if (const CScript* script = Script_Get(i)) note(script->code);
    }
    static const char* const kNames[] = {
#define FORM_NAME(name, leavesLocals) #name,
        VM_FAST_OPS(FORM_NAME)
#undef FORM_NAME
    };
    for (int form = 0; form < VMF_COUNT; ++form) EXPECT_TRUE(made[form]) << "no generated program makes " << kNames[form];
    EXPECT_TRUE(elementOperand) << "no generated program reads an element as a fused run's operand";
    EXPECT_TRUE(inPlace) << "no generated program works out a built-in's number form in place";
    EXPECT_TRUE(elementLoop) << "no generated program's element store runs its loop";
    static const char* const kMicroNames[] = {
#define MICRO_NAME(name) #name,
        VM_MICRO_OPS(MICRO_NAME)
#undef MICRO_NAME
    };
    // The register form's operations, each over a local its guard tested, and a run's element store.
    for (int op = VMM_R_LOAD_LOCAL; op < VMM_COUNT; ++op)
        EXPECT_TRUE(madeMicro[op]) << "no generated program's register form has " << kMicroNames[op];
    static const char* const kWholeNames[] = {
#define WHOLE_GROUP_NAME(name) #name, "", "", "", "",
        VM_WHOLE_REGISTER_OPS(WHOLE_GROUP_NAME)
#undef WHOLE_GROUP_NAME
#define WHOLE_NAME(name) #name,
        VM_WHOLE_PLAIN_OPS(WHOLE_NAME)
#undef WHOLE_NAME
    };
    for (int op = 0; op < VMW_HEADER; op += op < VMW_LOAD_K ? kVMWholeRegisters : 1)
        EXPECT_TRUE(madeWhole[op]) << "no generated whole-number loop has " << kWholeNames[op];
}

// A script calling itself from where it runs (a repeat) decides its first comparison of its
// argument with a constant on the number its call pushed: of every kind, jumping when it holds or
// when it does not, from starts on the constant, within the epsilon of it, on either side, -0 and
// NaN. Each run leaves what the general loop leaves, and counts the same branches.
TEST_F(VMFastLoop, RepeatsDecideTheirFirstComparisonOfEachKind) {
    static const char* const kKinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    static const char* const kStarts[] = {"3.0", "2.5", "0.5", "0.5000000000001", "0.4999999", "-0.0", "1.5", "nan", "-10.0"};
    std::string code, scripts;
    std::vector<std::string> drivers;
    for (const char* kind : kKinds)
        for (const char* jump : {"bt", "bf"}) {
            // r(n): n + r(n - 1) while the comparison lets it and n >= -4, else n
            const std::string name = std::string("r") + kind + jump;
            code += "entry zv_Script_" + name + " args 1\n pushbltn.v argument0\n push.d 0.5\n set.d.v " + kind + "\n " +
                    jump + " bottom\n pushbltn.v argument0\n pushi.e -4\n set.i.v ge\n bf bottom\n pushbltn.v argument0\n"
                    " pushi.e 1\n sub.i.v\n call.i " + name + " 1\n pushbltn.v argument0\n add.v.v\n ret.v\nbottom:\n"
                    " pushbltn.v argument0\n ret.v\nend\n";
            scripts += " script " + name + " zv_Script_" + name + "\n";
            for (const char* start : kStarts) {
                drivers.push_back("d" + std::to_string(drivers.size()));
                code += "entry " + drivers.back() + "\n push.d " + start + "\n conv.d.v\n call.i " + name + " 1\n ret.v\nend\n";
            }
        }
    ASSERT_TRUE(Load("GEN8\nend\nSTRG\nend\nVARI\nend\nCODE\n" + code + "end\nSCPT\n" + scripts + "end\nFUNC\nend\n"));
    std::mt19937 states(3u);
    const State state = Pick(states);
    for (const std::string& driver : drivers)
        EXPECT_EQ(RunFrom(driver.c_str(), state, true), RunFrom(driver.c_str(), state, false)) << driver;
}

int s_drains = 0;
void CountDrain() { ++s_drains; }

// Runs entry from every start of its argument in both loops: each run leaves what the general loop
// leaves, counts the same branches and drains the message queue as often (at least four times).
void ExpectAlikeFromEveryStart(VMFastLoop& test, const char* entry) {
    void (*const pump)() = VM_MessagePump;
    VM_MessagePump = CountDrain;
    for (int start = 0; start < static_cast<int>(std::size(kStarts)); ++start) {
        VMFastLoop::State state{};
        state.argument = start;
        s_drains = 0;
        VM_SetBranchCount(0);
        const std::vector<std::string> fast = test.RunFrom(entry, state, true);
        const int fastDrains = s_drains;
        s_drains = 0;
        VM_SetBranchCount(0);
        const std::vector<std::string> general = test.RunFrom(entry, state, false);
        EXPECT_EQ(fast, general) << "start " << start;
        EXPECT_EQ(fastDrains, s_drains) << "start " << start;
        EXPECT_GE(fastDrains, 4) << "start " << start;
    }
    VM_MessagePump = pump;
}

// A loop over whole numbers runs in machine registers (LOOP_WHOLE) from every start the loop's
// accumulator may hold: whole, negative (a remainder by a negative constant keeps the dividend's
// sign), growing past what the registers hold mid-loop, -0, fractional, huge, NaN, infinite, a
// bool; from i * 300000 on past 2^31, each iteration's product is too big for them. Each run
// leaves what the general loop leaves, counts the same branches and drains the
// message queue as often, across drains.

TEST_F(VMFastLoop, WholeNumberLoopsRunAlikeFromEveryStart) {
    ASSERT_TRUE(Load(PackageText(R"(
    entry p args 1
        pushi.e 0
        pop.v.i local.i
        pushbltn.v argument0
        pop.v.v local.acc
    top:
        pushloc.v i
        push.i 10000
        set.i.v lt
        bf done
        pushloc.v acc
        pushloc.v i
        push.i 300000
        mul.i.v
        add.v.v
        push.i -7919
        mod.i.v
        pop.v.v local.acc
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b top
    done:
        pushloc.v acc
        pop.v.v global.g0
        pushloc.v i
        ret.v
    end
)")));
    ExpectAlikeFromEveryStart(*this, "p");
    const VMBuffer* const blob = Entry("p")->code;
    ASSERT_NE(blob->records, nullptr);
    bool whole = false;
    for (int32_t i = 0; i < blob->recordCount; ++i) whole = whole || blob->records[i].op == VMF_LOOP_WHOLE;
    EXPECT_TRUE(whole) << "the loop does not run over whole numbers";
}

// An element store that is a loop's whole body runs the loop itself: from every start of the value
// stored, over an array the local owns while a global shares it, then over one it took back from the
// global (copied at its first write), counting down with the counter as the value, each run leaves
// what the general loop leaves, counts the same branches and drains the message queue as often.
TEST_F(VMFastLoop, ElementStoreLoopsRunAlikeFromEveryStart) {
    ASSERT_TRUE(Load(PackageText(R"(
    entry p args 1
        pushbltn.v argument0
        pop.v.v local.x
        pushi.e 1
        conv.i.v
        pushi.e 0
        pop.v.v local.la[]
        push.v local.la
        pop.v.v global.elements
        pushi.e 0
        pop.v.i local.k
    up:
        pushloc.v k
        push.i 5000
        set.i.v lt
        bf turned
        pushloc.v x
        pushloc.v k
        conv.v.i
        pop.v.v local.la[]
        pushloc.v k
        pushi.e 1
        add.i.v
        pop.v.v local.k
        b up
    turned:
        push.v global.elements
        pop.v.v local.la
    down:
        pushloc.v k
        pushi.e 0
        set.i.v gt
        bf done
        pushloc.v k
        pushloc.v k
        conv.v.i
        pop.v.v local.la[]
        pushloc.v k
        pushi.e 1
        sub.i.v
        pop.v.v local.k
        b down
    done:
        push.v local.la
        pop.v.v global.g0
        pushloc.v k
        ret.v
    end
)")));
    ExpectAlikeFromEveryStart(*this, "p");
    const VMBuffer* const blob = Entry("p")->code;
    ASSERT_NE(blob->records, nullptr);
    int loops = 0;
    for (int32_t i = 0; i < blob->recordCount; ++i)
        loops += blob->records[i].op == VMF_FUSED_STORE_ELEMENT && blob->records[i].micro >= 0 ? 1 : 0;
    EXPECT_EQ(loops, 2) << "an element store does not run its loop";
}

// Self's variables as one operation each (x = x op y, x = x op k, y compared with a constant and
// branched), from starts of every kind in every variable (texts, undefined, unset, bools, NaN, an
// object), on instances whose maps hold them in different places: both loops leave the same, and
// report the same.
TEST_F(VMFastLoop, SelfOperationsRunAlikeFromEveryStart) {
    ASSERT_TRUE(Load(PackageText(R"(
    entry p args 1
        push.v self.s0
        push.v self.s1
        add.v.v
        pop.v.v self.s0
        push.v self.s2
        push.d 0.5
        mul.d.v
        pop.v.v self.s2
        push.v self.s3
        push.i 480
        set.i.v gt
        bf low
        push.v self.s1
        push.v self.s1
        div.v.v
        pop.v.v self.s1
    low:
        push.v self.s3
        pushi.e 1
        sub.i.v
        pop.v.v self.s3
        push.v self.s0
        ret.v
    end
)")));
    const int starts = static_cast<int>(std::size(kStarts));
    for (int start = 0; start < starts; ++start)
        for (int pads = 0; pads < 4; ++pads) {
            State state{};
            for (int i = 0; i < kSelfVars; ++i) state.self[i] = (start + i * 5) % starts;
            state.pads = pads;
            EXPECT_EQ(RunFrom("p", state, true), RunFrom("p", state, false)) << "start " << start << " pads " << pads;
        }
    const VMBuffer* const blob = Entry("p")->code;
    ASSERT_NE(blob->records, nullptr);
    int joined = 0;
    for (int32_t i = 0; i < blob->recordCount; ++i)
        if (blob->records[i].op == VMF_FUSED) joined += blob->micro[blob->records[i].micro].op >= VMM_SELF_ADD_SELF_INTO ? 1 : 0;
    EXPECT_EQ(joined, 5) << "a run over self's variables is not one operation";
}

// Objects freed with slot arrays wait in the pool, and the global object and a run's self and other
// may come back as one of them: each run still starts from the state it was given (nothing the
// first run stored stays for the second), and both loops leave the same.
TEST_F(VMFastLoop, RecycledObjectsWithSlotArraysStartEachRunAfresh) {
    for (int i = 0; i < 8; ++i) ZVObjectBase::Free(ZVObjectBase::Alloc(64, VALUE_UNSET, true));
    TearDown();
    SetUp();
    ASSERT_TRUE(Load(PackageText(R"(
    entry p args 1
        push.v global.g0
        push.v self.s0
        add.v.v
        pop.v.v global.g0
        pushglb.v g1
        push.v other.o0
        mul.v.v
        pop.v.v self.s0
        push.v global.g0
        ret.v
    end
)")));
    State state{};
    state.globals[0] = 6;  // 7
    state.globals[1] = 3;  // -1
    state.self[0] = 4;     // 0.5
    state.other[0] = 8;    // 3
    const std::vector<std::string> fast = RunFrom("p", state, true);
    const std::vector<std::string> general = RunFrom("p", state, false);
    EXPECT_EQ(fast, general);
    EXPECT_NE(fast.front().find("bits 401e000000000000"), std::string::npos) << fast.front() << " is not 7 + 0.5";
    for (const std::string& line : fast) EXPECT_EQ(line.rfind("report", 0), std::string::npos) << line;
    ZVObjectBase::FreePool();
}

}  // namespace

// A throw that nothing catches ends the running code once reported (here the test's catcher
// returns, as the report does in a game started by another game): inside a with-statement over
// other, the failed conversion left its entry where the next instruction could not read it, and
// the fast loop went on to restore self from the wrong stack entry.
TEST_F(VMFastLoop, AnUncaughtThrowInsideAWithStatementEndsTheCode) {
    ASSERT_TRUE(Load(PackageText(R"(
    entry pw args 1
        pushi.e 5
        conv.i.v
        pop.v.v global.out0
        pushi.e -2
        pushenv we
    wb:
        push.v local.l2
        conv.v.i
        conv.i.v
        pop.v.v global.out1
    we:
        popenv wb
        pushi.e 7
        conv.i.v
        pop.v.v global.out2
        pushi.e 0
        conv.i.v
        ret.v
    end
)")));
    std::mt19937 states(7u);
    const State state = Pick(states);
    const std::vector<std::string> fast = RunFrom("pw", state, true);
    EXPECT_EQ(fast, RunFrom("pw", state, false));
    const auto has = [&fast](const std::string& text) {
        return std::any_of(fast.begin(), fast.end(), [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("out0 kind 0 flags 0 bits 4014000000000000")) << ::testing::PrintToString(fast);  // before the with-statement
    EXPECT_TRUE(has("Unable to find a handler for exception ReferenceError")) << ::testing::PrintToString(fast);
    EXPECT_TRUE(has("out2 kind 0 flags 0 bits 0")) << "the code went on after the throw";
}
