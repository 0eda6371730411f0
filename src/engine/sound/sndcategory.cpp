/*
 * Holds the sound categories in one table keyed by an id packed from a short name, and works out a
 * play limit for each. Loading reads one category per section of a profile file, while lookups
 * create a default category when an id is unknown. Limits move between a category's minimum and
 * maximum with the free fraction passed in, and mute or another category's solo forces them to 0.
 * The table shares two flags with all of this: whether a category file was loaded, and whether any
 * loaded category is solo.
 */
#include "engine/sound/sndcategory.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/services/profile.h"
#include "core/error/error.h"
#include "engine/sound/sndutility.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

struct CategoryState {
    // The map owns each category through a pointer, so addresses handed out survive later inserts
    // and end only when the map is cleared.
    std::unordered_map<uint32_t, std::unique_ptr<SndCategory>> byId;
    bool fileMissing = true;
    bool solo = false;
};

CategoryState s_categories;

constexpr uint32_t SND_CATEGORY_NAME_CHARS = 7;

int32_t ClampCount(int32_t value) {
    return value < 0 ? 0 : (value > SND_CATEGORY_MAX_COUNT ? SND_CATEGORY_MAX_COUNT : value);
}

// "%#08x" for an archive path, the path itself otherwise.
void LogLoadFailure(const char* format, const char16_t* path) {
    // ExtractArchiveFileId gives 0 for a path that names no archive file, which selects the plain
    // text form.
    char shown[320];
    if (uint32_t fileId = ExtractArchiveFileId(path))
        StrPrintf(shown, sizeof(shown), "%#08x", fileId);
    else
        StrPrintf(shown, sizeof(shown), "%S", path);
    LogMsg(LOG_SEVERITY_ERROR, format, shown);
}

}  // namespace

SndCategory* SndCategoryFind(uint32_t id) {
    auto it = s_categories.byId.find(id);
    return it == s_categories.byId.end() ? nullptr : it->second.get();
}

SndCategory* SndCategoryGetOrCreate(uint32_t id) {
    if (SndCategory* found = SndCategoryFind(id))
        return found;
    auto category = std::make_unique<SndCategory>();
    // Clearing raw bytes requires SndCategory to stay a plain struct without members that have
    // constructors.
    std::memset(category.get(), 0, sizeof(SndCategory));
    category->id = id;
    // These limits apply only without a category file; with one loaded, a category made here stays
    // zeroed, limit included, until its caller fills it.
    if (s_categories.fileMissing) {
        category->maxSounds = 12;
        category->playLimit = 8;
        category->minSounds = 4;
    }
    SndCategory* made = category.get();
    s_categories.byId.emplace(id, std::move(category));
    return made;
}

// Never returns null: ids not in the table share the SND_CATEGORY_DEFAULT entry, which is created
// on first need.
SndCategory* SndCategoryLookup(uint32_t id) {
    if (SndCategory* found = SndCategoryFind(id))
        return found;
    return SndCategoryGetOrCreate(SND_CATEGORY_DEFAULT);
}

void SndCategoryAddPlaying(SndCategory* category) { ++category->playing; }

// Each call must match an earlier SndCategoryAddPlaying on the same category.
void SndCategoryRemovePlaying(SndCategory* category) {
    ASSERT(category->playing > 0);
    --category->playing;
}

uint32_t SndCategory3dFlags(const SndCategory* category) {
    static constexpr uint32_t s_flags[3] = {0, 0x1400, 0x1C00};
    return category->mode3d < 3 ? s_flags[category->mode3d] : 0;
}

// A fraction of 0 gives minSounds and 1 gives maxSounds. With 4 and 12, 0.5 gives 4 + 8 * 0.5 = 8.
void SndCategoryUpdateLimit(SndCategory* category, float freeFraction) {
    if ((s_categories.solo && !category->solo) || category->mute) {
        category->playLimit = 0;
        return;
    }
    const float span = float(category->maxSounds - category->minSounds);
    const int32_t limit = MathRoundToInt(float(category->minSounds) + span * freeFraction);
    const int32_t diff = limit - category->playLimit;
    // A difference of one is ignored so that the limit doesn't flicker: from 8, a fraction of 0.6
    // rounds to 9 and leaves 8, while 0.7 rounds to 10 and is taken.
    if (diff > 1 || diff < -1)
        category->playLimit = limit;
}

void SndCategoryUpdateAllLimits(float freeFraction) {
    for (auto& entry : s_categories.byId)
        SndCategoryUpdateLimit(entry.second.get(), freeFraction);
}

void SndLoadCategories(const char16_t* path) {
    s_categories.fileMissing = false;
    // No path counts as a missing file but logs no error.
    if (!path || !path[0]) {
        s_categories.fileMissing = true;
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        LogLoadFailure("Sound: Failed to load category init file %s", path);
        s_categories.fileMissing = true;
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        if (StrLen(section) > SND_CATEGORY_NAME_CHARS) {
            LogMsg(LOG_SEVERITY_ERROR, "Sound: Category name '%S' is longer than seven characters", section);
            continue;
        }
        const int32_t volume = ProfileGetInt(profile, section, u"Volume", 0, 0);
        const int32_t effects = ProfileGetInt(profile, section, u"Effects", -10000, 0);
        const int32_t minSounds = ProfileGetInt(profile, section, u"MinSounds", 4, 0);
        const int32_t maxSounds = ProfileGetInt(profile, section, u"MaxSounds", 8, 0);
        const int32_t soundType = ProfileGetInt(profile, section, u"SoundType", 0, 0);
        const int32_t mode3d = ProfileGetInt(profile, section, u"3DMode", 0, 0);
        const int32_t solo = ProfileGetInt(profile, section, u"Solo", 0, 0);
        const int32_t mute = ProfileGetInt(profile, section, u"Mute", 0, 0);

        // The system code page holds a character in up to four bytes; the
        // id packs the first seven.
        char converted[SND_CATEGORY_NAME_CHARS * 4 + 1] = {};
        StrToUtf8(converted, section, sizeof(converted));
        char name[SND_CATEGORY_NAME_CHARS + 1] = {};
        std::memcpy(name, converted, SND_CATEGORY_NAME_CHARS);

        // A repeated name finds the existing category, so its settings are overwritten while its
        // playing count is kept.
        SndCategory* category = SndCategoryGetOrCreate(SndPackName(name));
        category->volume = volume;
        category->effects = effects;
        category->minSounds = ClampCount(minSounds);
        category->maxSounds = ClampCount(maxSounds);
        // Set first because the update below skips a change of one: with MaxSounds=1, a limit left
        // at 0 would stay 0.
        category->playLimit = category->maxSounds;
        category->soundType = soundType >= 0 && soundType < 5 ? uint32_t(soundType) : 0;
        category->mode3d = mode3d >= 0 && mode3d < 3 ? uint32_t(mode3d) : 0;
        category->solo = solo != 0;
        category->mute = mute != 0;
        std::memcpy(category->name, name, sizeof(category->name));
        // Categories read before the first solo one get their limit of 0 at the next
        // SndCategoryUpdateAllLimits.
        if (category->solo)
            s_categories.solo = true;
        SndCategoryUpdateLimit(category, 1.0f);
    }
    HandleClose(sections);
    HandleClose(profile);
}

bool SndCategoryFileMissing() { return s_categories.fileMissing; }

uint32_t SndCategoryCount() { return uint32_t(s_categories.byId.size()); }

// Returns the table to its starting state; category pointers obtained earlier are invalid
// afterwards.
void SndCategoriesDestroy() {
    s_categories.byId.clear();
    s_categories.fileMissing = true;
    s_categories.solo = false;
}
