// The `layer` instance variable in a running room of a camera-mode game: it names only a layer the
// room was given or a script made, and writing it moves the instance to the room's layer of that
// id or leaves it on none.
#include "Files/Room/Layer.h"
#include "Files/Variable/BuiltinVariables.h"
#include "RoomFixture.h"

namespace {

class LayerVariable : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        g_GameHeader.isVersion2 = true;
        Variable_BuiltIn_Init();
        Define(0, "oThing");
    }
    void TearDown() override {
        Variable_BuiltIn_Clear();
        RoomFixture::TearDown();
    }

    static double ReadLayer(CInstance* self) {
        RValue out{};
        EXPECT_TRUE(Variable_BuiltIn_Read(Variable_BuiltIn_Find("layer"), self, kBuiltinNoArrayIndex, &out));
        return out.real;
    }
    static void WriteLayer(CInstance* self, double id) {
        RValue value = RValue_MakeReal(id);
        EXPECT_TRUE(Variable_BuiltIn_Write(Variable_BuiltIn_Find("layer"), self, kBuiltinNoArrayIndex, &value));
    }
    static bool Holds(const CLayer* layer, const CInstance* instance) {
        for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
            if (e->kind == kLayerElementInstance && static_cast<const CLayerInstanceElement*>(e)->instance == instance)
                return true;
        return false;
    }
};

TEST_F(LayerVariable, AnInstancePlacedByDepthReadsMinusOne) {
    CRoom& room = Enter();
    CInstance* placed = room.CreateInstanceAtDepth(0.0f, 0.0f, 25.0f, 0);
    ASSERT_TRUE(placed->i_onlayer);
    const CLayer* autoLayer = Layer_FindById(&room, placed->i_layerid);
    ASSERT_NE(autoLayer, nullptr);
    ASSERT_TRUE(autoLayer->autoCreated);
    EXPECT_EQ(ReadLayer(placed), -1);

    // The id of a named layer recorded without being on it reads -1 as well.
    CLayer* named = Layer_Create(&room, 100, "named");
    const int32_t autoId = placed->i_layerid;
    placed->i_layerid = named->id;
    placed->i_onlayer = false;
    EXPECT_EQ(ReadLayer(placed), -1);
    placed->i_layerid = autoId;  // back as it was, for the room's own clean-up
    placed->i_onlayer = true;
}

TEST_F(LayerVariable, WritingMovesToTheRoomsLayerOfThatIdOrToNone) {
    CRoom& room = Enter();
    CInstance* mover = room.CreateInstanceAtDepth(0.0f, 0.0f, 25.0f, 0);
    CInstance* stays = room.CreateInstanceAtDepth(0.0f, 0.0f, 25.0f, 0);  // keeps the auto layer alive
    const int32_t autoId = mover->i_layerid;
    ASSERT_EQ(stays->i_layerid, autoId);
    CLayer* named = Layer_Create(&room, 100, "named");

    WriteLayer(mover, named->id + 0.9);  // truncated toward zero
    EXPECT_TRUE(mover->i_onlayer);
    EXPECT_EQ(mover->i_layerid, named->id);
    EXPECT_TRUE(Holds(named, mover));
    EXPECT_EQ(ReadLayer(mover), named->id);

    // An id the room does not have: off every layer, the id kept, never a layer at its depth.
    const int32_t layers = room.layerCount;
    WriteLayer(mover, 999);
    EXPECT_FALSE(mover->i_onlayer);
    EXPECT_EQ(mover->i_layerid, 999);
    EXPECT_FALSE(Holds(named, mover));
    EXPECT_EQ(room.layerCount, layers);
    EXPECT_EQ(ReadLayer(mover), -1);

    // An auto-created layer is still a layer of the room: the instance joins it, and reads -1.
    WriteLayer(mover, autoId);
    EXPECT_TRUE(mover->i_onlayer);
    EXPECT_TRUE(Holds(Layer_FindById(&room, autoId), mover));
    EXPECT_EQ(ReadLayer(mover), -1);
}

}  // namespace
