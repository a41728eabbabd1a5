// The font-configuration door: the one place that calls fontconfig. A face name becomes the file
// of the system's best match, and only a file inside the system font folders is given back.
#pragma once
#include <string>

// The real path of the file of the best match for the family and style; false when there is none
// or the file lies outside the system font folders. matchedFamily (when given) receives the
// match's family name: another than the one asked for when the system has no such face and
// offers a substitute.
bool FontConfig_FindFace(const char* family, bool bold, bool italic, std::string& path,
                         std::string* matchedFamily = nullptr);
