/*
 * Turns a family name and style into a font file path by asking fontconfig for its closest match.
 * The match then has to pass a path check before its file is handed out. Configuration, pattern
 * and match are made and destroyed within one call, so no state is kept between lookups.
 */
#include "FontConfig/FontConfigLookup.h"

#include <fontconfig/fontconfig.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The folders system fonts are installed in; a match outside them (a user's own folder a
// configuration names) is not opened.
constexpr const char* kSystemFontFolders[] = {"/usr/share/fonts/", "/usr/local/share/fonts/"};

// Resolves links and ".." before comparing, so a link inside a font folder that leads elsewhere
// fails. real is written only on success.
bool InSystemFolder(const char* file, std::string& real) {
    char resolved[PATH_MAX];
    if (realpath(file, resolved) == nullptr) return false;
    for (const char* folder : kSystemFontFolders)
        if (std::strncmp(resolved, folder, std::strlen(folder)) == 0) {
            real = resolved;
            return true;
        }
    return false;
}

}  // namespace

bool FontConfig_FindFace(const char* family, bool bold, bool italic, std::string& path, std::string* matchedFamily) {
    if (family == nullptr || *family == '\0') return false;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The configuration's substitution rules run first, then defaults fill what is still unset;
    // FcFontMatch expects a pattern prepared by both.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    bool found = false;
    // The string belongs to match, so it has to be copied out before match is destroyed.
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
        found = InSystemFolder(reinterpret_cast<const char*>(file), path);
    FcChar8* name = nullptr;
    if (found && matchedFamily != nullptr)
        *matchedFamily = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr
                             ? reinterpret_cast<const char*>(name)
                             : "";
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}
