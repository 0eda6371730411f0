// Frame fonts: font descriptions per text language, UI scale step and font
// index, and the cache of the fonts made from them for the current
// language and step.
//
// A lookup never fails: a missing index, language or step falls back to a
// described one, and with nothing described every index is the built-in
// font at height 14. Handles given out are duplicates, so a cache release
// (a language or scale change) never pulls a font from under a caller.
#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_text.h"

#include <algorithm>
#include <vector>

namespace {

// A description; height 0 marks an empty slot.
struct FontData {
    uint32_t flags = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fileCount = 0;   // 0: the built-in font
    uint32_t firstName = 0;   // in the name pool
    uint32_t firstRange = 0;  // in the range table
};

using FontDataArray = std::vector<FontData>;

struct FontCacheEntry {
    HGrFont font;
    uint32_t flags;
    uint32_t height;   // pixels
};

constexpr uint32_t DEFAULT_FONT_HEIGHT = 14;

struct FontState {
    // [language][scale step][font index]
    std::vector<std::vector<FontDataArray>> registry;
    // The glyph-file names one after another, each with its terminator.
    TArray<char16_t> names;
    TArray<FrameFontRange> ranges;
    int32_t language = 0;
    int32_t scale = 0;
    TArray<FontCacheEntry> cache;
};

FontState& State() {
    static auto* s_state = new FontState;
    return *s_state;
}

const FontDataArray* DescriptionArray(int32_t language, int32_t scale) {
    const auto& registry = State().registry;
    if (registry.empty())
        return nullptr;
    if (language < 0 || uint32_t(language) >= registry.size() || registry[language].empty())
        language = 0;
    const auto& steps = registry[language];
    if (steps.empty())
        return nullptr;
    int32_t last = int32_t(steps.size()) - 1;
    return &steps[std::clamp(scale, 0, last)];
}

const char16_t* FileName(const FontData& data, uint32_t k) {
    const char16_t* name = State().names.Ptr() + data.firstName;
    for (; k; --k)
        while (*name++) {
        }
    return name;
}

HGrFont MakeFont(const FontData& data, uint32_t* height) {
    if (!data.fileCount) {
        *height = data.height;
        return GrFontCreateDefault();
    }
    GrDims cell{data.width, data.height};
    HGrFont font = GrFontCreate(0, &cell);
    for (uint32_t k = 0; k < data.fileCount; ++k) {
        const char16_t* name = FileName(data, k);
        if (!name[0])
            continue;
        const FrameFontRange& range = State().ranges[data.firstRange + k];
        // The glyph files are described with their last character; the
        // font takes the character after it.
        GrFontAddRange(font, range.first, range.last + 1, name);
    }
    *height = GrFontGetCellDims(font).y;
    return font;
}

}  // namespace

void FrameRegisterFont(uint32_t language, uint32_t scale, uint32_t fontIndex, uint32_t flags, GrDims extents,
                       uint32_t fileCount, const char16_t* const* fileNames, const FrameFontRange* ranges) {
    if (!extents.y) {
        ASSERT_MSG(false, "extents.y");
        return;
    }
    if (fileCount && !fileNames) {
        ASSERT_MSG(false, "!fileCount || filenames");
        return;
    }
    if (fileCount && !ranges) {
        ASSERT_MSG(false, "!fileCount || charRange");
        return;
    }
    FontState& state = State();
    if (state.registry.size() <= language)
        state.registry.resize(size_t(language) + 1);
    auto& steps = state.registry[language];
    if (steps.size() <= scale)
        steps.resize(size_t(scale) + 1);
    FontDataArray& array = steps[scale];
    if (array.size() <= fontIndex)
        array.resize(size_t(fontIndex) + 1);
    FontData* data = &array[fontIndex];
    if (data->fileCount != 0) {
        ASSERT_MSG(false, "data->fileCount == 0");
        return;
    }
    *data = {flags, extents.x, extents.y, fileCount, state.names.Count(), state.ranges.Count()};
    for (uint32_t k = 0; k < fileCount; ++k) {
        for (const char16_t* c = fileNames[k]; c && *c; ++c)
            state.names.Add(*c);
        state.names.Add(0);
        state.ranges.Add(ranges[k]);
    }
}

void FrameGetFont(uint32_t fontIndex, HGrFont* font, float* height, uint32_t* flags) {
    FontState& state = State();
    TArray<FontCacheEntry>& cache = state.cache;
    while (cache.Count() <= fontIndex)
        cache.Add({nullptr, 0, 0});
    if (!cache[fontIndex].font) {
        const FontDataArray* array = DescriptionArray(state.language, state.scale);
        uint32_t j = 0;
        if (!array || array->empty()) {
            if (!cache[0].font) {
                cache[0].font = GrFontCreateDefault();
                cache[0].height = DEFAULT_FONT_HEIGHT;
            }
        } else {
            j = std::min<uint32_t>(fontIndex, uint32_t(array->size()) - 1);
            while (j > 0 && (*array)[j].height == 0)
                --j;
            const FontData& data = (*array)[j];
            ASSERT_MSG(data.height != 0, "(*fontDataArray)[fontDataIndex].height != 0");
            if (!cache[j].font) {
                cache[j].flags = data.flags;
                cache[j].font = MakeFont(data, &cache[j].height);
            }
        }
        if (j != fontIndex) {
            cache[fontIndex].font = HandleDuplicate(cache[j].font);
            cache[fontIndex].height = cache[j].height;
        }
    }
    const FontCacheEntry& entry = cache[fontIndex];
    if (font)
        *font = HandleDuplicate(entry.font);
    if (height)
        *height = float(entry.height) * FrameGetPixelScale();
    if (flags)
        *flags = entry.flags;
}

float FrameGetFontScale() {
    FontState& state = State();
    if (state.scale < 0)
        return 1.0f + 0.1f * float(state.scale);
    const FontDataArray* base = DescriptionArray(0, 0);
    const FontDataArray* current = DescriptionArray(state.language, state.scale);
    if (base == current || !base)
        return 1.0f;
    ASSERT_MSG(!base->empty(), "index < m_count");
    if ((*base)[0].height == 0)
        return 1.0f;
    ASSERT_MSG(current && !current->empty(), "index < m_count");
    return float((*current)[0].height) / float((*base)[0].height);
}

void FrameFontRelease() {
    for (FontCacheEntry& entry : State().cache)
        if (entry.font)
            HandleClose(entry.font);
    State().cache.SetCount(0);
}

void FrameFontSetLanguage(int32_t language) {
    State().language = language;
    FrameFontRelease();
}

void FrameFontSetScale(int32_t scale) {
    ASSERT_MSG(scale > -10, "s_curScale > -10");
    State().scale = scale;
    FrameFontRelease();
}

void FrameFontRegistryClear() {
    FrameFontRelease();
    FontState& state = State();
    state.registry.clear();
    state.names.SetCount(0);
    state.ranges.SetCount(0);
    state.language = 0;
    state.scale = 0;
}
