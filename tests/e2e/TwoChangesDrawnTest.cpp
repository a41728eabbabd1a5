// Two changes to one drawn thing made in the same step, or inside the event that draws it, end as
// the same two changes made in successive steps (or successive frames' draw events): a sprite an
// instance shows (replaced, assigned, merged, deleted, its origin moved), a layer sprite element
// (moved, put on another layer, deleted), a surface (made anew, drawn into through a target and its
// reset, resized, freed), a camera (its position set, applied, given an instance to follow), the
// camera of a room view, which then shows through its port what the view follows; in
// an older-format game, a background an instance draws (replaced, assigned, deleted) and a
// free-standing tile (moved, given another depth, deleted, its background replaced).
// Every ordered pair of a thing's changes is a row. Each row has fresh things of its own, held by
// one probe instance that makes the changes and at the end prints what a game reads of them; its
// frame cell is compared too, pixel for pixel. The expectation of each row is its own successive
// form, so no answer is written by hand. Cameras and surfaces have no event of their own: their
// rows are made in the step only (the surface's also in the probe's draw event).
//
// Run end to end: the frame step orders the step and draw events, the draw events draw through the
// runner's views, and what the changes leave shows in the presented frame.
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileGameText.h"
#include "Harness.h"
#include "ImageFixtures.h"

namespace fs = std::filesystem;

