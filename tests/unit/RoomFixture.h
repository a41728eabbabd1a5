// Rooms on top of the instance world: an empty room table, the change lists emptied, and a running
// room made current on request. Everything, the current room included, is torn down after each
// test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/RunState.h"
#include "InstanceFixture.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageWriter.h"

class RoomFixture : public InstanceFixture {
protected:
    void SetUp() override {
        InstanceFixture::SetUp();
        g_GameHeader = GameHeader{};
        Room_InitTable();
        Run_ClearDeferredLists();
    }
    void TearDown() override {
        Run_CurrentRoom = nullptr;
        m_running.reset();
        Room_FreeAll();
        Code_FreeEntries();
        Run_ClearDeferredLists();
        g_Package = LoadedPackage{};
        g_PackageLists = PackageLists{};
        g_GameHeader = GameHeader{};
        InstanceFixture::TearDown();
    }

    // Writes the rooms into a package kept in bytes, makes it the loaded package and hands its ROOM
    // chunk to the loader; damage may put words over the chunk body first. The chunk's offset in the
    // package goes to chunkOffset when given.
    static bool LoadRoomPackage(std::vector<uint8_t>& bytes, const std::vector<packwriter::RoomRecord>& rooms,
                                const std::function<void(packwriter::ChunkBody&)>& damage,
                                uint32_t* chunkOffset = nullptr) {
        packwriter::PackageWriter pw;
        packwriter::ChunkBody& body = packwriter::WriteRooms(pw, rooms);
        if (damage) damage(body);
        pw.AddStringChunk();
        std::string error;
        bytes = pw.Build(&error);
        EXPECT_FALSE(bytes.empty()) << error;
        g_Package.data = bytes.data();
        g_Package.size = static_cast<uint32_t>(bytes.size());
        packwriter::ChunkInfo chunk;
        EXPECT_TRUE(packwriter::PackageReader(bytes).Find("ROOM", &chunk));
        if (chunkOffset != nullptr) *chunkOffset = chunk.offset;
        return Room_Load(bytes.data() + chunk.offset, chunk.length, bytes.data());
    }

    // A new empty room, made the current one.
    CRoom& Enter() {
        Run_CurrentRoom = nullptr;
        m_running = std::make_unique<CRoom>();
        Run_CurrentRoom = m_running.get();
        return *m_running;
    }

    // Ids of a room list from first to last, checking the links and the count on the way.
    static std::vector<int32_t> Ids(const CInstanceList& list) {
        std::vector<int32_t> ids;
        const CInstance* previous = nullptr;
        for (const CInstance* i = list.first; i != nullptr; i = i->i_depthnext) {
            EXPECT_EQ(i->i_depthprev, previous);
            EXPECT_EQ(i->i_list, &list);
            previous = i;
            ids.push_back(i->i_id);
        }
        EXPECT_EQ(list.last, previous);
        EXPECT_EQ(list.count, static_cast<int32_t>(ids.size()));
        return ids;
    }
    static std::vector<int32_t> Ids(const std::vector<CInstance*>& instances) {
        std::vector<int32_t> ids;
        for (const CInstance* i : instances) ids.push_back(i->i_id);
        return ids;
    }

private:
    std::unique_ptr<CRoom> m_running;
};
