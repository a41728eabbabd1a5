// Skeleton sprites: the shared, read-only skeleton data of a sprite of kind 2, and the hooks the
// skeletal-animation runtime (Runtime/) reaches the engine through.
//
// A skeleton sprite comes from a SPRT record's skeleton body (the JSON and atlas texts scrambled
// with the running key of Support/RunningKeyScramble.h, then the page image as PNG) or from a
// ".json" file given to sprite_add with its ".atlas" beside it. The sprite owns its
// CSkeletonSprite: the atlas (whose page textures it frees), the JSON reader and the skeleton
// data read from the JSON. Instances pose their own skeletons from GetSkeletonData(); an
// instance's skeleton made from the sprite shares it (the sprite is held through a shared pointer),
// so a sprite replaced or deleted while an instance shows it leaves that skeleton on live data.
//
// The runtime's hooks (installed on first use):
//   - page texture: from the pending page image of a SPRT body when one is set (the page then
//     takes the record's page size), else from the page's file, decoded as PNG (the page takes
//     the image's size). A file or image that cannot be read or decoded leaves the page without
//     a texture (rendererObject -1).
//   - page disposal: frees the page's texture only while a skeleton sprite frees its own atlas;
//     atlases made for attachments share textures that must stay.
//   - files: read through the file layer. While a file pair loads, its atlas's page images are
//     read only from the area (save area or game folder) the atlas was found in; the resolver
//     keeps every name, ".." and absolute ones included, inside that area.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace skel {
class Atlas;
class SkeletonJson;
struct SkeletonData;
}  // namespace skel

class CDS_List;
class CInstance;
class CSkeletonInstance;

class CSkeletonSprite : public std::enable_shared_from_this<CSkeletonSprite> {
public:
    // From a SPRT skeleton body: JSON, atlas and image lengths, the page size, and the bytes that
    // follow the five words (jsonLength + atlasLength + imageLength of them, which the caller has
    // checked lie inside the SPRT chunk; the page size is above 0). The bytes are left as they
    // are: the texts are restored into copies of the sprite's own.
    CSkeletonSprite(const uint8_t* data, uint32_t jsonLength, uint32_t atlasLength, uint32_t imageLength,
                    int32_t pageWidth, int32_t pageHeight);
    // From a file pair: path names the ".json" file (a name of the save area or the game folder);
    // the atlas is the same name with ".atlas".
    explicit CSkeletonSprite(const char* path);
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // Reads folder + name + ".atlas", then folder + name + ".json"; logs the first region and page
    // and the default skin, or "Error: %s\n" with the reader's text. True when the data was read.
    bool LoadFiles(const std::string& name, const std::string& folder);
    // JSON reader, skeleton data and atlas all present.
    bool IsValid() const;
    // Drops the data and the reader, then the atlas with its page textures.
    void Free();

    // Drawing (SkeletonDraw.cpp). Draw is SpriteDraw's entry: the instance being drawn poses and
    // draws its own skeleton (with its bounds when asked) when it shows this sprite's, else the
    // default form draws. The others are the drawing built-ins' forms: an animation (null or empty:
    // the first) and a skin (null or empty: the default) at a frame, with the instance's own
    // skeleton when it has one of this sprite; at a time in seconds; as a copy of another
    // instance's skeleton; the collision shapes in the drawing colour.
    void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) const;
    void DrawDefault(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha, CInstance* instance) const;
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha) const;
    void DrawInstance(const CSkeletonInstance& source, const char* animation, const char* skin, int32_t frame,
                      float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
    void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                       float angle) const;

    skel::SkeletonData* GetSkeletonData() const { return m_data.get(); }
    skel::Atlas* GetAtlas() const { return m_atlas.get(); }
    skel::SkeletonJson* GetJson() const { return m_json.get(); }

    // Appended to a list (nothing for a null list or without data): the animations' names; the
    // skins' names; for each slot the index of a new map {"name": the slot, "bone": its bone,
    // "attachment": its setup attachment or "(none)"}.
    void GetAnimationList(CDS_List* list) const;
    void GetSkinList(CDS_List* list) const;
    void GetSlotData(CDS_List* list) const;

private:
    void Read(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength);

    std::unique_ptr<skel::SkeletonJson> m_json;
    std::unique_ptr<skel::SkeletonData> m_data;
    std::unique_ptr<skel::Atlas> m_atlas;
};

// Whether the last SPRT body's page image is still recorded for the page-texture hook (cleared once
// its sprite is made).
bool SkeletonSprite_HasPendingImage();
// Set for good when the first skeleton sprite is made: until then no instance can show a skeleton,
// and a collision test of two instances (the collision pass asks it of every pair) need not look
// up their sprites to find one.
extern bool g_SkeletonSpriteMade;
