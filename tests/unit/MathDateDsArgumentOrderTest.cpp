// Built-ins of the maths, date and data-structure families read their arguments first to last, so
// that a game's error names its first bad argument whatever compiler built the runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "OwnedValue.h"
#include "ScriptErrorCatcher.h"

namespace {

// The argument numbers of the reports, in the order they were made.
std::vector<int32_t> ReportedArguments() {
    std::vector<int32_t> numbers;
    for (const std::string& report : ScriptErrorCatcher::Reports()) {
        const size_t at = report.find(" argument ");
        numbers.push_back(at == std::string::npos ? -1 : std::stoi(report.substr(at + 10)));
    }
    return numbers;
}

class ArgumentOrder : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Free();
        InitMathFunctions();
        InitMiscFunctions();
        InitDsFunctions();
    }
    void TearDown() override { Code_Function_Free(); }
};

// Every argument undefined: a caught report does not stop the handler, so each read reports and the
// reports show the order of the reads.
TEST_F(ArgumentOrder, UndefinedArgumentsAreReportedFirstToLast) {
    struct Case {
        const char* name;
        int32_t argc;
        std::vector<int32_t> reported;
    };
    const Case cases[] = {
        {"power", 2, {1, 2}},
        {"point_distance", 4, {1, 2, 3, 4}},
        {"point_distance_3d", 6, {1, 2, 3, 4, 5, 6}},
        {"point_direction", 4, {1, 2, 3, 4}},
        {"dot_product", 4, {1, 2, 3, 4}},
        {"dot_product_3d", 6, {1, 2, 3, 4, 5, 6}},
        {"date_create_time", 3, {1, 2, 3}},
        {"date_valid_time", 3, {1, 2, 3}},
        // The date 0-0-0 is not valid, so the time after it is not read.
        {"date_valid_datetime", 6, {1, 2, 3}},
        {"date_second_span", 2, {1, 2}},
        {"ds_exists", 2, {1, 2}},
    };
    for (const Case& c : cases) {
        ScriptErrorCatcher catcher;
        std::vector<RValue> args(static_cast<size_t>(c.argc), RValue_MakeUndefined());
        OwnedValue result(0.0);
        Builtin_CallByName(c.name, result.get(), args);
        EXPECT_EQ(ReportedArguments(), c.reported) << c.name;
    }
}

}  // namespace
