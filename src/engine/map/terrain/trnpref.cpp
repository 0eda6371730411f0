/*
 * Keeps both preferences in one file-local record, which the getter, the setter and the reset
 * share.
 */
#include "engine/map/terrain/trnpref.h"

#include "core/error/error.h"

namespace {

struct TrnPrefs {
    uint32_t reflections = TRN_PREF_INITIAL_REFLECTIONS;
    uint32_t texQuality = TRN_PREF_INITIAL_TEX_QUALITY;
};

TrnPrefs s_prefs;

}  // namespace

uint32_t TrnGetPref(uint32_t index) {
    switch (index) {
        case TRN_PREF_REFLECTIONS:
            return s_prefs.reflections;
        case TRN_PREF_TEX_QUALITY:
            return s_prefs.texQuality;
        default:
            ASSERT_MSG(false, "No valid case for switch variable '\"Invalid pref\"'");
            return s_prefs.texQuality;
    }
}

uint32_t TrnSetPref(uint32_t index, uint32_t value) {
    switch (index) {
        case TRN_PREF_REFLECTIONS:
            s_prefs.reflections = value;
            ASSERT(s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM);
            return value;
        case TRN_PREF_TEX_QUALITY:
            s_prefs.texQuality = value;
            ASSERT(s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM);
            return value;
        default:
            // The subtraction is unsigned: index 5 gives 3, while index 0 wraps to 0xFFFFFFFE.
            return index - 2;
    }
}

// A fresh record takes its values from the member initialisers above, so start-up and reset cannot
// differ.
void TrnResetPrefs() { s_prefs = TrnPrefs{}; }
