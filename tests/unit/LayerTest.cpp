// Room layers in a running room of a camera-mode game: depth order and its tie-breaks, the
// auto-created layers that follow instance depths, the order of active and deactivated
// instances, destroying layers, element lookups, and the id map under them.
#include <cmath>
#include <cstdint>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Room/IntIdMap.h"
#include "Files/Room/Layer.h"
#include "Files/Runner/Console.h"
#include "RoomFixture.h"

namespace {

// The room tests build layers, instances and elements through the room and Layer_ calls, then
// compare the room's linked lists with expected id sequences. LayerIds and Members check links,
// owner pointers and stored counts while they collect ids, so a test of order is also a test of
// list integrity. Instances are made by depth, where the room picks the layer, or directly on a
// layer. The two IntIdMap tests at the end need no room and probe the map's growth and key
// comparison directly.
class Layers : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        g_GameHeader.isVersion2 = true;
        // Make and the CreateInstanceOnLayer calls pass 0 as their object, so it has to exist
        // before a test creates anything.
        Define(0, "oThing");
    }

    // Works on the current room instead of taking one, so a test calls Enter first.
    CInstance* Make(float depth) { return Run_CurrentRoom->CreateInstanceAtDepth(0.0f, 0.0f, depth, 0); }

    // Layer ids from first to last, checking the links and the count on the way.
    static std::vector<int32_t> LayerIds(const CRoom& room) {
        std::vector<int32_t> ids;
        const CLayer* previous = nullptr;
        for (const CLayer* l = room.layerFirst; l != nullptr; l = l->next) {
            // previous starts as null, so the first layer must have no predecessor. EXPECT is used
            // because ASSERT would return from this function without a value.
            EXPECT_EQ(l->prev, previous);
            previous = l;
            ids.push_back(l->id);
        }
        // An empty room passes too: a null last layer and a count of 0.
        EXPECT_EQ(room.layerLast, previous);
        EXPECT_EQ(room.layerCount, static_cast<int32_t>(ids.size()));
        return ids;
    }
    // Instance ids of a layer's instance elements, first to last.
    static std::vector<int32_t> Members(const CLayer* layer) {
        std::vector<int32_t> ids;
        int32_t count = 0;
        // The count takes in elements of all kinds, while ids holds only instances, so the result
        // may be shorter than layer->count.
        for (const CLayerElement* e = layer->first; e != nullptr; e = e->next, ++count) {
            EXPECT_EQ(e->layer, layer);
            if (e->kind == kLayerElementInstance) ids.push_back(static_cast<const CLayerInstanceElement*>(e)->instanceId);
        }
        EXPECT_EQ(layer->count, count);
        return ids;
    }
    // Returns all matches so that a test can tell one merged layer from two lying side by side at
    // the same depth.
    static std::vector<const CLayer*> AutoLayersAt(const CRoom& room, int32_t depth) {
        std::vector<const CLayer*> found;
        for (const CLayer* l = room.layerFirst; l != nullptr; l = l->next)
            if (l->depth == depth && l->autoCreated) found.push_back(l);
        return found;
    }
};

TEST_F(Layers, EqualDepthsKeepCreationOrderAndMovesLandBeforeOrAfterThem) {
    CRoom& room = Enter();
    CLayer* a = Layer_Create(&room, 100, "a");
    CLayer* b = Layer_Create(&room, 100, "b");
    CLayer* c = Layer_Create(&room, 100, "c");
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{a->id, b->id, c->id}));

    CLayer* shallow = Layer_Create(&room, 50, "shallow");
    CLayer* deep = Layer_Create(&room, 200, "deep");
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{shallow->id, a->id, b->id, c->id, deep->id}));
    // The old position decides the tie: coming from depth 50 the layer lands behind the equal
    // ones, and below, coming from 200, the other lands in front of them.
    Layer_SetDepth(&room, shallow, 100, false);
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{a->id, b->id, c->id, shallow->id, deep->id}));
    Layer_SetDepth(&room, deep, 100, false);
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{deep->id, a->id, b->id, c->id, shallow->id}));

    // Names match regardless of case, and a null name finds nothing.
    EXPECT_EQ(Layer_FindByName(&room, "SHALLOW"), shallow);
    EXPECT_EQ(Layer_FindByName(&room, nullptr), nullptr);
    EXPECT_EQ(Layer_FindById(&room, b->id), b);
    // Of the five layers now at 100 the first in the list is returned. With true the lookup finds
    // none of them, since all were made by name and not automatically.
    EXPECT_EQ(Layer_FindAtDepth(&room, 100, false), deep);
    EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), nullptr);
}

