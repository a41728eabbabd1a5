// Digests and base64 of texts and files, and the faces of online services this platform does not
// have (cloud saves, advertising, analytics, social login, store rating, clickable overlays and
// phone tiles): each checks its arguments as scripts rely on and hands them to an empty back end.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Window.h"
#include "Files/Function/Function_Zarvo.h"
#include "Files/IO/LoadSave.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Support/Common.h"
#include "Files/Support/Digest.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Support/TextBuffer.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"
#include "Platform/Utf8.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Digests.

template <size_t TextBytes, class Context>
void DigestText(RValue* result, const std::string& bytes, void (*init)(Context*),
                void (*update)(Context*, const void*, size_t), void (*finish)(Context*),
                void (*toText)(const Context*, char*)) {
    // The four steps must run in this order, since toText reads what finish leaves in the context.
    // An empty input runs through all of them too, with a length of 0.
    Context context;
    init(&context);
    update(&context, bytes.data(), bytes.size());
    finish(&context);
    // toText is given no size, so the caller has to pick the TextBytes that belongs to its digest.
    char text[TextBytes];
    toText(&context, text);
    RValue_SetString(result, text);
}

// These two wrappers give the SHA-1 calls exactly the signatures DigestText takes as function
// pointers, because a pointer to a function with other parameter or return types would not
// convert.
void Sha1Update(SHA1Context* context, const void* bytes, size_t length) { SHA1_Input(context, bytes, length); }
void Sha1Finish(SHA1Context* context) { SHA1_Result(context); }

// TextBytes appears in no parameter of DigestText and cannot be deduced, so the template arguments
// are spelled out here and in Sha1Of.
void Md5Of(RValue* result, const std::string& bytes) {
    DigestText<kMD5TextBytes, MD5Context>(result, bytes, MD5_Init, MD5_Update, MD5_Final, MD5_ToText);
}
void Sha1Of(RValue* result, const std::string& bytes) {
    DigestText<kSHA1TextBytes, SHA1Context>(result, bytes, SHA1_Reset, Sha1Update, Sha1Finish, SHA1_ToText);
}

// Copies argument 0 up to its closing zero. A null text becomes an empty one, because building a
// std::string from a null pointer is undefined.
std::string TextArgument(const RValue* args) {
    const char* text = ZVGetString(args, 0);
    return text != nullptr ? text : "";
}

// ---------------------------------------------------------------------------------------------
// Advertising.

constexpr uint32_t kAdSlots = 5;

// Slots 0..4, tested as unsigned.
bool CheckAdSlot(const RValue* args, int32_t at) {
    // The cast folds both range tests into one: 4 passes, 5 fails, and -1 turns into 4294967295
    // and fails as well.
    if (static_cast<uint32_t>(ZVGetInt32(args, at)) < kAdSlots) return true;
    ErrorReport("Illegal advertising slot number", false);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cloud saves.

bool CheckCloudArguments(int32_t argc, const RValue* args) {
    if (argc != 2) {
        ErrorReport("Illegal argument count", false);
        return false;
    }
    if (args[0].kind != VALUE_STRING && args[1].kind != VALUE_STRING) {
        ErrorReport("Illegal argument type", false);
        return false;
    }
    return true;
}

// The id the back end's answer would carry: the shared request counter as it stands.
double CurrentRequestId() {
    // The lock is released only after the return value has been taken, as a local is destroyed
    // after the return expression is evaluated.
    CDsScopedLock lock;
    return Async_NextRequestId();
}

// ---------------------------------------------------------------------------------------------
// Phone tiles.

constexpr char kPhoneNotSupported[] = "Windows Phone functionality not supported on this platform\n";

// The script name of a tile function and the word for its one argument. Both serve only the
// message F_WinphoneTile prints for wrong arguments.
struct PhoneTile {
    const char* name;
    const char* word;
};
// The position of a row is its key: F_WinphoneTile<N> prints row N. A row put in the middle would
// shift the names of all later ones, so a new row belongs at the end, with its own instantiation
// below.
constexpr PhoneTile kPhoneTiles[] = {
    {"winphone_tile_title", "title"},
    {"winphone_tile_back_title", "title"},
    {"winphone_tile_back_content", "content"},
    {"winphone_tile_back_content_wide", "content"},
    {"winphone_tile_front_image", "filename"},
    {"winphone_tile_front_image_small", "filename"},
    {"winphone_tile_front_image_wide", "filename"},
    {"winphone_tile_back_image", "filename"},
    {"winphone_tile_back_image_wide", "filename"},
    {"winphone_tile_icon_image", "filename"},
    {"winphone_tile_small_icon_image", "filename"},
    {"winphone_tile_small_background_image", "filename"},
};
constexpr int kPhoneTileCount = static_cast<int>(sizeof kPhoneTiles / sizeof kPhoneTiles[0]);

}  // namespace

