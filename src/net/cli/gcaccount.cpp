#include "net/cli/gcaccount.h"

#include "base/rtl/str.h"
#include "net/cli/gclogin.h"

#include <cstring>

namespace {

// Game context only.
char16_t s_characterName[GC_CHARACTER_NAME_CHARS];
uint8_t s_accountKey[GC_KEY_BYTES];
uint8_t s_characterKey[GC_KEY_BYTES];

}  // namespace

bool GcIsLoggedIn() { return s_characterName[0] && GcLoginIsLoggedIn(); }

const char16_t* GcGetCurrentCharacterName() { return s_characterName; }

void GcSetCurrentCharacterName(const char16_t* name) {
    StrCopy(s_characterName, name ? name : u"", GC_CHARACTER_NAME_CHARS);
}

const uint8_t* GcGetAccountKey() { return s_accountKey; }
const uint8_t* GcGetCharacterKey() { return s_characterKey; }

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
