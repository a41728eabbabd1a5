// Rooms on top of the instance world: an empty room table, the change lists emptied, and a running
// room made current on request. Everything, the current room included, is torn down after each
// test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Room/Room.h"
#include "Files/Runner/ChangeLists.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/RunState.h"
#include "InstanceFixture.h"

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