TEST_F(Layers, InstancesGetAutoLayersAtTheirDepthAndTakeTheLayerDepth) {
    CRoom& room = Enter();
    // Layer depths are whole numbers: 10.75 becomes 10, so both instances share one layer, and the
    // instance's own depth is rewritten to 10.
    CInstance* first = Make(10.75f);
    CInstance* second = Make(10.0f);
    ASSERT_TRUE(first->i_onlayer);
    const CLayer* layer = Layer_FindById(&room, first->i_layerid);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->autoCreated);
    EXPECT_EQ(layer->depth, 10);
    EXPECT_EQ(first->i_depth, 10.0f);
    EXPECT_EQ(second->i_layerid, first->i_layerid);
    // A new instance goes to the front of its layer, so the later one comes first.
    EXPECT_EQ(Members(layer), (std::vector<int32_t>{second->i_id, first->i_id}));
    EXPECT_EQ(Layer_LayerIdOfInstance(&room, first->i_id), layer->id);

    // Deleting both drops the now empty auto layer.
    room.DeleteInstance(first);
    room.DeleteInstance(second);
    EXPECT_EQ(room.layerFirst, nullptr);
}

TEST_F(Layers, DepthChangesMoveMergeOrReplaceAutoLayers) {
    CRoom& room = Enter();
    // Alone at 10, moving to 20 where an auto layer exists: they merge, one layer remains.
    CInstance* mover = Make(10.0f);
    CInstance* resident = Make(20.0f);
    // Coming from a smaller depth, the mover would land behind the resident's layer; it joins that
    // layer instead, and its own disappears.
    mover->SetDepth(20.0f);
    ASSERT_EQ(AutoLayersAt(room, 20).size(), 1u);
    EXPECT_EQ(room.layerCount, 1);
    EXPECT_EQ(mover->i_layerid, resident->i_layerid);
    // Merging puts the mover behind the resident, unlike a newly created instance, which goes to
    // the front.
    EXPECT_EQ(Members(room.layerFirst), (std::vector<int32_t>{resident->i_id, mover->i_id}));

    // Alone at 30, moving to 20: its layer moves in front of the 20s without merging.
    CInstance* climber = Make(30.0f);
    const int32_t climberLayer = climber->i_layerid;
    climber->SetDepth(20.0f);
    EXPECT_EQ(AutoLayersAt(room, 20).size(), 2u);
    EXPECT_EQ(room.layerFirst->id, climberLayer);
    EXPECT_EQ(climber->i_layerid, climberLayer);

    // Sharing its layer, it leaves for an auto layer at the new depth, never a named one.
    CLayer* named = Layer_Create(&room, 40, "named");
    // The resident still shares its layer with the mover, so that layer cannot simply be moved to
    // 40 without taking the mover along.
    resident->SetDepth(40.0f);
    EXPECT_NE(resident->i_layerid, named->id);
    const CLayer* now = Layer_FindById(&room, resident->i_layerid);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->autoCreated);
    EXPECT_EQ(now->depth, 40);
    EXPECT_EQ(Members(Layer_FindById(&room, mover->i_layerid)), (std::vector<int32_t>{mover->i_id}));
}

// A script may give an instance any float as its depth: past the int range, or NaN, the layer depth
// is the smallest int, as the hardware conversion gives it.
TEST_F(Layers, DepthsPastTheIntRangeTakeTheSmallestLayerDepth) {
    CRoom& room = Enter();
    CInstance* far = Make(1e20f);
    const CLayer* layer = Layer_FindById(&room, far->i_layerid);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, INT32_MIN);
    // The smallest int is a power of two and converts to float exactly, so the comparison can be
    // for equality.
    EXPECT_EQ(far->i_depth, static_cast<float>(INT32_MIN));

    // Starting from an ordinary depth tests the conversion in SetDepth, apart from the one at
    // creation above.
    CInstance* near = Make(5.0f);
    near->SetDepth(std::nanf(""));
    layer = Layer_FindById(&room, near->i_layerid);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, INT32_MIN);
}

