// A skeleton for drawing and collision tests, on the hero's 16 x 8 page (red left half, green
// right half): a 16 x 8 flag showing the whole page centred on the torso, a triangle mesh below it
// cut from the red half, and a hit box over the flag. In screen space at (x, y), unturned: the flag
// covers [x - 8, x + 8) x [y - 4, y + 4), the mesh the triangle (x - 4, y + 6), (x + 4, y + 6),
// (x, y + 10), and the hit box the flag's rectangle. "idle" lasts 1 second; "spin" turns the torso
// 90 degrees over 1 second.
#pragma once

namespace banner_skeleton {

constexpr char kAtlas[] = "page hero.png 16 8\nregion page 0 0 16 8\n";

constexpr char kJson[] = R"({
  "bones": [{"name": "root"}, {"name": "torso", "parent": "root"}],
  "slots": [
    {"name": "flag", "bone": "torso", "attachment": "flag"},
    {"name": "cloth", "bone": "torso", "attachment": "cloth"},
    {"name": "hit", "bone": "torso", "attachment": "hitbox"}
  ],
  "skins": [{"name": "default", "attachments": [
    {"slot": "flag", "name": "flag", "path": "page", "width": 16, "height": 8},
    {"slot": "cloth", "name": "cloth", "type": "mesh", "path": "page",
     "vertices": [-4, -6, 4, -6, 0, -10], "uvs": [0, 0, 0.4, 0, 0.2, 1], "triangles": [0, 1, 2]},
    {"slot": "hit", "name": "hitbox", "type": "boundingbox", "vertices": [-8, -4, 8, -4, 8, 4, -8, 4]}
  ]}],
  "animations": [
    {"name": "idle", "bones": [{"bone": "torso", "rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}]},
    {"name": "spin", "bones": [{"bone": "torso", "rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}]}
  ]
})";

}  // namespace banner_skeleton
