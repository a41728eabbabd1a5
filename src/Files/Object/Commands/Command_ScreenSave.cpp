// The screen save of the snapshot action: the window's picture as a PNG in the save area.
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Commands.h"
#include "Files/Room/Room.h"
#include "Files/Graphics/WindowState.h"
#include "Image/ImageDecode.h"
#include "Files/Graphics/Device.h"

void Command_ScreenSave(const char* fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        ErrorReport("Trying to save screen to empty image file name.", false);
        return;
    }
    // The rectangle is in room units; without a running room it is in screen pixels.
    const int32_t roomWidth = Run_CurrentRoom != nullptr ? Run_CurrentRoom->width : -1;
    const int32_t roomHeight = Run_CurrentRoom != nullptr ? Run_CurrentRoom->height : -1;
    const int32_t width = Window_GetWidth();
    const int32_t height = Window_GetHeight();
    int32_t readWidth = 0, readHeight = 0;
    const std::vector<uint8_t> pixels =
        GR_Display_ReadScreenPixels(roomWidth, roomHeight, width, height, 0, 0, width, height, &readWidth, &readHeight);
    if (pixels.empty()) return;
    // The file name goes through the save area's resolver inside the writer.
    write_png_file(fileName, pixels.data(), readWidth, readHeight);
}
