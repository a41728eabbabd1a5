// Window state and view ports.
#pragma once
#include <cstdint>

constexpr int kViewPortCount = 32;

struct ViewPort {
    bool used = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
};
extern ViewPort g_ViewPorts[kViewPortCount];

void Window_ClearViewPorts();
