#include "Files/Runner/WindowState.h"

ViewPort g_ViewPorts[kViewPortCount];

void Window_ClearViewPorts() {
    for (ViewPort& v : g_ViewPorts) v = ViewPort{};
}