namespace {

using namespace file_text;

// How a row's two changes are made. The probe of a "same" form makes both at step (or in the draw
// event of frame) 2; the probe of the matching "successive" form makes A there and B one later.
enum Form { kSameStep, kSuccessiveSteps, kSameDraw, kSuccessiveDraws, kForms };
constexpr const char* kFormNames[kForms] = {"in one step", "in successive steps", "in one draw event",
                                            "in successive draw events"};

// A change: its name and its code, run by the probe on the things it holds (self.spr, self.elem,
// self.surf, self.cam).
struct Change {
    const char* name;
    std::function<std::string()> code;  // made afresh at each use: its jump labels must not repeat
};

struct Area {
    const char* name;
    std::vector<Change> changes;
    bool drawForms;  // the thing has an event of its own that draws it
    // Code, made afresh at each use like the changes': the probe's create event makes its thing, its
    // draw event draws it (empty: the thing draws with its layer or not at all), and what a game
    // reads of it, each pushing one value.
    std::function<std::string()> make, draw;
    std::function<std::vector<std::string>()> readings;
};

std::string Self(const std::string& variable) { return "push.v self." + variable + "\n"; }
std::string SetSelf(const std::string& variable, const std::string& value) {
    return value + "pop.v.v self." + variable + "\n";
}
std::string Do(const std::string& function, const std::vector<std::string>& args = {}) {
    return Drop(Call(function, args));
}

std::string Minus(const std::string& a, const std::string& b) { return a + b + "sub.v.v\n"; }

// Labels are unique within the whole package.
int s_label = 0;
std::string Label() { return "L" + std::to_string(++s_label); }

// body when the value on top of the stack (code pushing it) equals n.
std::string IfEquals(const std::string& value, int n, const std::string& body) {
    const std::string label = Label();
    return value + "pushi.e " + std::to_string(n) + "\nset.i.v eq\nbf " + label + "\n" + body + label + ":\n";
}

// Multiplies a reading by whether the thing still stands (a gone thing's reading is then 0).
std::string While(const std::string& value, const std::string& stands) { return value + stands + "mul.v.v\n"; }

// A game of the current format: things on layers, cameras.
std::vector<Area> Areas() {
    const std::string spr = Self("spr");
    const auto front = [] { return Call("layer_get_id", {Str("Front")}); };
    const auto back = [] { return Call("layer_get_id", {Str("Back")}); };
    return {
        {"sprite",
         {{"replace",
           [=] {
               return Do("sprite_replace", {spr, Str("blue.png"), Int(1), Int(0), Int(0), Int(0), Int(0)});
           }},
          {"assign",
           [=] {
               return Do("sprite_assign", {spr, Global("green")});
           }},
          {"merge",
           [=] {
               return Do("sprite_merge", {spr, Global("green")});
           }},
          {"delete", [=] { return Do("sprite_delete", {spr}); }},
          {"move origin",
           [=] {
               return Do("sprite_set_offset", {spr, Int(4), Int(2)});
           }}},
         true,
         [=] {
             return SetSelf("spr", Call("sprite_add", {Str("red.png"), Int(1), Int(0), Int(0), Int(8), Int(8)})) + spr +
                    "pop.v.v self.sprite_index\n";
         },
         [=] { return IfEquals(Call("sprite_exists", {spr}), 1, Do("draw_self")); },
         [=] {
             std::vector<std::string> values;
             for (const char* f : {"sprite_exists", "sprite_get_width", "sprite_get_height", "sprite_get_number",
                                   "sprite_get_xoffset", "sprite_get_yoffset"})
                 values.push_back(Call(f, {spr}));
             // The box from the probe's own place: probes stand in cells of their own.
             for (const auto& [edge, axis] :
                  {std::pair{"bbox_left", "x"}, {"bbox_top", "y"}, {"bbox_right", "x"}, {"bbox_bottom", "y"}})
                 values.push_back(Minus(Self(edge), Self(axis)));
             return values;
         }},
        {"layer element",
         {{"move",
           [] {
               return Do("layer_sprite_x", {Self("elem"), Self("x") + Int(2) + "add.v.v\n"}) +
                      Do("layer_sprite_y", {Self("elem"), Self("y") + Int(2) + "add.v.v\n"});
           }},
          {"change depth",
           [=] {
               return Do("layer_element_move", {Self("elem"), back()});
           }},
          {"delete", [] { return Do("layer_sprite_destroy", {Self("elem")}); }}},
         true,
         [=] {
             return SetSelf("elem", Call("layer_sprite_create", {front(), Self("x"), Self("y"), Global("green")}));
         },
         [] { return std::string(); },
         [=] {
             const std::string on = Call("layer_sprite_exists", {front(), Self("elem")}) +
                                    Call("layer_sprite_exists", {back(), Self("elem")}) + "add.v.v\n";
             // Which layer holds it, and its place from the probe's while it is on one.
             return std::vector<std::string>{Call("layer_sprite_exists", {front(), Self("elem")}),
                                             Call("layer_sprite_exists", {back(), Self("elem")}),
                                             While(Minus(Call("layer_sprite_get_x", {Self("elem")}), Self("x")), on),
                                             While(Minus(Call("layer_sprite_get_y", {Self("elem")}), Self("y")), on)};
         }},
        {"surface",
         // A new surface is cleared at once: the pixels of one never drawn into are undefined.
         {{"create",
           [] {
               return SetSelf("surf", Call("surface_create", {Int(12), Int(12)})) +
                      Do("surface_set_target", {Self("surf")}) + Do("draw_clear", {Int(0x00FF00)}) +
                      Do("surface_reset_target");
           }},
          {"draw into",
           [] {
               return IfEquals(Call("surface_exists", {Self("surf")}), 1,
                               Do("surface_set_target", {Self("surf")}) + Do("draw_clear", {Int(0xFF0000)}) +
                                   Do("surface_reset_target"));
           }},
          {"resize",
           [] {
               return Do("surface_resize", {Self("surf"), Int(20), Int(6)});
           }},
          {"free", [] { return Do("surface_free", {Self("surf")}); }}},
         true,
         [] {
             return SetSelf("surf", Call("surface_create", {Int(12), Int(12)}));
         },
         [] { return std::string(); },
         // Not its pixels: a resized surface's are undefined until drawn into.
         [] {
             return std::vector<std::string>{Call("surface_exists", {Self("surf")}),
                                             Call("surface_get_width", {Self("surf")}),
                                             Call("surface_get_height", {Self("surf")})};
         }},
        {"camera",
         {{"set",
           [] {
               return Do("camera_set_view_pos", {Self("cam"), Int(40), Int(20)});
           }},
          {"apply", [] { return Do("camera_apply", {Self("cam")}); }},
          {"target",
           [] {
               return Do("camera_set_view_target", {Self("cam"), Self("id")}) +
                      Do("camera_set_view_border", {Self("cam"), Int(1000), Int(1000)});
           }}},
         false,
         [] {
             return SetSelf("cam", Call("camera_create_view", {Int(0), Int(0), Int(64), Int(48)}));
         },
         [] { return std::string(); },
         [] {
             std::vector<std::string> values;
             for (const char* f :
                  {"camera_get_view_x", "camera_get_view_y", "camera_get_view_width", "camera_get_view_height"})
                 values.push_back(Call(f, {Self("cam")}));
             // Whether it follows its probe.
             values.push_back(Call("camera_get_view_target", {Self("cam")}) + Self("id") + "set.v.v eq\nconv.b.v\n");
             return values;
         }},
    };
}

// A game of the older format: backgrounds an instance draws, free-standing tiles.
std::vector<Area> OlderAreas() {
    const std::string bg = Self("bg"), tile = Self("tile");
    return {
        {"background",
         {{"replace",
           [=] {
               return Do("background_replace", {bg, Str("blue.png"), Int(0), Int(0)});
           }},
          {"assign",
           [=] {
               return Do("background_assign", {bg, Global("green")});
           }},
          {"delete", [=] { return Do("background_delete", {bg}); }}},
         true,
         [=] {
             return SetSelf("bg", Call("background_add", {Str("red.png"), Int(0), Int(0)}));
         },
         [=] {
             return IfEquals(Call("background_exists", {bg}), 1, Do("draw_background", {bg, Self("x"), Self("y")}));
         },
         [=] {
             return std::vector<std::string>{Call("background_exists", {bg}), Call("background_get_width", {bg}),
                                             Call("background_get_height", {bg})};
         }},
        {"tile",
         {{"move",
           [=] {
               return Do("tile_set_position",
                         {tile, Self("x") + Int(2) + "add.v.v\n", Self("y") + Int(2) + "add.v.v\n"});
           }},
          {"change depth",
           [=] {
               return Do("tile_set_depth", {tile, Int(-50)});
           }},
          {"delete", [=] { return Do("tile_delete", {tile}); }},
          {"replace its background",
           [] {
               return Do("background_replace", {Self("tbg"), Str("blue.png"), Int(0), Int(0)});
           }}},
         true,
         [=] {
             // Each probe's tile shows a background of its own, so a replace reaches only its cell.
             return SetSelf("tbg", Call("background_add", {Str("green.png"), Int(0), Int(0)})) +
                    SetSelf("tile", Call("tile_add", {Self("tbg"), Int(0), Int(0), Int(16), Int(10), Self("x"),
                                                      Self("y"), Int(10)}));
         },
         [] { return std::string(); },
         [=] {
             const std::string stands = Call("tile_exists", {tile});
             return std::vector<std::string>{
                 stands, While(Minus(Call("tile_get_x", {tile}), Self("x")), stands),
                 While(Minus(Call("tile_get_y", {tile}), Self("y")), stands), Call("tile_get_depth", {tile}),
                 While(Call("background_get_width", {Call("tile_get_background", {tile})}), stands)};
         }},
    };
}

struct Row {
    int area, a, b;
};

std::vector<Row> Rows(const std::vector<Area>& areas) {
    std::vector<Row> rows;
    for (int area = 0; area < int(areas.size()); ++area)
        for (int a = 0; a < int(areas[area].changes.size()); ++a)
            for (int b = 0; b < int(areas[area].changes.size()); ++b)
                if (a != b) rows.push_back({area, a, b});
    return rows;
}

// Runs the change named by self.<which> among the area's.
std::string Dispatch(const Area& area, const char* which) {
    std::string code;
    for (int k = 0; k < int(area.changes.size()); ++k) code += IfEquals(Self(which), k, area.changes[k].code());
    return code;
}

// The changes of a probe in its step (draw false) or its draw event, at global.t.
std::string Changes(const Area& area, int areaIndex, bool draw) {
    const int same = draw ? kSameDraw : kSameStep, successive = draw ? kSuccessiveDraws : kSuccessiveSteps;
    // Each use is dispatched afresh: its jump labels must not repeat.
    const std::string both = Dispatch(area, "ka") + Dispatch(area, "kb");
    const std::string first = Dispatch(area, "ka"), second = Dispatch(area, "kb");
    const std::string inArea =
        IfEquals(Self("form"), same, IfEquals(Global("t"), 2, both)) +
        IfEquals(Self("form"), successive, IfEquals(Global("t"), 2, first) + IfEquals(Global("t"), 3, second));
    return IfEquals(Self("area"), areaIndex, inArea);
}

// What a game reads of a probe's thing, printed on one line after "R row form".
std::string Readings(const Area& area) {
    std::vector<std::string> values = {Str("R"), Self("row"), Self("form")};
    for (std::string& value : area.readings()) values.push_back(std::move(value));
    return Show(Join(values));
}

// Cells of 32 x 32, a block of four (one for each form) for each row, eight blocks to a line of the
// room: a probe stands 8 pixels inside its cell, and whatever it draws stays inside it.
constexpr int kCell = 32, kInset = 8, kBlocksPerLine = 8;
int CellX(int row, int form) { return (row % kBlocksPerLine * kForms + form) * kCell; }
int CellY(int row) { return row / kBlocksPerLine * kCell; }

// The game: a controller making one probe per row and form, the probes making their changes at
// global.t and printing what they read at step 5. An older-format game has no layers: its probes
// are made by instance_create, and the green picture is a background.
std::string Game(const std::vector<Area>& areas, const std::vector<Row>& rows, bool older) {
    s_label = 0;
    const int width = kCell * kForms * kBlocksPerLine,
              height = kCell * ((int(rows.size()) + kBlocksPerLine - 1) / kBlocksPerLine);
    // The probe: made by the controller with global.* telling it its row.
    std::string create = SetSelf("row", Global("nrow")) + SetSelf("form", Global("nform")) +
                         SetSelf("area", Global("narea")) + SetSelf("ka", Global("na")) + SetSelf("kb", Global("nb")) +
                         Int(0) + "pop.v.v self.image_speed\n";
    std::string step, draw, readings;
    for (int area = 0; area < int(areas.size()); ++area) {
        create += IfEquals(Self("area"), area, areas[area].make());
        step += Changes(areas[area], area, false);
        if (areas[area].drawForms) draw += Changes(areas[area], area, true);
        draw += IfEquals(Self("area"), area, areas[area].draw());
        readings += IfEquals(Self("area"), area, Readings(areas[area]));
    }
    step += IfEquals(Global("t"), 5, readings);

    // The controller makes one probe per row and form, steps the clock and ends the game.
    std::string make;
    for (int r = 0; r < int(rows.size()); ++r)
        for (int f = 0; f < kForms; ++f) {
            const Row& row = rows[r];
            if (!areas[row.area].drawForms && (f == kSameDraw || f == kSuccessiveDraws)) continue;
            const std::string x = Int(CellX(r, f) + kInset), y = Int(CellY(r) + kInset);
            make += SetGlobal("nrow", Int(r)) + SetGlobal("nform", Int(f)) + SetGlobal("narea", Int(row.area)) +
                    SetGlobal("na", Int(row.a)) + SetGlobal("nb", Int(row.b)) +
                    (older ? Do("instance_create", {x, y, Int(0)})
                           : Do("instance_create_layer", {x, y, Str("Probes"), Int(0)}));
        }
    const std::string green = older ? Call("background_add", {Str("green.png"), Int(0), Int(0)})
                                    : Call("sprite_add", {Str("green.png"), Int(1), Int(0), Int(0), Int(0), Int(0)});
    const std::string controller = Event("create", SetGlobal("t", Int(0)) + SetGlobal("green", green) + make) +
                                   Event("step_begin", Increment("t") + IfEquals(Global("t"), 7, Do("game_end")));
    MiniPackage package("TwoChanges");
    if (!older) package.Header("major 2");
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    return package.Header("size " + size)
               .Rooms("r0")
               .Variables({"sprite_index", "image_speed", "bbox_left", "bbox_top", "bbox_right", "bbox_bottom", "x",
                           "y", "id"})
               .Text() +
           "OBJT\n object oProbe\n" + Event("create", create) + Event("step", step) + Event("draw", draw) +
           " end\n object oRun\n" + controller + " end\nend\n" + "ROOM\n room r0 size " + size + " colour 0" +
           (older ? "\n  instance 0 0 oRun\n"
                  : " record-version 2\n  instance 0 0 oRun\n"
                    "  layer Probes instances 100\n  layer Front assets 200\n  layer Back assets 300\n") +
           " end\nend\n";
}

// A room view's camera: each probe holds the camera of the view numbered by its row, which the room
// draws through a port of its own, and sets it, applies it or makes the view follow it.
Area ViewArea() {
    const std::string cam = Self("cam");
    const auto plus = [](const std::string& v, int n) { return v + Int(n) + "add.v.v\n"; };
    return {"view's camera",
            {{"set",
              [=] {
                  return Do("camera_set_view_pos", {cam, plus(Self("x"), -30), plus(Self("y"), -20)});
              }},
             {"apply", [=] { return Do("camera_apply", {cam}); }},
             {"target",
              [=] {
                  return Do("camera_set_view_target", {cam, Self("id")}) +
                         Do("camera_set_view_border", {cam, Int(32), Int(24)});
              }}},
            false,
            [=] { return SetSelf("cam", Call("view_get_camera", {Self("row")})); },
            // What the ports show: a square at each probe.
            [=] {
                return Do("draw_set_colour", {Int(0xFFFFFF)}) +
                       Do("draw_rectangle", {Self("x"), Self("y"), plus(Self("x"), 9), plus(Self("y"), 9), Int(0)});
            },
            [=] {
                std::vector<std::string> values = {Minus(Call("camera_get_view_x", {cam}), Self("x")),
                                                   Minus(Call("camera_get_view_y", {cam}), Self("y"))};
                for (const char* f : {"camera_get_view_width", "camera_get_view_height"})
                    values.push_back(Call(f, {cam}));
                values.push_back(Call("camera_get_view_target", {cam}) + Self("id") + "set.v.v eq\nconv.b.v\n");
                values.push_back(Call("view_get_camera", {Self("row")}) + cam + "set.v.v eq\nconv.b.v\n");
                return values;
            }};
}

// The view game: one probe per row, all made in one form, each in a stretch of the room of its own
// that the view of its row shows through a port of its own, kPort wide, side by side.
constexpr int kStretch = 100, kPort = 80;
std::string ViewGame(const Area& area, const std::vector<Row>& rows, int form) {
    s_label = 0;
    std::string create = SetSelf("row", Global("nrow")) + SetSelf("form", Global("nform")) + SetSelf("area", Int(0)) +
                         SetSelf("ka", Global("na")) + SetSelf("kb", Global("nb")) + area.make();
    const std::string step = Changes(area, 0, false) + IfEquals(Global("t"), 5, Readings(area));
    std::string make, views;
    for (int r = 0; r < int(rows.size()); ++r) {
        make += SetGlobal("nrow", Int(r)) + SetGlobal("nform", Int(form)) + SetGlobal("na", Int(rows[r].a)) +
                SetGlobal("nb", Int(rows[r].b)) +
                Do("instance_create_layer", {Int(r * kStretch + 40), Int(30), Str("Probes"), Int(0)});
        views += "  view " + std::to_string(r) + " visible 1 view " + std::to_string(r * kStretch) + " 0 64 48 port " +
                 std::to_string(r * kPort) + " 0 64 48\n";
    }
    const std::string controller = Event("create", SetGlobal("t", Int(0)) + make) +
                                   Event("step_begin", Increment("t") + IfEquals(Global("t"), 7, Do("game_end")));
    const std::string width = std::to_string(int(rows.size()) * kPort);
    return MiniPackage("ViewChanges")
               .Header("major 2")
               .Header("size " + width + " 48")
               .Rooms("r0")
               .Variables({"x", "y", "id"})
               .Text() +
           "OBJT\n object oProbe\n" + Event("create", create) + Event("step", step) + Event("draw", area.draw()) +
           " end\n object oRun\n" + controller + " end\nend\nROOM\n room r0 size " +
           std::to_string(int(rows.size()) * kStretch) + " 100 colour 0 record-version 2 views on\n" + views +
           "  instance 0 0 oRun\n  layer Probes instances 100\n end\nend\n";
}

class TwoChangesDrawn : public E2ETest {
protected:
    // Runs every ordered pair of each area's changes and compares each row's "same" forms with its
    // successive forms: what the probe read, and its frame cell.
    void ExpectPairsEndAlike(const std::vector<Area>& areas, bool older) {
        // Opaque images of one colour, given as red, green, blue.
        const auto png = [this](const char* name, uint8_t r, uint8_t g, uint8_t b, int w, int h) {
            std::vector<uint8_t> rgba;
            for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 0xFF});
            const std::vector<uint8_t> bytes = image_fixtures::EncodeRgbaPng(w, h, rgba);
            std::ofstream(dir() / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        };
        png("red.png", 0xFF, 0, 0, 16, 16);
        png("blue.png", 0, 0, 0xFF, 10, 20);
        png("green.png", 0, 0xFF, 0, 20, 10);
        const std::vector<Row> rows = Rows(areas);
        const fs::path frame = dir() / "frame.pam";
        const RunResult r =
            RunWindowed(WritePackage(Game(areas, rows, older)), {}, {"CORVANE_TEST_CAPTURE=6:" + frame.string()});
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();

