// Rooms: the room definitions, the room table and room order, and the running room built from a
// definition when it is entered (its live and deactivated instances and its running tiles).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Variable/Instance.h"

class CCode;

constexpr int kRoomBackgrounds = 8;
constexpr int kRoomViews = 8;

struct CRoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool htiled = true;
    bool vtiled = true;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct CRoomView {
    bool visible = false;
    float xview = 0.0f;
    float yview = 0.0f;
    float wview = 640.0f;
    float hview = 480.0f;
    int32_t xport = 0;
    int32_t yport = 0;
    int32_t wport = 640;
    int32_t hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32;
    int32_t vborder = 32;
    int32_t hspeed = -1;
    int32_t vspeed = -1;
    int32_t object = -1;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// A running legacy tile.
struct CTile {
    float x = 0.0f;
    float y = 0.0f;
    int32_t background = -1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    bool visible = true;
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Definition.
    int32_t lastTile = -1;
    std::string caption;
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    CRoomBackground backgrounds[kRoomBackgrounds];
    bool viewsEnabled = false;
    bool clearWindow = false;
    bool clearDisplay = false;
    CRoomView views[kRoomViews];
    std::string creationCodeText;
    CCode* creationCode = nullptr;
    bool physicsEnabled = false;
    int32_t gravityX = 0;
    int32_t gravityY = 0;
    float pixelsToMetres = 0.0f;
    std::string name;

    // Running state.
    CInstanceList active;
    CInstanceList deactivated;
    std::vector<int32_t> createdIds;
    std::vector<CTile> tiles;
};

// The running room (null before the first room is entered and after the game ends) and its index.
extern CRoom* Run_CurrentRoom;
extern int32_t Run_CurrentRoomIndex;

void Room_InitTable();
bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Stores the room order read from the header.
bool Room_LoadOrder(const std::vector<int32_t>& order);
int32_t Room_OrderCount();
int32_t Room_Count();
void Room_FreeAll();
void MotionGrid_FreeAll();
