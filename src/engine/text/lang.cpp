// The game languages and the language list.
#include "core/error/error.h"
#include "base/os/oslocale.h"
#include "engine/text/text.h"

#include <atomic>
#include <mutex>

namespace {

// Ties a language to the string ids of its two names; the display text itself is not held here.
struct LanguageInfo {
    uint32_t language;
    TextStringId name;
    TextStringId altName;
};

// The twelve languages with string files, in list order after the user's.
constexpr LanguageInfo LANGUAGE_INFO[LANG_LIST_COUNT] = {
    {LANG_ENGLISH, 2563, 57796},
    {LANG_KOREAN, 2564, 57797},
    {LANG_FRENCH, 2565, 57798},
    {LANG_GERMAN, 2566, 57799},
    {LANG_ITALIAN, 2567, 57800},
    {LANG_SPANISH, 2568, 57801},
    {LANG_CHINESE_TRADITIONAL, 2569, 57802},
    {LANG_CHINESE_SIMPLIFIED, 2570, 57803},
    {LANG_JAPANESE, 57795, 57804},
    {LANG_POLISH, 44179, 57805},
    {LANG_RUSSIAN, 58781, 58782},
    {LANG_FURTHER, 2572, 57806},
};

// Returns null for a value without a row, such as 11; callers turn that into English or
// TEXT_STRING_NONE.
const LanguageInfo* FindLanguage(uint32_t language) {
    for (const LanguageInfo& info : LANGUAGE_INFO)
        if (info.language == language)
            return &info;
    return nullptr;
}

// The list follows the user's language, read from the locale at first use
// (from any thread, before or after main) and again on refresh.
struct LanguageList {
    // Kept as the locale gave it, even when it has no row and the list therefore starts with
    // English.
    uint32_t userLanguage;
    uint32_t s_langEnumLUT[LANG_LIST_COUNT];
};

std::mutex s_lock;
// Null until the first build. Readers take the pointer without the lock, so a list must be
// complete before it is stored here.
std::atomic<const LanguageList*> s_list;
// Two lists let a refresh fill the one that is not published, leaving the current one unchanged
// while it is being read.
LanguageList s_lists[2];
uint32_t s_listIndex;

// The caller must hold s_lock, because the index and the lists are plain data.
const LanguageList* Build() {
    LanguageList* list = &s_lists[s_listIndex];
    s_listIndex ^= 1;
    list->userLanguage = OsGetUserLanguage();
    // The locale's language first when it is one of the twelve, else English.
    uint32_t first = FindLanguage(list->userLanguage) ? list->userLanguage : LANG_ENGLISH;
    uint32_t count = 0;
    list->s_langEnumLUT[count++] = first;
    // Since first always has a row, exactly one row is skipped and the array fills completely. For
    // Polish the order is 9, then 0 to 8, 10 and 17.
    for (const LanguageInfo& info : LANGUAGE_INFO)
        if (info.language != first)
            list->s_langEnumLUT[count++] = info.language;
    return list;
}

const LanguageList* List() {
    // Acquire pairs with the release store, so a thread that sees the pointer also sees the
    // finished list.
    const LanguageList* list = s_list.load(std::memory_order_acquire);
    if (list)
        return list;
    std::lock_guard<std::mutex> guard(s_lock);
    // Another thread may have built the list while this one waited, so the pointer is read again;
    // the mutex already gives the ordering.
    list = s_list.load(std::memory_order_relaxed);
    if (!list) {
        list = Build();
        s_list.store(list, std::memory_order_release);
    }
    return list;
}

}  // namespace

void LangRefreshUserLanguage() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_list.store(Build(), std::memory_order_release);
}

// Relies on the numeric order of the languages: 0 to 5 pass by the comparison and 7 by name,
// leaving out 6.
bool LangIsSupported(uint32_t language) { return language <= LANG_SPANISH || language == LANG_CHINESE_SIMPLIFIED; }

uint32_t LangValidate(uint32_t language) {
    if (LangIsSupported(language))
        return language;
    // The user's language needs the same test: with a German locale 6 becomes 3, but with a
    // Japanese one it becomes 0.
    uint32_t user = List()->userLanguage;
    return LangIsSupported(user) ? user : LANG_ENGLISH;
}

uint32_t LangGetCount() { return LANG_LIST_COUNT; }

uint32_t LangGetByIndex(uint32_t index) {
    // Fetched once per call, so a loop over the indices can span a refresh and mix two orders.
    const LanguageList* list = List();
    ASSERT_MSG(index < LANG_LIST_COUNT, "index < arrsize(s_langEnumLUT)");
    return list->s_langEnumLUT[index];
}

TextStringId LangGetNameStringId(uint32_t language) {
    const LanguageInfo* info = FindLanguage(language);
    return info ? info->name : TEXT_STRING_NONE;
}

TextStringId LangGetAltNameStringId(uint32_t language) {
    const LanguageInfo* info = FindLanguage(language);
    return info ? info->altName : TEXT_STRING_NONE;
}
