// Form files: any bytes become a profile, the profile's forms load, and
// windows whose children carry the file's key names apply them, one inside
// another, and go through the layout pass. Nothing may assert, the frame
// system's structures must stay sound, and nothing may be left when the
// frame system shuts down.
#include "core/error/error.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/strfile_testing.h"
#include "base/services/profile.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_record.h"
#include "testing/fuzz_input.h"

#include "frame_fuzz_session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr char16_t FILE_NAME[] = u"forms.ini";
constexpr uint32_t MAX_FORMS = 8;
constexpr uint32_t MAX_CHILDREN = 16;

[[noreturn]] void Fail(const char* what, uint32_t a) { FuzzFail("fuzz_form", what, a, 0); }

int32_t Quiet(const FrameMsgHdr*, void*, void*) { return 0; }


struct Form {
    std::u16string name;
    std::vector<std::u16string> keys;
};

// The sections and keys as the profile itself reads them.
std::vector<Form> ReadForms() {
    std::vector<Form> forms;
    HProfile profile = ProfileCreate();
    if (ProfileAddFile(profile, FILE_NAME)) {
        HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
        while (const char16_t* name = ProfileSectionEnumNext(sections)) {
            if (forms.size() == MAX_FORMS)
                break;
            Form form{name, {}};
            HProfKeyEnum keys = ProfileKeyEnumCreate(profile, name);
            while (const char16_t* key = ProfileKeyEnumNext(keys))
                if (form.keys.size() < MAX_CHILDREN)
                    form.keys.push_back(key);
            HandleClose(keys);
            forms.push_back(std::move(form));
        }
        HandleClose(sections);
    }
    HandleClose(profile);
    return forms;
}

void OnStart() {
    FrameInitialize(FrameFuzzDevice());
    FrameLoadFormFile(FILE_NAME);
    std::vector<Form> forms = ReadForms();
    // Each form's window sits inside the one before, so forms place frames
    // in parents that forms sized.
    FrameId parent = 0;
    uint32_t n = 0;
    for (const Form& form : forms) {
        FrameId window = FrameCreate(parent, 0, int32_t(n), Quiet, 0, form.name.c_str());
        if (n == 0)
            FrameSetRect(window, {10, 10}, {800, 600});
        int32_t code = 0;
        for (const std::u16string& key : form.keys)
            FrameCreate(window, 0, ++code, Quiet, 0, key.c_str());
        FrameApplyForm(window, form.name.c_str());
        // The window itself may be a control of the form it sits in.
        if (parent)
            FrameApplyForm(parent, forms[n - 1].name.c_str());
        parent = window;
        ++n;
    }
    FrameUpdateLayout();
    FrameCheckInvariants();
    // Every rect the layout gave is a rect.
    for (FrameId id = 1; id < 64; ++id) {
        if (!FrameIsValid(id))
            continue;
        FrameRect outer;
        FrameGetOuterRect(&outer, id);
        if (!(outer.left <= outer.right && outer.bottom <= outer.top))
            Fail("an inverted rect", id);
        FrameSize measured;
        FrameMeasure(&measured, id, {0, 0});
    }
    FrameShutdown();
    FrameFormsClear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_once = [] {
        StrFileFakeInstall();
        return true;
    }();
    (void)s_once;
    StrFileFakeSet(FILE_NAME, std::string(reinterpret_cast<const char*>(data), size));
    FrameFuzzRunAtStart("fuzz_form", OnStart);
    if (StrFileFakeOpenCount())
        Fail("files left open", uint32_t(StrFileFakeOpenCount()));
    return 0;
}
