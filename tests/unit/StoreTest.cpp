// The in-app purchase layer in process: the product table an activation fills from a list or from
// JSON, the lookups that treat empty slots and unnamed products as missing, the records' maps, the
// BILLING lines and the store's status report.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Store/Store.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "ScriptErrorCatcher.h"

namespace {

// Runs the store through its script built-ins, called by name as a script would. The function
// table and the store are global, so each test starts with the table refilled with just the ds_
// and iap_ families and with a reset store, and both are cleared again afterwards.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Free();
        InitDsFunctions();
        InitIAPFunctions();
        Store_Reset();
    }
    void TearDown() override {
        Store_Reset();
        Code_Function_Free();
    }

    // For built-ins whose result is a number, handles included. A text result needs Builtin_Call
    // itself, followed by Text().
    static double Call(const char* name, std::vector<OwnedValue> args = {}) { return Builtin_Call(name, args).Real(); }
    static OwnedValue R(double x) { return OwnedValue(x); }
    static OwnedValue S(const char* text) { return OwnedValue(text); }
    static OwnedValue Undefined() {
        OwnedValue value;
        RValue_SetUndefined(value.get());
        return value;
    }

    // A product map with the given string keys.
    static double ProductMap(const std::vector<std::pair<const char*, OwnedValue>>& keys) {
        // The handle stays a double, as scripts hold it, so it can go straight into a list or
        // another call.
        const double map = Call("ds_map_create");
        for (const auto& [key, value] : keys) Call("ds_map_add", {R(map), S(key), value});
        return map;
    }
    static double List(const std::vector<double>& items) {
        const double list = Call("ds_list_create");
        for (double item : items) Call("ds_list_add", {R(list), R(item)});
        return list;
    }
    // The map iap_product_details writes for a product, as key -> text form.
    static std::map<std::string, std::string> Details(const OwnedValue& product) {
        // A product the built-in does not find leaves the result empty, which is how the tests
        // recognise a missing one. The scratch map is destroyed on both paths.
        const double map = Call("ds_map_create");
        std::map<std::string, std::string> keys;
        if (Builtin_Call("iap_product_details", {product, R(map)}).Real() == 1.0) {
            // The walk uses a raw pointer into the table of maps, so the lock covers all of it.
            // The scope closes before ds_map_destroy is called.
            CDsScopedLock lock;
            CDS_Map* entries = DsMap_Get(static_cast<int32_t>(map));
            for (DsMapEntry* e = entries->FindFirst(); e != nullptr; e = entries->FindNext(&e->key)) {
                // A value without a text form is written through std::to_string, which gives six
                // decimals: a real 0 reads as "0.000000".
                const char* text = RValue_GetStringText(&e->value);
                keys[RValue_GetStringText(&e->key)] = text != nullptr ? text : std::to_string(e->value.real);
            }
        }
        Call("ds_map_destroy", {R(map)});
        return keys;
    }
};

TEST_F(StoreTest, ALaterShorterListLeavesTheOldSlotsMissing) {
    ConsoleCapture runner(RunnerConsole);
    const auto product = [](const char* id) { return ProductMap({{"id", OwnedValue(id)}}); };
    // Fills slots 0 to 2. The second activation has only two products, so slot 2 would still show
    // "c" if the table were overwritten without being emptied.
    Call("iap_activate", {R(List({product("a"), product("b"), product("c")}))});
    IAP_ProcessEvents();
    Call("iap_activate", {R(List({product("x"), product("y")}))});
    EXPECT_EQ(Details(R(0))["id"], "x");
    EXPECT_EQ(Details(R(1))["id"], "y");
    EXPECT_TRUE(Details(R(2)).empty()) << "slot 2 is missing";
    // The old product is gone by name as well as by slot; -1 means that no purchase was made.
    EXPECT_EQ(Call("iap_acquire", {S("c"), S("")}), -1.0);
}

TEST_F(StoreTest, EmptySlotsAndUnnamedProductsAreMissingEverywhere) {
    ConsoleCapture runner(RunnerConsole);
    const double named = ProductMap({{"id", S("gem")}});
    const double unnamed = ProductMap({{"title", S("no id")}});
    // Slot 0 gets -1, which names no map, and slot 1 a map without an id. Only slot 2 holds a
    // usable product.
    Call("iap_activate", {R(List({-1, unnamed, named}))});
    for (double slot : {0.0, 1.0}) {
        EXPECT_TRUE(Details(R(slot)).empty()) << slot;
        EXPECT_EQ(Call("iap_acquire", {R(slot), S("")}), -1.0) << slot;
    }
    const double list = Call("ds_list_create");
    // Enumeration skips the missing slots instead of leaving gaps: "gem" sits in slot 2 of the
    // table but is entry 0 of the list.
    Call("iap_enumerate_products", {R(list)});
    EXPECT_EQ(Call("ds_list_size", {R(list)}), 1.0);
    EXPECT_EQ(Builtin_Call("ds_list_find_value", {R(list), R(0)}).Text(), "gem");
}