        // Each probe's line: "R row form readings...".
        std::map<std::pair<int, int>, std::string> read;
        for (const std::string& line : GameLines(r.outputLines)) {
            if (line.rfind("R ", 0) != 0) continue;
            int row = -1, form = -1, used = 0;
            if (std::sscanf(line.c_str(), "R %d %d %n", &row, &form, &used) < 2) continue;
            read[{row, form}] = line.substr(size_t(used));
        }
        const PamImage image = Harness_ReadPam(frame);
        ASSERT_TRUE(image.ok) << r.Describe();
        for (int i = 0; i < int(rows.size()); ++i) {
            const Row& row = rows[i];
            const Area& area = areas[row.area];
            for (const int same : {kSameStep, kSameDraw}) {
                if (!area.drawForms && same == kSameDraw) continue;
                const int successive = same + 1;
                const std::string label = std::string(area.name) + ": " + area.changes[row.a].name + " then " +
                                          area.changes[row.b].name + " " + kFormNames[same];
                const std::pair<int, int> made(i, same), baseline(i, successive);
                ASSERT_TRUE(read.count(made) && read.count(baseline)) << label << "\n" << r.Describe();
                EXPECT_EQ(read[made], read[baseline]) << label << " reads as " << kFormNames[successive];
                int differing = 0;
                for (int y = 0; y < kCell; ++y)
                    for (int x = 0; x < kCell; ++x)
                        differing += image.At(CellX(i, same) + x, CellY(i) + y) !=
                                     image.At(CellX(i, successive) + x, CellY(i) + y);
                EXPECT_EQ(differing, 0) << label << " draws as " << kFormNames[successive];
            }
        }
    }
};

