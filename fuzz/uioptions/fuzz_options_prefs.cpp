// Preferences from the user's records opened in the options dialog: the
// first byte picks the account (even) or the character (odd) record, the
// rest goes through the preference reader as the server's record would.
// Then the dialog opens in the game with every page, each page's controls
// are applied as they show (every box, slider and list of the General and
// Sound pages, the Graphics page's lists and its Advanced panel, each key
// of the Keys page bound and unbound), and the dialog closes. A fatal
// assertion or sanitizer report fails the run, and so does a value the
// pages wrote outside its range or a key map entry no key may hold.
#include "client/pref/prconst.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlslider.h"
#include "game/const/key.h"
#include "ui/dialog/options/dlgoptgr.h"
#include "ui/dialog/options/dlgoptions_fixture.h"
#include "testing/fuzz_gtest.h"
#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "fuzz_options_prefs: %s\n", what);
    std::abort();
}

class OptionsFuzz : public optionstest::OptionsTest {
public:
    void TestBody() override {}
    // The product's default key map under the preferences, as the client's
    // start gives it.
    void Start() {
        SetUp();
        static const PrefHost s_host{ConstKeyGetDefaultMap, nullptr, nullptr, nullptr, nullptr, nullptr};
        PrefSetHost(&s_host);
        PrefTestingReset();
        PrefLoad();
    }
    void Finish() {
        TearDown();
        PrefSetHost(nullptr);
    }

    void Run(const uint8_t* data, size_t size) {
        if (!size)
            return;
        const uint32_t location = data[0] & 1 ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
        InTurn([&] { PrefDecodeServerRecord(location, uint32_t(size - 1), data + 1); });
        Step();
        Open();
        ApplyShown(Page(UI_OPTIONS_PAGE_GENERAL));
        ApplyShown(Page(UI_OPTIONS_PAGE_SOUND));
        const FrameId graphics = Page(UI_OPTIONS_PAGE_GRAPHICS);
        ApplyLists(graphics, {UI_OPT_GR_SCALE, UI_OPT_GR_MULTISAMPLE});
        ApplyShown(FrameGetChild(graphics, UI_OPT_GR_ADVANCED));
        const FrameId keys = Page(UI_OPTIONS_PAGE_KEYS);
        for (int32_t key = 0; key < 117; key += 7) {
            Notify(FrameGetChild(keys, UI_OPT_KEYS_CAPTURE), UI_KEY_CAPTURE_NOTIFY_KEY, uintptr_t(key));
            if (FrameIsEnabled(FrameGetChild(keys, UI_OPT_KEYS_BIND)))
                Notify(FrameGetChild(keys, UI_OPT_KEYS_BIND), CTL_BTN_NOTIFY_CLICKED);
        }
        Notify(FrameGetChild(keys, UI_OPT_KEYS_REVERT), CTL_BTN_NOTIFY_CLICKED);
        Step();
        CheckStored();
        Close();
    }

private:
    // Every control of the page told its own state back, as a player
    // choosing what is shown would.
    void ApplyShown(FrameId page) {
        if (!page)
            return;
        for (FrameId child = FrameGetRelative(page, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(page, FRAME_REL_CHILD_NEXT, child)) {
            if (FrameHasClass(child, CtlSliderProc)) {
                Notify(child, CTL_SLIDER_NOTIFY_RELEASED, uintptr_t(intptr_t(CtlSliderGetValue(child))));
            } else if (FrameHasClass(child, CtlDropListProc)) {
                const uint32_t selection = CtlDropListGetSelection(child);
                if (selection < CtlDropListGetCount(child))
                    Notify(child, CTL_DROP_LIST_NOTIFY_SELECTION, selection);
            } else if (FrameHasClass(child, CtlBtnProc) && FrameTestStyles(child, CTL_BTN_STYLE_CHECK)) {
                Notify(child, CtlBtnIsChecked(child) ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED);
            }
            if (!FrameIsValid(page))
                return;
        }
    }
    void ApplyLists(FrameId page, std::initializer_list<int32_t> codes) {
        for (int32_t code : codes)
            if (const FrameId list = FrameGetChild(page, code)) {
                const uint32_t selection = CtlDropListGetSelection(list);
                if (selection < CtlDropListGetCount(list))
                    Notify(list, CTL_DROP_LIST_NOTIFY_SELECTION, selection);
            }
    }
    // What the pages wrote lies in the preferences' ranges; the key map
    // holds only what a key may do.
    static void CheckStored() {
        const PrefValueInfo* row;
        for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
            for (uint32_t pref = 0; PrefNextValue(location, &pref, &row); ++pref) {
                if (row->clampProc != PrefClampValue)
                    continue;
                const uint32_t value = PrefGetValue(pref);
                Check(value >= row->minValue && value <= row->maxValue, "a value outside its range");
            }
        const uint32_t* map = PrefGetKeyMap();
        for (uint32_t key = 0; key < PREF_KEYS; ++key)
            Check(map[key] == key || map[key] == PREF_KEY_IGNORED ||
                      (map[key] >= PREF_KEY_ACTION_FIRST && map[key] < PREF_KEY_ACTION_TERM),
                  "a key map entry no key may hold");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzRunFixture<OptionsFuzz>("fuzz_options_prefs", data, size);
}