TEST_F(StoreTest, JsonMakesOneProductPerKeyDescribedByTheMapItsNumberNames) {
    ConsoleCapture runner(RunnerConsole);
    // A map of maps added as plain numbers, as json_encode writes them: each number names a map.
    const double described = ProductMap({{"title", S("Third")}});
    // The map's handle is spliced in as a bare number. p4 has a number that names no map and p5
    // has a text, so neither has anything to describe it.
    const std::string text = R"({"p1": {"title": "First"}, "p2": {"id": "renamed", "price": 1.5}, "p3": )" +
                             std::to_string(static_cast<int>(described)) + R"(, "p4": -1, "p5": "text"})";
    const OwnedValue result = Builtin_Call("iap_activate", {S(text.c_str())});
    EXPECT_EQ(result.Real(), 0.0) << "the result names no map (the decoded one is gone)";
    const double list = Call("ds_list_create");
    Call("iap_enumerate_products", {R(list)});
    // A set, because the order in which the products are listed is not part of what is checked.
    std::set<std::string> ids;
    for (int i = 0; i < Call("ds_list_size", {R(list)}); ++i)
        ids.insert(Builtin_Call("ds_list_find_value", {R(list), R(i)}).Text());
    // The key serves as the id unless the description has one of its own: p2 is listed as
    // "renamed". p4 and p5 still become products.
    EXPECT_EQ(ids, (std::set<std::string>{"p1", "renamed", "p3", "p4", "p5"}));
    EXPECT_EQ(Details(S("p1"))["title"], "First");
    // A numeric price is turned into text with two decimals, 1.5 into "1.50", while a text price
    // is kept as given.
    EXPECT_EQ(Details(S("renamed"))["price"], "1.50");
    EXPECT_EQ(Details(S("p3"))["title"], "Third");
    for (const char* bare : {"p4", "p5"}) EXPECT_EQ(Details(S(bare)).count("title"), 0u) << bare << " describes nothing";
    EXPECT_EQ(Call("ds_exists", {R(described), R(1)}), 1.0) << "the script's map stays";
}

TEST_F(StoreTest, ProductMapsReadPriceTypeAndTitleAsTheyAreGiven) {
    ConsoleCapture runner(RunnerConsole);
    // With both keys present "type" wins; the second product has only "itemType", which then fills
    // the type.
    const double both = ProductMap({{"id", S("a")}, {"type", S("Consumable")}, {"itemType", S("Durable")}});
    const double item = ProductMap({{"id", S("b")}, {"itemType", S("Durable")}, {"price", S("$2")}});
    Call("iap_activate", {R(List({both, item}))});
    // A property the script did not give is left out of the details, not written empty, hence the
    // counts of 0.
    const auto a = Details(S("a"));
    EXPECT_EQ(a.at("type"), "Consumable");
    EXPECT_EQ(a.count("title"), 0u);
    EXPECT_EQ(a.count("price"), 0u);
    EXPECT_EQ(a.at("verified"), std::to_string(0.0));
    const auto b = Details(S("b"));
    EXPECT_EQ(b.at("type"), "Durable");
    EXPECT_EQ(b.at("price"), "$2");
}

TEST_F(StoreTest, TheStoreReportsItselfUnavailableAndIgnoresLaterRequests) {
    ConsoleCapture runner(RunnerConsole);
    Call("iap_activate", {R(List({ProductMap({{"id", S("gem")}})}))});
    // The status stays 0 until IAP_ProcessEvents takes the report that the activation queued;
    // after that the store status is -1.
    EXPECT_EQ(Call("iap_status"), 0.0);
    // Purchases are numbered from 0. This request is deferred and the one after the report is
    // ignored, yet each gets a record, so the second returns 1.
    EXPECT_EQ(Call("iap_acquire", {S("gem"), S("p")}), 0.0);
    EXPECT_EQ(runner.console.text, "BILLING: Request deferred, store isn't available right now\n");
    IAP_ProcessEvents();
    EXPECT_EQ(Call("iap_store_status"), -1.0);

    // Cleared so that the next comparison sees only the second request's line.
    runner.console.text.clear();
    EXPECT_EQ(Call("iap_acquire", {S("gem"), S("p")}), 1.0);
    EXPECT_EQ(runner.console.text, "BILLING: Request ignored; Store is not available\n");
    EXPECT_EQ(Call("iap_is_purchased", {S("gem")}), 1.0);
    const double map = Call("ds_map_create");
    EXPECT_EQ(Call("iap_purchase_details", {R(1), R(map)}), 1.0);
    for (const char* key : {"status", "time", "response"})
        EXPECT_EQ(Call("ds_map_find_value", {R(map), S(key)}), 0.0) << key;
    EXPECT_EQ(Builtin_Call("ds_map_find_value", {R(map), S("product")}).Text(), "gem");
    // There is no purchase 9, so the call returns 0.
    EXPECT_EQ(Call("iap_purchase_details", {R(9), R(map)}), 0.0);
}

