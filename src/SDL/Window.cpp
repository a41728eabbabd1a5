#include "SDL/Window.h"

#include <SDL.h>

#include "Files/Runner/RunState.h"

namespace {
bool s_eventsUp = false;
std::string s_caption;
}  // namespace

bool Window_InitEvents() {
    if (s_eventsUp) return true;
    // SIGINT and SIGTERM arrive as quit events, like a closed window.
    s_eventsUp = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    return s_eventsUp;
}

void Window_ShutdownEvents() {
    if (!s_eventsUp) return;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    SDL_Quit();
    s_eventsUp = false;
}

void Win32_ProcessMessages() {
    if (!s_eventsUp) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            Run_Running = false;
            return;  // later events stay queued
        }
    }
}

void Win32_PostQuit() {
    if (!s_eventsUp) return;
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

const std::string& Window_GetCaption() { return s_caption; }
void Window_SetCaption(const std::string& caption) { s_caption = caption; }

bool Window_ShowMessageBox(const std::string& title, const std::string& text) {
    if (SDL_getenv("DISPLAY") == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr) == 0;
}

namespace {
int s_windowWidth = 0;
int s_windowHeight = 0;
}  // namespace

bool MainWindow_Create(int width, int height) {
    s_windowWidth = width;
    s_windowHeight = height;
    return true;
}
void MainWindow_Destroy() {
    s_windowWidth = 0;
    s_windowHeight = 0;
}
int MainWindow_Width() { return s_windowWidth; }
int MainWindow_Height() { return s_windowHeight; }
