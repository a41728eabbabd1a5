// A skeleton sprite's animations, skins and slots listed into script lists.
#include "Files/Animation/Runtime/SkeletonData.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueString.h"

namespace {

// Makes one string value per call and releases it after Add, so this helper keeps no reference of
// its own.
void AddText(CDS_List* list, const std::string& text) {
    RValue value = RValue_MakeString(text.c_str());
    list->Add(&value);
    RValue_Release(&value);
}

}  // namespace

// Appends in the order of the skeleton data without clearing the list first; a null list or null
// data leaves it untouched.
void CSkeletonSprite::GetAnimationList(CDS_List* list) const {
    if (list == nullptr || m_data == nullptr) return;
    for (const auto& animation : m_data->animations) AddText(list, animation->name);
}

void CSkeletonSprite::GetSkinList(CDS_List* list) const {
    if (list == nullptr || m_data == nullptr) return;
    for (const auto& skin : m_data->skins) AddText(list, skin->name);
}

void CSkeletonSprite::GetSlotData(CDS_List* list) const {
    if (list == nullptr || m_data == nullptr) return;
    for (const auto& slot : m_data->slots) {
        // A slot with an empty attachment name reports "(none)", so its map still has an
        // attachment entry.
        const char* attachment = slot->attachmentName.empty() ? "(none)" : slot->attachmentName.c_str();
        const int32_t map = DsMap_CreateFromPairs(3, "name", 0.0, slot->name.c_str(), "bone", 0.0,
                                                  slot->bone != nullptr ? slot->bone->name.c_str() : "", "attachment",
                                                  0.0, attachment);
        // A negative map index ends the listing early; maps added before it stay in the list.
        if (map < 0) return;
        // The list receives the map's index as a real number.
        const RValue index = RValue_MakeReal(map);
        list->Add(&index);
    }
}
