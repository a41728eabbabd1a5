// The input layer's global state, reset to a fresh start around each test, and one step of input
// (the window's messages, then the merge the frame step does).
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "Files/Graphics/GuiView.h"
#include "Files/IO/Input.h"
#include "Files/IO/InputRecord.h"
#include "Files/IO/InputState.h"

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        IO_CloseRecordFile();
        IO_Reset();
        GUI_ResetView();  // touches reach the virtual buttons through the GUI view's inverse
        IO_OnMouseMove(0, 0);
        IO_Update();  // the run's first merge takes the visible state over; later ones merge
        IO_Update();
    }
    static void Step(const std::function<void()>& messages = nullptr) {
        if (messages) messages();
        IO_Update();
    }
};