// Recodes a UTF-8 text as 16-bit units, low byte first and without a closing zero. "A" gives the
// bytes 41 00, and the euro sign U+20AC gives AC 20. A null text gives no bytes, so it digests
// like an empty one.
std::string Digest_Utf16Bytes(const char* text) {
    std::string bytes;
    if (text == nullptr) return bytes;
    const char* cursor = text;
    const char* end = text + std::strlen(text);
    while (cursor < end) {
        const char* before = cursor;
        const uint16_t unit = Utf8Next(cursor, end);
        // A decoder call that does not move the cursor would repeat forever, so the text ends here
        // and the bytes gathered so far are kept.
        if (cursor == before) break;
        // Splitting the unit by hand fixes the byte order, so the digest does not depend on that
        // of the machine.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// args[0] is the event name, so the pairs start at index 1. A last key without a value is dropped
// without failing: with argc 4 only i = 1 is read, because 3 + 1 < 4 does not hold. A pair of the
// wrong types gives false.
bool Analytics_ReadPairs(int32_t argc, const RValue* args, std::vector<std::pair<std::string, double>>& pairs) {
    std::vector<std::pair<std::string, double>> read;
    for (int32_t i = 1; i + 1 < argc; i += 2) {
        if (args[i].kind != VALUE_STRING || args[i + 1].kind != VALUE_REAL) return false;
        const char* key = RValue_GetStringText(&args[i]);
        read.emplace_back(key != nullptr ? key : "", args[i + 1].real);
    }
    // The caller's vector is replaced only once every pair has passed, so a false return leaves it
    // as it was.
    pairs = std::move(read);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Digests and base64.

BUILTIN(F_Md5StringUtf8) { Md5Of(result, TextArgument(args)); }
// This digests two bytes per unit, so even a plain ASCII text gives another digest than
// F_Md5StringUtf8 does: "A" is one byte there and two here.
BUILTIN(F_Md5StringUnicode) { Md5Of(result, Digest_Utf16Bytes(ZVGetString(args, 0))); }
BUILTIN(F_Sha1StringUtf8) { Sha1Of(result, TextArgument(args)); }
BUILTIN(F_Sha1StringUnicode) { Sha1Of(result, Digest_Utf16Bytes(ZVGetString(args, 0))); }

// A file that is nowhere, or does not open, digests to the empty text.
BUILTIN(F_Md5File) {
    char text[kMD5TextBytes];
    MD5_FileText(ZVGetString(args, 0), text);
    RValue_SetString(result, text);
}

// As in the MD5 case, the file helper gets no buffer size. The array therefore has to use the
// constant of its own digest, and the two are not interchangeable.
BUILTIN(F_Sha1File) {
    char text[kSHA1TextBytes];
    SHA1_FileText(ZVGetString(args, 0), text);
    RValue_SetString(result, text);
}

// The result is read back as a zero-terminated text, so the size from Base64_EncodedBytes has to
// include room for the closing zero. The input comes through TextArgument and so ends at its first
// zero byte.
BUILTIN(F_Base64Encode) {
    const std::string bytes = TextArgument(args);
    std::vector<char> text(Base64_EncodedBytes(bytes.size()));
    Base64_Encode(bytes.data(), bytes.size(), text.data());
    RValue_SetString(result, text.data());
}

// The decoded bytes up to the first zero byte, as a text.
BUILTIN(F_Base64Decode) {
    const std::string text = TextArgument(args);
    // The buffer starts as zeros, so output shorter than the capacity is already terminated.
    std::vector<uint8_t> bytes(Base64_DecodeCapacity(text.size()), 0);
    Base64_Decode(text.c_str(), static_cast<int32_t>(bytes.size()), bytes.data(), true);
    // Ends the text even when the decoder filled the whole buffer. This needs a capacity of at
    // least 1 for an empty text too, as back() on an empty vector is undefined.
    bytes.back() = 0;
    RValue_SetString(result, reinterpret_cast<const char*>(bytes.data()));
}

// ---------------------------------------------------------------------------------------------
// Addresses and cloud saves.

BUILTIN(F_UrlGetDomain) { RValue_SetString(result, "localhost"); }

// The sign of the status decides what the data means: below 0 it is the error text, above 0 the
// answer, and at 0 a description followed by the answer. With status 0 and the data "done", a zero
// byte and "abc", the description is "done" and the answer, found at offset 5, is "abc".
int32_t Cloud_BuildResultMap(int32_t id, int32_t status, const uint8_t* data, int32_t size) {
    // The data with two closing zeros: a status of 0 carries two texts, one after the other.
    std::string text(data != nullptr && size > 0 ? reinterpret_cast<const char*>(data) : "",
                     data != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
    // The first zero ends the first text and the second ends an empty second one. Without them,
    // data holding no zero byte would put the second pointer past the end of the text.
    text.append(2, '\0');
    // These pointers reach into text, which must therefore not change before the map has been
    // built.
    const char* first = text.c_str();
    const char* second = first + std::strlen(first) + 1;
    const char* error = status < 0 ? first : nullptr;
    const char* answer = status > 0 ? first : status == 0 ? second : nullptr;
    const char* description = status == 0 ? first : nullptr;
    // The leading 5 counts the groups of key, number and text that follow and has to change with
    // them. The id and status entries are numbers and pass a null text.
    return DsMap_CreateFromPairs(5, "id", static_cast<double>(id), nullptr, "errorString", 0.0, error,
                                 "resultString", 0.0, answer, "status", static_cast<double>(status), nullptr,
                                 "description", 0.0, description);
}

int32_t Cloud_ResultHandler(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    *outMap = Cloud_BuildResultMap(node->id, node->httpStatus, node->data, node->dataSize);
    // The map travels through outMap while the return value says which kind of asynchronous event
    // it belongs to. The node is only read here.
    return kAsyncCloud;
}

// Every early return leaves the result as the caller set it, so a script receives an id only after
// the file has been found and read.
BUILTIN(F_CloudFileSave) {
    if (!CheckCloudArguments(argc, args)) return;
    const char* name = ZVGetString(args, 0);
    const std::string path = LoadSave_ResolveExistingFile(name);
    if (path.empty()) {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    int32_t size = 0;
    uint8_t* contents = LoadSave_ReadFile(path.c_str(), &size);
    // A path that resolved can still fail to be read, so this is tested apart from the empty path
    // above.
    if (contents == nullptr) {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    // The id is taken before the back end is called, so the script gets the counter as it stood
    // before this save.
    RValue_SetReal(result, CurrentRequestId());
    (void)ZVGetString(args, 1);
    Cloud_SaveData();
    // The contents are not handed to Cloud_SaveData, so they still belong to this function and go
    // back to the memory manager that supplied them.
    MemoryManager::Free(contents);
}

// The arguments are checked for count and type but their texts are not used. The id is again read
// ahead of the back end call.
BUILTIN(F_CloudStringSave) {
    if (!CheckCloudArguments(argc, args)) return;
    RValue_SetReal(result, CurrentRequestId());
    Cloud_SaveData();
}

BUILTIN(F_CloudSynchronise) {
    RValue_SetReal(result, CurrentRequestId());
    Cloud_Synchronise();
}

// ---------------------------------------------------------------------------------------------
// Advertising.

BUILTIN(F_ZarvoEnableAds) {
    // Guards the read of args[1] below; a shorter call ends without a message.
    if (argc < 2) return;
    (void)ZVGetInt32(args, 0);
    (void)ZVGetInt32(args, 1);
    Ads_Enable();
}

BUILTIN(F_AdsEnable) {
    // The values are dropped, but each argument still goes through its conversion as a used one
    // would. There is no test of argc, so args must hold at least three values.
    for (int32_t i = 0; i < 3; ++i) (void)ZVGetInt32(args, i);
    Ads_Enable();
}

// Also registered without an argument, then with no slot to check.
BUILTIN(F_AdsDisable) {
    // argc is tested first, so args[0] is not read when there is no argument.
    if (argc >= 1 && !CheckAdSlot(args, 0)) return;
    Ads_Disable();
}

BUILTIN(F_AdsMove) {
    (void)ZVGetInt32(args, 0);
    (void)ZVGetInt32(args, 1);
    // The slot is the third argument here, after the two numbers, whereas the other slot functions
    // take it first.
    if (!CheckAdSlot(args, 2)) return;
    Platform_AdsMove();
}

BUILTIN(F_AdsGetDisplayWidth) {
    // With a bad slot the result is not written, and the script sees whatever the caller had put
    // there.
    if (CheckAdSlot(args, 0)) RValue_SetReal(result, Ads_GetDisplayWidth());
}

BUILTIN(F_AdsGetDisplayHeight) {
    if (CheckAdSlot(args, 0)) RValue_SetReal(result, Ads_GetDisplayHeight());
}

BUILTIN(F_AdsEvent) { (void)ZVGetString(args, 0); }
BUILTIN(F_AdsEventPreload) { (void)ZVGetString(args, 0); }
BUILTIN(F_AdsSetup) { (void)ZVGetString(args, 0); }
// An empty body leaves the result untouched, so the script gets the caller's preset value as its
// answer. The same goes for the empty clickable and social functions below.
BUILTIN(F_AdsInterstitialAvailable) {}
BUILTIN(F_AdsInterstitialDisplay) {}
BUILTIN(F_AdsEngagementAvailable) {}
BUILTIN(F_AdsEngagementActive) {}
BUILTIN(F_AdsEngagementLaunch) {}
BUILTIN(F_AdsSetRewardCallback) {}

// ---------------------------------------------------------------------------------------------
// Clickable overlays and the store rating: nothing to show.

BUILTIN(F_ClickableAdd) {}
BUILTIN(F_ClickableAddExt) {}
BUILTIN(F_ClickableChange) {}
BUILTIN(F_ClickableChangeExt) {}
BUILTIN(F_ClickableDelete) {}
BUILTIN(F_ClickableExists) {}
BUILTIN(F_ClickableSetStyle) {}

BUILTIN(F_ShopLeaveRating) {
    for (int32_t i = 0; i < 4; ++i) (void)ZVGetString(args, i);
    Shop_LeaveRating();
}

// ---------------------------------------------------------------------------------------------
// Analytics.

BUILTIN(F_AnalyticsEvent) { Platform_AnalyticsEvent(ZVGetString(args, 0)); }

// (event, key, value, key, value, ...): the pairs as texts, key then value, for the back end.
BUILTIN(F_AnalyticsEventExt) {
    // Without an argument there is no event name to read.
    if (argc < 1) return;
    std::vector<std::pair<std::string, double>> pairs;
    if (!Analytics_ReadPairs(argc, args, pairs)) {
        ShowError("malformed analytics parameter must be string, number pair", false);
        return;
    }
    const char* event = ZVGetString(args, 0);
    // An event without pairs goes out as a plain event. That includes a call with a lone key,
    // (event, key), whose key is dropped.
    if (pairs.empty()) {
        Platform_AnalyticsEvent(event);
        return;
    }
    std::vector<std::string> texts;
    for (const auto& [key, value] : pairs) {
        char number[64];
        // Seventeen significant digits let a double be read back exactly: 0.1 is written as
        // 0.10000000000000001 and 1 as 1. The longest finite value takes 24 characters, so the
        // buffer has room to spare.
        std::snprintf(number, sizeof number, "%.17g", value);
        texts.push_back(key);
        texts.emplace_back(number);
    }
    // The pointers are collected only after texts is complete. A growing vector moves its strings,
    // and a short string keeps its characters inside itself, so a pointer taken in the loop above
    // could be left dangling.
    std::vector<const char*> parameters;
    for (const std::string& text : texts) parameters.push_back(text.c_str());
    // The count is in pairs, not in texts: two pairs pass 2 along with four pointers.
    Platform_AnalyticsEventExt(event, parameters.data(), static_cast<int32_t>(pairs.size()));
}

// ---------------------------------------------------------------------------------------------
// Social login.

BUILTIN(F_FacebookInit) {}
BUILTIN(F_FacebookLogout) {}
BUILTIN(F_FacebookLaunchOfferwall) {}
BUILTIN(F_FacebookCheckPermission) {}
BUILTIN(F_FacebookRequestReadPermissions) {}
BUILTIN(F_FacebookRequestPublishPermissions) {}
BUILTIN(F_FacebookStatus) { RValue_SetString(result, Facebook_Status().c_str()); }
BUILTIN(F_FacebookUserId) { RValue_SetString(result, Facebook_UserId().c_str()); }
BUILTIN(F_FacebookAccessToken) { RValue_SetString(result, Facebook_AccessToken().c_str()); }

BUILTIN(F_FacebookLogin) {
    (void)ZVGetInt32(args, 0);
    (void)ZVGetInt32(args, 1);
    // Login, graph request, dialog, message and invite all end in this same call. It takes no
    // arguments, so those of the script matter only for their conversion.
    Platform_SocialCall();
}

BUILTIN(F_FacebookGraphRequest) {
    (void)ZVGetString(args, 0);
    (void)ZVGetString(args, 1);
    (void)ZVGetInt32(args, 2);
    (void)ZVGetInt32(args, 3);
    Platform_SocialCall();
}

BUILTIN(F_FacebookDialog) {
    (void)ZVGetString(args, 0);
    (void)ZVGetInt32(args, 1);
    (void)ZVGetInt32(args, 2);
    Platform_SocialCall();
}

BUILTIN(F_FacebookPostMessage) {
    for (int32_t i = 0; i < 7; ++i) (void)ZVGetString(args, i);
    Platform_SocialCall();
}

BUILTIN(F_FacebookSendInvite) {
    // Four texts at 0 to 3, then a number at 4, so args must hold five values.
    for (int32_t i = 0; i < 4; ++i) (void)ZVGetString(args, i);
    (void)ZVGetInt32(args, 4);
    Platform_SocialCall();
}

// ---------------------------------------------------------------------------------------------
// Phone tiles.

template <int N>
void F_WinphoneTile(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // An index without a row becomes a compile error instead of a read past the table.
    static_assert(N >= 0 && N < kPhoneTileCount);
    // The count is tested first, so args[0] is read only when it is there.
    if (argc == 1 && args[0].Kind() == VALUE_STRING)
        OutputConsole->Output("%s", kPhoneNotSupported);
    else
        OutputConsole->Output("incorrect arguments to %s( %s )\n", kPhoneTiles[N].name, kPhoneTiles[N].word);
}
// The template's body is in this source file, so other files can link only to the instances made
// here. There is one for each row of kPhoneTiles, 0 to 11.
template void F_WinphoneTile<0>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<1>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<2>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<3>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<4>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<5>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<6>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<7>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<8>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<9>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<10>(RValue*, CInstance*, CInstance*, int32_t, RValue*);
template void F_WinphoneTile<11>(RValue*, CInstance*, CInstance*, int32_t, RValue*);

// This and the next two print their notice without looking at the arguments at all.
BUILTIN(F_WinphoneTileNotSupported) { OutputConsole->Output("%s", kPhoneNotSupported); }
BUILTIN(F_WinphoneTileBackgroundColour) { OutputConsole->Output("%s", kPhoneNotSupported); }
BUILTIN(F_WinphoneTileWideContent) { OutputConsole->Output("%s", kPhoneNotSupported); }

BUILTIN(F_WinphoneTileCycleImages) {
    // One to nine arguments pass, and only the first is tested for being a text.
    if (argc >= 1 && argc <= 9 && args[0].Kind() == VALUE_STRING) {
        OutputConsole->Output("%s", kPhoneNotSupported);
        return;
    }
    OutputConsole->Output(
        "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    ErrorReport("Illegal argument count", false);
}
