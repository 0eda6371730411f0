/*
 * Holds the account state in file-level variables that the login code and other callers fill
 * through setters and read through getters. Several getters hand out pointers into that storage,
 * so callers see later changes and must not keep them for long. Two levels of clearing exist:
 * GcAccountClearSession drops what belongs to one log-in, and GcAccountReset builds on it to empty
 * the rest.
 */
#include "net/cli/gcaccount.h"

#include "base/rtl/str/str.h"
#include "net/cli/gclogin.h"

#include <cstring>
#include <vector>

namespace {

// Game context only.
char16_t s_characterName[GC_CHARACTER_NAME_CHARS];
uint8_t s_accountKey[GC_KEY_BYTES];
uint8_t s_characterKey[GC_KEY_BYTES];
std::vector<GcCharacterInfo> s_characters;
int32_t s_accountDataStatus = -1;
std::vector<uint8_t> s_accountData;
uint32_t s_emailStatus = 0;
uint32_t s_homeRegion = 0;
uint32_t s_currentRegion = 0;
uint32_t s_accountType = 0;
float s_serverLoad = 0;

}  // namespace

// The name is tested first, so without one the login connection is not asked.
bool GcIsLoggedIn() { return s_characterName[0] && GcLoginIsLoggedIn(); }

const char16_t* GcGetCurrentCharacterName() { return s_characterName; }

void GcSetCurrentCharacterName(const char16_t* name) {
    StrCopy(s_characterName, name ? name : u"", GC_CHARACTER_NAME_CHARS);
}

const uint8_t* GcGetAccountKey() { return s_accountKey; }
const uint8_t* GcGetCharacterKey() { return s_characterKey; }

// The array parameter is really a pointer, so its size is not checked: the caller must supply 16
// readable bytes, or null to zero the key.
void GcSetAccountKey(const uint8_t key[GC_KEY_BYTES]) {
    if (key)
        std::memcpy(s_accountKey, key, GC_KEY_BYTES);
    else
        std::memset(s_accountKey, 0, GC_KEY_BYTES);
}

void GcSetCharacterKey(const uint8_t key[GC_KEY_BYTES]) {
    if (key)
        std::memcpy(s_characterKey, key, GC_KEY_BYTES);
    else
        std::memset(s_characterKey, 0, GC_KEY_BYTES);
}

// With add set the find never returns null, so the result can be written through directly.
void GcCharacterListSet(const GcCharacterInfo& info) { *GcCharacterListFind(info.name, true) = info; }

GcCharacterInfo* GcCharacterListFind(const char16_t* name, bool add) {
    for (GcCharacterInfo& c : s_characters)
        if (!StrCmpI(c.name, name))
            return &c;
    if (!add)
        return nullptr;
    GcCharacterInfo info{};
    StrCopy(info.name, name, GC_CHARACTER_NAME_CHARS);
    // Growing the vector may move all entries, so pointers from earlier finds must not be used
    // after an add.
    s_characters.push_back(info);
    return &s_characters.back();
}

void GcCharacterListClear() { s_characters.clear(); }

bool GcGetCharacterByIndex(uint32_t index, GcCharacterInfo* out) {
    *out = {};
    if (index >= s_characters.size())
        return false;
    *out = s_characters[index];
    return true;
}

// The output is cleared before the search, so name must not point into it.
bool GcGetCharacter(const char16_t* name, GcCharacterInfo* out) {
    *out = {};
    const GcCharacterInfo* info = GcCharacterListFind(name ? name : s_characterName, false);
    if (!info)
        return false;
    *out = *info;
    return true;
}

uint32_t GcGetCharacterCount() { return uint32_t(s_characters.size()); }

int32_t GcGetAccountDataStatus() { return s_accountDataStatus; }
void GcSetAccountDataStatus(int32_t status) { s_accountDataStatus = status; }

uint32_t GcGetAccountDataBytes(const uint8_t** data) {
    *data = s_accountData.data();
    return uint32_t(s_accountData.size());
}

// The source must not lie inside the kept blob, and pointers handed out earlier end here.
void GcKeepAccountData(uint32_t bytes, const uint8_t* data) { s_accountData.assign(data, data + bytes); }

uint32_t GcGetEmailStatus() { return s_emailStatus; }
void GcSetEmailStatus(uint32_t status) { s_emailStatus = status; }
uint32_t GcGetHomeRegion() { return s_homeRegion; }
uint32_t GcGetCurrentRegion() { return s_currentRegion; }
void GcSetHomeRegion(uint32_t region) { s_homeRegion = region; }

// The marker, 4294967293 as unsigned, is no real region; storing it would lose the known one.
void GcSetCurrentRegion(uint32_t region) {
    if (region != GC_REGION_CURRENT)
        s_currentRegion = region;
}

// The account key, character list and blob bytes stay; only GcAccountReset drops them.
void GcAccountClearSession() {
    GcSetCurrentCharacterName(nullptr);
    GcSetCharacterKey(nullptr);
    GcAccountDataClear();
    s_accountDataStatus = -1;
}

void GcAccountReset() {
    GcAccountClearSession();
    GcSetAccountKey(nullptr);
    s_characters.clear();
    s_accountData.clear();
    s_emailStatus = 0;
    s_homeRegion = 0;
    s_currentRegion = 0;
    s_accountType = 0;
    s_serverLoad = 0;
    GcAccessWordsClear();
}

int32_t GcCheckLogin() {
    uint32_t connId;
    return GcLoginGetStatus(&connId);
}

void GcSetServerLoad(float fraction) { s_serverLoad = fraction; }
float GcGetServerLoad() { return s_serverLoad; }

uint32_t GcGetAccountType() { return s_accountType; }
void GcSetAccountType(uint32_t type) { s_accountType = type; }
