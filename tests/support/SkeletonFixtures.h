// A small skeleton in our JSON and atlas formats, with its page image: a three-bone figure on a
// 16 x 8 page (the left half red, the right half green) with a body, a head tinted red, a hit box,
// a second skin and two animations (one with an event). The unit, end-to-end and fuzz seeds share it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Support/RunningKeyScramble.h"
#include "ImageFixtures.h"

namespace skeleton_fixtures {

constexpr char kHeroAtlas[] = R"(# hero
page hero.png 16 8
region body 0 0 8 8
region head 8 0 8 8 offset 0 0 original 8 8
)";

constexpr char kHeroJson[] = R"({
  "bones": [
    {"name": "root"},
    {"name": "torso", "parent": "root", "length": 10, "y": 4},
    {"name": "head", "parent": "torso", "y": 8, "rotation": 90}
  ],
  "slots": [
    {"name": "body", "bone": "torso", "attachment": "body"},
    {"name": "head", "bone": "head", "color": [1, 0, 0, 1], "attachment": "head"},
    {"name": "hit", "bone": "torso", "attachment": "hitbox"}
  ],
  "skins": [
    {"name": "default", "attachments": [
      {"slot": "body", "name": "body", "width": 8, "height": 8},
      {"slot": "head", "name": "head"},
      {"slot": "hit", "name": "hitbox", "type": "boundingbox", "vertices": [-4, 0, 4, 0, 4, 8, -4, 8]}
    ]},
    {"name": "blue", "attachments": [
      {"slot": "head", "name": "head", "path": "body"}
    ]}
  ],
  "animations": [
    {"name": "idle", "bones": [{"bone": "torso", "rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}]},
    {"name": "wave", "bones": [{"bone": "head", "rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 30}]}],
     "events": [{"time": 0.25, "name": "step", "int": 3, "float": 0.5, "string": "left"}]}
  ]
})";

// The page: 16 x 8, red on the left half, green on the right, opaque.
inline std::vector<uint8_t> HeroPng() {
    image_fixtures::PngSpec spec;
    spec.width = 16, spec.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            spec.samples.insert(spec.samples.end(), {uint8_t(x < 8 ? 255 : 0), uint8_t(x < 8 ? 0 : 255), 0, 255});
    return image_fixtures::EncodePng(spec);
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}
inline void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    WriteFile(file, std::string(bytes.begin(), bytes.end()));
}

// hero.json, hero.atlas and hero.png in the folder.
inline void WriteHero(const std::filesystem::path& folder) {
    WriteFile(folder / "hero.json", std::string(kHeroJson));
    WriteFile(folder / "hero.atlas", std::string(kHeroAtlas));
    WriteFile(folder / "hero.png", HeroPng());
}

// The hero as the bytes after a SPRT skeleton body's five words: the JSON and atlas texts
// scrambled as the package writer leaves them, then the page image (none without a device).
struct SkeletonBody {
    std::vector<uint8_t> bytes;
    uint32_t json = 0, atlas = 0, image = 0;
};
inline SkeletonBody HeroBody(bool withImage) {
    SkeletonBody body;
    std::vector<uint8_t> json(kHeroJson, kHeroJson + sizeof kHeroJson - 1);
    std::vector<uint8_t> atlas(kHeroAtlas, kHeroAtlas + sizeof kHeroAtlas - 1);
    RunningKey_Scramble(json.data(), json.size());
    RunningKey_Scramble(atlas.data(), atlas.size());
    const std::vector<uint8_t> png = withImage ? HeroPng() : std::vector<uint8_t>();
    body.json = uint32_t(json.size()), body.atlas = uint32_t(atlas.size()), body.image = uint32_t(png.size());
    body.bytes = json;
    body.bytes.insert(body.bytes.end(), atlas.begin(), atlas.end());
    body.bytes.insert(body.bytes.end(), png.begin(), png.end());
    return body;
}

}  // namespace skeleton_fixtures