// The report and the deferred requests wait in ds_queues of the scripts' table. Those queues are
// the scripts' to reach, so the event step takes out of one only the maps the store put there.
TEST_F(StoreTest, ReportsAndDeferredRequestsWaitInDsQueues) {
    ConsoleCapture runner(RunnerConsole);
    // With the tables empty the store's queues get the first handles: 0 for the reports and 1 for
    // the deferred requests.
    DsTables_Empty();
    Call("iap_activate", {R(List({ProductMap({{"id", S("gem")}})}))});
    EXPECT_EQ(Call("ds_queue_size", {R(0)}), 1.0) << "the status report";
    Call("iap_acquire", {S("gem"), S("p")});
    EXPECT_EQ(Call("ds_queue_size", {R(1)}), 1.0) << "the deferred purchase";

    int foreign = 0;
    // Adds two entries that are not the store's: a pointer to a local int and the real 5. Taking
    // either for a map would read memory that is not one. The step must drop both and still act on
    // its own report, which the status of -1 shows.
    DsQueue_EnqueueRealsOrPointers(0, 2, 0.0, static_cast<void*>(&foreign), 5.0, static_cast<void*>(nullptr));
    IAP_ProcessEvents();
    EXPECT_EQ(Call("iap_status"), -1.0);
    EXPECT_EQ(Call("ds_queue_size", {R(0)}), 0.0);
    EXPECT_EQ(Call("ds_queue_size", {R(1)}), 1.0) << "nothing takes deferred requests out again";

    // A script that destroys the report queue gets no error from the store: the next report
    // makes a queue of its own.
    ScriptErrorCatcher errors;
    Call("ds_queue_destroy", {R(0)});
    // The step must cope with a queue handle that no longer names a queue. The status going from 0
    // to -1 once more shows that the next report found its way through a new queue.
    IAP_ProcessEvents();
    Call("iap_activate", {R(List({}))});
    EXPECT_EQ(Call("iap_status"), 0.0);
    IAP_ProcessEvents();
    EXPECT_EQ(Call("iap_status"), -1.0);
    EXPECT_TRUE(errors.Reports().empty()) << errors.Only();
}

TEST_F(StoreTest, UnknownProductsAreNamedAsTextInTheErrorLine) {
    ConsoleCapture runner(RunnerConsole);
    ScriptErrorCatcher errors;
    const struct {
        const char* name;
        OwnedValue product;
        const char* line;
    } cases[] = {
        {"iap_consume", S("nothing"), "BILLING(R): Error, product -1 does not exist\n"},
        {"iap_acquire", R(7), "BILLING(R): Error, product 7 does not exist\n"},
        {"iap_acquire", R(2.5), "BILLING(R): Error, product 2.50 does not exist\n"},
        {"iap_acquire", S("nothing"), "BILLING(R): Error, product nothing does not exist\n"},
        {"iap_acquire", Undefined(), "BILLING(R): Error, product <undefined> does not exist\n"},
    };
    for (const auto& c : cases) {
        runner.console.text.clear();
        // Character 4 is the first after "iap_": an 'a' marks iap_acquire, which fails with -1,
        // while iap_consume fails with 0.
        EXPECT_EQ(Builtin_Call(c.name, {c.product, S("")}).Real(), c.name[4] == 'a' ? -1.0 : 0.0);
        EXPECT_EQ(runner.console.text, c.line);
    }
    EXPECT_TRUE(errors.Reports().empty()) << "no argument is read as text: " << errors.Only();
    // None of these fits a 32-bit index, and NaN compares false with everything, so they must be
    // refused before any conversion to a slot number.
    for (double outside : {1e20, -1e20, std::nan("")})
        EXPECT_EQ(Builtin_Call("iap_product_details", {R(outside), R(0)}).Real(), 0.0) << outside;
}

TEST_F(StoreTest, DeprecatedNamesEndTheGame) {
    for (const char* name : {"iap_event_queue", "iap_product_status", "iap_is_downloaded", "iap_product_files",
                             "iap_files_purchased"}) {
        // A new catcher for each name, so ReportedOnce counts that call's errors alone.
        ScriptErrorCatcher errors;
        Builtin_Call(name, {R(0), R(0)});
        EXPECT_TRUE(errors.ReportedOnce("IAP routine has been deprecated")) << name;
    }
}

}  // namespace