TEST_F(TwoChangesDrawn, EachPairInOneStepEndsAsInSuccessiveSteps) { ExpectPairsEndAlike(Areas(), false); }

TEST_F(TwoChangesDrawn, AnOlderGamesBackgroundsAndTilesEndAsInSuccessiveSteps) {
    ExpectPairsEndAlike(OlderAreas(), true);
}

// A room has eight views, so the two forms of each row run in two games, the rows' views side by
// side in each; what the probes read and what each port shows are compared between the games.
TEST_F(TwoChangesDrawn, AViewsCameraEndsAsInSuccessiveSteps) {
    const Area area = ViewArea();
    const std::vector<Row> rows = Rows({area});
    std::map<std::pair<int, int>, std::string> read;
    std::map<int, PamImage> images;
    for (const int form : {kSameStep, kSuccessiveSteps}) {
        const fs::path frame = dir() / ("frame" + std::to_string(form) + ".pam");
        const RunResult r =
            RunWindowed(WritePackage(ViewGame(area, rows, form)), {}, {"CORVANE_TEST_CAPTURE=6:" + frame.string()});
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        for (const std::string& line : GameLines(r.outputLines)) {
            int row = -1, f = -1, used = 0;
            if (std::sscanf(line.c_str(), "R %d %d %n", &row, &f, &used) >= 2)
                read[{row, f}] = line.substr(size_t(used));
        }
        images[form] = Harness_ReadPam(frame);
        ASSERT_TRUE(images[form].ok) << r.Describe();
    }
    for (int i = 0; i < int(rows.size()); ++i) {
        const std::string label = std::string(area.changes[rows[i].a].name) + " then " + area.changes[rows[i].b].name;
        const std::pair<int, int> made(i, kSameStep), baseline(i, kSuccessiveSteps);
        ASSERT_TRUE(read.count(made) && read.count(baseline)) << label;
        EXPECT_EQ(read[made], read[baseline]) << label << " reads as in successive steps";
        int differing = 0, lit = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = i * kPort; x < i * kPort + 64; ++x) {
                differing += images[kSameStep].At(x, y) != images[kSuccessiveSteps].At(x, y);
                lit += (images[kSameStep].At(x, y) & 0xFFFFFFu) != 0;
            }
        EXPECT_EQ(differing, 0) << label << " shows as in successive steps";
        EXPECT_GT(lit, 0) << label << ": the port shows its probe";
    }
}

}  // namespace