TEST_F(Layers, AMergedActiveInstanceStaysInFrontOfDeactivatedOnes) {
    CRoom& room = Enter();
    CInstance* sleeper = Make(20.0f);
    sleeper->SetDeactivated(true);
    CInstance* resident = Make(20.0f);
    CInstance* mover = Make(10.0f);
    mover->SetDepth(20.0f);
    ASSERT_EQ(room.layerCount, 1);
    // Merging at the very end would give resident, sleeper, mover; the mover has to go in ahead of
    // the first deactivated instance.
    EXPECT_EQ(Members(room.layerFirst), (std::vector<int32_t>{resident->i_id, mover->i_id, sleeper->i_id}));
}

TEST_F(Layers, DeactivatedInstancesLieBehindActiveOnes) {
    CRoom& room = Enter();
    CLayer* layer = Layer_Create(&room, 5, "l");
    CInstance* a = room.CreateInstanceOnLayer(0, 0, layer, 0);
    CInstance* b = room.CreateInstanceOnLayer(0, 0, layer, 0);
    CInstance* c = room.CreateInstanceOnLayer(0, 0, layer, 0);
    EXPECT_EQ(a->i_depth, 5.0f);
    EXPECT_EQ(Members(layer), (std::vector<int32_t>{c->i_id, b->i_id, a->i_id}));
    c->SetDeactivated(true);
    EXPECT_EQ(Members(layer), (std::vector<int32_t>{b->i_id, a->i_id, c->i_id}));
    // Reactivating puts c in front of the other active instances, which here is also where it was
    // before.
    c->SetDeactivated(false);
    EXPECT_EQ(Members(layer), (std::vector<int32_t>{c->i_id, b->i_id, a->i_id}));
    // Elements of other kinds attached later go to the front.
    CLayerElement* sprite = Layer_AllocElement(kLayerElementSprite);
    // With b asleep the instances run c, a, b, so the sprite must come before c and b must stay
    // last.
    b->SetDeactivated(true);
    const int32_t spriteId = Layer_AttachElement(&room, layer, sprite, true);
    EXPECT_EQ(layer->first->id, spriteId);
    EXPECT_EQ(layer->last->kind, kLayerElementInstance);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->last)->instance, b);
}

TEST_F(Layers, DestroyingALayerDestroysItsActiveInstanceOnly) {
    CRoom& room = Enter();
    CLayer* layer = Layer_Create(&room, 5, "l");
    CInstance* active = room.CreateInstanceOnLayer(0, 0, layer, 0);
    CInstance* asleep = room.CreateInstanceOnLayer(0, 0, layer, 0);
    asleep->SetDeactivated(true);
    Layer_Destroy(&room, layer->id);
    EXPECT_EQ(Layer_FindById(&room, layer->id), nullptr);
    EXPECT_EQ(room.layerCount, 0);
    EXPECT_TRUE(active->i_destroyed);
    EXPECT_TRUE(active->i_marked);
    // The sleeping instance survives but loses every tie to the layer: its flag, its layer id and
    // its entry in the lookup by instance id.
    EXPECT_FALSE(asleep->i_marked);
    EXPECT_FALSE(asleep->i_onlayer);
    EXPECT_EQ(asleep->i_layerid, -1);
    EXPECT_EQ(Layer_LayerIdOfInstance(&room, asleep->i_id), -1);
}

TEST_F(Layers, ASecondBindIsRefusedWithItsMessage) {
    CRoom& room = Enter();
    CLayer* layer = Layer_Create(&room, 5, "l");
    CInstance* instance = room.CreateInstanceOnLayer(0, 0, layer, 0);
    CLayer* other = Layer_Create(&room, 6, "m");
    ConsoleCapture capture(OutputConsole);
    // The element stays on the first layer, so the refusal below cannot rest on this flag alone.
    instance->i_onlayer = false;  // as though it had left without its element
    Layer_AttachInstanceToLayer(&room, other, instance);
    EXPECT_EQ(capture.console.text,
              "Attempting to add instance " + std::to_string(instance->i_id) + " multiple times to a layer");
    EXPECT_EQ(other->count, 0);
    EXPECT_EQ(Members(layer), (std::vector<int32_t>{instance->i_id}));
    // Makes the instance agree again with the element that layer still holds before the room is
    // cleaned up.
    instance->i_onlayer = true;
}

TEST_F(Layers, ElementLookupsForgetRemovedElementsEvenWhenCached) {
    CRoom& room = Enter();
    CLayer* layer = Layer_Create(&room, 0, "l");
    const int32_t first = Layer_AttachElement(&room, layer, Layer_AllocElement(kLayerElementSprite), false);
    const int32_t second = Layer_AttachElement(&room, layer, Layer_AllocElement(kLayerElementTile), false);
    EXPECT_EQ(second, first + 1);
    CLayer* found = nullptr;
    // A successful lookup also stores the element in lastFoundElement, so the deletion below hits
    // the cached one; a stale cache would still return it.
    ASSERT_NE(Layer_FindElement(&room, first, &found), nullptr);
    EXPECT_EQ(found, layer);
    EXPECT_EQ(room.lastFoundElement->id, first);
    Layer_DeleteElement(&room, first, false, false);
    EXPECT_EQ(Layer_FindElement(&room, first, nullptr), nullptr);
    EXPECT_EQ(Layer_FindElementOnLayer(layer, first), nullptr);
    EXPECT_NE(Layer_FindElementOnLayer(layer, second), nullptr);
    EXPECT_EQ(Layer_AttachElement(&room, nullptr, Layer_AllocElement(kLayerElementTile), false), -1);
}

TEST(IntIdMapTest, GrowsPastFourFifthsAndKeepsEveryKey) {
    IntIdMap map;
    // Sized in advance, so the addresses handed to the map stay valid.
    std::vector<int> values(200);
    // The keys are multiples of 128 and so agree in their low seven bits.
    for (int32_t k = 0; k < 103; ++k) ASSERT_TRUE(map.Insert(k * 128, &values[k]));
    // Four fifths of 128 is 102 in whole numbers. The 103rd insert finds 102 entries and leaves
    // the size alone; the 104th finds 103 and doubles it.
    EXPECT_EQ(map.Capacity(), 128);  // 103 entries: not yet more than 102 when inserted
    ASSERT_TRUE(map.Insert(103 * 128, &values[103]));
    EXPECT_EQ(map.Capacity(), 256);
    for (int32_t k = 0; k < 104; ++k) EXPECT_EQ(map.Find(k * 128), &values[k]) << k;
    for (int32_t k = 0; k < 104; k += 2) map.Remove(k * 128);
    // Taking out every second key must not cut off the search for the ones left, 52 of 104.
    for (int32_t k = 0; k < 104; ++k) EXPECT_EQ(map.Find(k * 128), k % 2 ? &values[k] : nullptr) << k;
    EXPECT_EQ(map.Count(), 52);
}

TEST(IntIdMapTest, ComparesKeysNotOnlyHashes) {
    IntIdMap map;
    int a = 0, b = 0, c = 0, d = 0;
    // -2 and 0x7FFFFFFE differ only in the top bit, so a hash that drops it gives both the same
    // value and only the full key tells them apart.
    const struct {
        int32_t key;
        int* value;
    } kCases[] = {{-2, &a}, {0x7FFFFFFE, &b}, {0x7FFFFFFF, &c}, {0, &d}};
    for (const auto& k : kCases) ASSERT_TRUE(map.Insert(k.key, k.value)) << k.key;
    for (const auto& k : kCases) EXPECT_EQ(map.Find(k.key), k.value) << k.key;
    // -1 is refused as a key, and is not mistaken for 0x7FFFFFFF, which is present and shares its
    // lower 31 bits.
    EXPECT_FALSE(map.Insert(-1, &a));
    EXPECT_EQ(map.Find(-1), nullptr);
    map.Remove(-2);
    EXPECT_EQ(map.Find(-2), nullptr);
    EXPECT_EQ(map.Find(0x7FFFFFFE), &b);
    // Inserting a present key replaces its value.
    ASSERT_TRUE(map.Insert(0, &a));
    EXPECT_EQ(map.Find(0), &a);
    // Four inserts less one removal leave three; replacing the value of key 0 adds nothing.
    EXPECT_EQ(map.Count(), 3);
}

}  // namespace
