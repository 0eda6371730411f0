// Forms: window layouts from form files or from code, bound to frames by
// name, and the placement the layout asks of a bound frame.
//
// A form file is a profile: a section per form, "DefSize" its design size,
// every other key a control (x, y, width, height, anchor letters, default
// width, default height). The records keep the values in 16 bits; form files
// come with downloaded content, so a value that does not fit (and a control
// past the 16-bit control index) is refused with a log line naming the form
// and the key instead of wrapping, and the rest of the file loads.
#include "core/error/error.h"
#include "base/file/file.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/str/str.h"
#include "base/services/profile.h"
#include "engine/frame/frame_record.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A form; sorted by hash.
struct FormEntry {
    // StrHashI of the form name, and the sort key. Frames and specs refer to a form by this hash,
    // because a position in the table shifts when another form is inserted.
    uint32_t hash;
    uint16_t width;
    uint16_t height;
    // Index into FormState::specs. The specs of one form lie side by side, so this and
    // controlCount are enough to walk them.
    uint16_t firstControl;
    // 0 from InsertForm until SetControlCount has run.
    uint16_t controlCount;
};

// Shares the flags word with the anchor bits and tells Apply to read the spec's key as a child
// code instead of a name hash.
constexpr uint32_t FORM_FROM_CODE = 0x80000000;   // in a spec's flags
// The 16-bit first-control index and count hold specs 0 to 65534.
constexpr uint32_t CONTROL_INDEX_LIMIT = 0xFFFF;

// A control of a form.
struct CtlSpec {
    uint32_t key;        // StrHashI of the key name, or the child code
    // Leads back to the design size, which the placement formulas subtract from the parent's size.
    uint32_t formHash;
    uint32_t flags;      // FRAME_FORM_ANCHOR_*, FORM_FROM_CODE
    int16_t x, y;
    uint16_t width, height;
    uint16_t defWidth, defHeight;
};

// The key hashes of one section, to find a repeat without an allocation
// per key: open addressing in a table kept from section to section.
class HashSet {
public:
    // The table keeps its size, so later sections reuse the memory of the largest one so far.
    void Clear() {
        std::fill(m_slots.begin(), m_slots.end(), 0);
        m_count = 0;
        m_hasZero = false;
    }
    // False when the hash is in the set already.
    bool Insert(uint32_t hash) {
        // 0 marks an empty slot, so a hash of 0 can't be stored and has its own flag. The exchange
        // returns the old flag: the first 0 gives true, a second one false.
        if (!hash)
            return !std::exchange(m_hasZero, true);
        // Growing at half full leaves empty slots, which Find needs in order to stop. The first
        // insert makes 64 slots; the 33rd finds 33 * 2 > 64 and doubles them. This must come
        // before Find, as growing moves the slots.
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        uint32_t* slot = Find(hash);
        if (*slot)
            return false;
        *slot = hash;
        ++m_count;
        return true;
    }

private:
    // Returns the slot that holds the hash, or the empty slot where it belongs. The mask works
    // only for a table size that is a power of two and not 0, which Grow provides.
    uint32_t* Find(uint32_t hash) {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask)
            if (!m_slots[at] || m_slots[at] == hash)
                return &m_slots[at];
    }
    void Grow() {
        // This vector starts as the new, zeroed table; after the swap it holds the old slots,
        // which are put back one by one because their places depend on the mask. The number of
        // hashes stays the same, so m_count is left alone.
        std::vector<uint32_t> old(std::max<size_t>(m_slots.size() * 2, 64), 0);
        old.swap(m_slots);
        for (uint32_t hash : old)
            if (hash)
                *Find(hash) = hash;
    }
    std::vector<uint32_t> m_slots;   // 0: empty
    size_t m_count = 0;
    bool m_hasZero = false;
};

struct FormState {
    TArray<FormEntry> forms;
    // Only appended to until FrameFormsClear, because bound frames keep their spec's index in
    // m_ctlSpec.
    TArray<CtlSpec> specs;
    HashSet sectionKeys;   // scratch of one section's key hashes
};

FormState& State() {
    static auto* s_state = new FormState;
    return *s_state;
}

// Null for an unknown hash. The pointer is good only until the next InsertForm, which may move the
// entries.
const FormEntry* FindForm(uint32_t hash) {
    uint32_t at;
    return SortArrayFind(State().forms, hash, &at);
}

// Letters may come in any order and repeat; unknown ones are ignored. No letter for an axis means
// centred on it, and both letters of an axis mean stretched: "tLR" hangs from the top and follows
// the parent's width.
uint32_t ParseAnchors(const char16_t* letters) {
    uint32_t anchors = 0;
    for (const char16_t* c = letters; *c; ++c)
        switch (*c) {
        case u'B': case u'b': anchors |= FRAME_FORM_ANCHOR_BOTTOM; break;
        case u'L': case u'l': anchors |= FRAME_FORM_ANCHOR_LEFT; break;
        case u'R': case u'r': anchors |= FRAME_FORM_ANCHOR_RIGHT; break;
        case u'T': case u't': anchors |= FRAME_FORM_ANCHOR_TOP; break;
        case u'S': case u's': anchors |= FRAME_FORM_ANCHOR_SCREEN; break;
        default: break;
        }
    return anchors;
}

// Takes 64 bits so that signed and unsigned 32-bit values arrive unchanged: 4294967295 is seen as
// too large, not as -1.
bool FitsI16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
bool FitsU16(int64_t v) { return v >= 0 && v <= UINT16_MAX; }

// The spec's values as read, before they are narrowed.
struct ControlValues {
    int64_t x, y, width, height, defWidth, defHeight;
    uint32_t anchors;
};

bool ControlFits(const ControlValues& v) {
    return FitsI16(v.x) && FitsI16(v.y) && FitsU16(v.width) && FitsU16(v.height) && FitsU16(v.defWidth) &&
           FitsU16(v.defHeight);
}

// The casts would wrap values out of range, so call this only once ControlFits has accepted them.
CtlSpec MakeSpec(uint32_t key, uint32_t formHash, const ControlValues& v) {
    return {key,
            formHash,
            v.anchors,
            int16_t(v.x),
            int16_t(v.y),
            uint16_t(v.width),
            uint16_t(v.height),
            uint16_t(v.defWidth),
            uint16_t(v.defHeight)};
}

// The form's position in the table for a new form; false when the hash is
// taken.
bool InsertForm(uint32_t hash, uint16_t width, uint16_t height) {
    // The new form's controls start at the present end of specs, so they must be appended before
    // another form is inserted. Callers check CONTROL_INDEX_LIMIT first, which keeps the cast from
    // wrapping.
    FormState& state = State();
    uint32_t at;
    if (SortArrayFind(state.forms, hash, &at))
        return false;
    // Inserting where the search ended keeps the table sorted by hash, as SortArrayFind requires.
    state.forms.Insert(at, {hash, width, height, uint16_t(state.specs.Count()), 0});
    return true;
}

// Counts what was appended since InsertForm, so skipped controls leave no gap: first control 40
// and 43 specs in the table give 3. The form must be in the table, as the search result is used
// unchecked.
void SetControlCount(uint32_t hash) {
    FormState& state = State();
    uint32_t at;
    FormEntry* form = SortArrayFind(state.forms, hash, &at);
    form->controlCount = uint16_t(state.specs.Count() - form->firstControl);
}

void LoadSection(HProfile profile, const char16_t* name) {
    FormState& state = State();
    uint32_t hash = StrHashI(name);
    // The form loaded first wins. The checks down to InsertForm come before any change, so a
    // refused form leaves no trace in the tables.
    if (FindForm(hash)) {
        LogMsg(LOG_SEVERITY_ERROR, u"Frame: Form '%s' hashes to same value as an existing form.", name);
        return;
    }
    // The last argument picks the value within the key: 0 is the width, 1 the height. A missing
    // DefSize reads as 0 by 0, which suits a form whose controls hold to the left and top only.
    uint32_t designWidth = ProfileGetUnsigned(profile, name, u"DefSize", 0, 0);
    uint32_t designHeight = ProfileGetUnsigned(profile, name, u"DefSize", 0, 1);
    if (!FitsU16(designWidth) || !FitsU16(designHeight)) {
        LogMsg(LOG_SEVERITY_ERROR, u"Frame: Key 'DefSize' in form '%s' has a value beyond 65535; the form is skipped.",
               name);
        return;
    }
    if (state.specs.Count() >= CONTROL_INDEX_LIMIT) {
        LogMsg(LOG_SEVERITY_ERROR, u"Frame: Form '%s' is beyond the last control index; the form is skipped.", name);
        return;
    }
    InsertForm(hash, uint16_t(designWidth), uint16_t(designHeight));
    // Names need to be unique only within a section; two forms may both have a control of the same
    // name.
    state.sectionKeys.Clear();
    static const uint32_t s_defSizeHash = StrHashI(u"DefSize");
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, name);
    while (const char16_t* key = ProfileKeyEnumNext(keys)) {
        uint32_t keyHash = ProfileKeyEnumGetHash(keys);
        // The string comparison confirms the hash, so a control whose name merely collides with
        // DefSize still loads.
        if (keyHash == s_defSizeHash && !StrCmpI(key, u"DefSize"))
            continue;
        // The first key wins. Its hash goes in before its values are checked, so a key refused
        // below still blocks a later repeat.
        if (!state.sectionKeys.Insert(keyHash)) {
            LogMsg(LOG_SEVERITY_ERROR,
                   u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same section.",
                   key, name);
            continue;
        }
        // Value 4 is the anchor text, which is why the default sizes are read from 5 and 6.
        ControlValues v{ProfileKeyEnumGetInt(keys, 0, 0),
                        ProfileKeyEnumGetInt(keys, 0, 1),
                        ProfileKeyEnumGetUnsigned(keys, 0, 2),
                        ProfileKeyEnumGetUnsigned(keys, 0, 3),
                        ProfileKeyEnumGetUnsigned(keys, 0, 5),
                        ProfileKeyEnumGetUnsigned(keys, 0, 6),
                        ParseAnchors(ProfileKeyEnumGetString(keys, u"", 4))};
        if (!ControlFits(v)) {
            LogMsg(LOG_SEVERITY_ERROR, u"Frame: Control '%s' in form '%s' has a value beyond 16 bits; it is skipped.",
                   key, name);
            continue;
        }
        // Checked again for each control, since the test before InsertForm only ensured room for
        // one.
        if (state.specs.Count() >= CONTROL_INDEX_LIMIT) {
            LogMsg(LOG_SEVERITY_ERROR, u"Frame: Control '%s' in form '%s' is beyond the last control index; it is skipped.",
                   key, name);
            continue;
        }
        // Only a control held to the left alone, or to the top alone, does without the design size
        // on that axis; the other cases subtract it in FormGetPosition or FormGetSize. These lines
        // only log, and the control is still added.
        if (!(v.anchors & FRAME_FORM_ANCHOR_SCREEN)) {
            uint32_t horizontal = v.anchors & (FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT);
            uint32_t vertical = v.anchors & (FRAME_FORM_ANCHOR_BOTTOM | FRAME_FORM_ANCHOR_TOP);
            if (horizontal != FRAME_FORM_ANCHOR_LEFT && !designWidth)
                LogMsg(LOG_SEVERITY_ERROR, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key,
                       name);
            if (vertical != FRAME_FORM_ANCHOR_TOP && !designHeight)
                LogMsg(LOG_SEVERITY_ERROR, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key,
                       name);
        }
        state.specs.Add(MakeSpec(keyHash, hash, v));
    }
    HandleClose(keys);
    SetControlCount(hash);
}

// Binds a frame and its existing children to a form: the frame gets the form's hash, each child
// found gets the index of its spec and is queued for layout. An unknown hash changes nothing.
void Apply(Frame* frame, uint32_t hash) {
    const FormEntry* form = FindForm(hash);
    if (!form)
        return;
    frame->form.m_formHash = int32_t(hash);
    FormState& state = State();
    uint32_t first = form->firstControl;
    uint32_t count = form->controlCount;
    FrameId frameId = frame->msg.m_id;
    for (uint32_t i = first; i < first + count; ++i) {
        const CtlSpec& spec = state.specs[i];
        Frame* child;
        if (spec.flags & FORM_FROM_CODE) {
            FrameId childId = FrameGetChild(frameId, int32_t(spec.key));
            child = FrameIdLookup(childId);
        } else {
            child = FrameFindChildByNameHash(frame, spec.key);
        }
        // A child that does not exist yet is passed over and stays unbound, so children have to be
        // created before the form is applied, or it must be applied again.
        if (!child)
            continue;
        // An index, not a pointer, since adding specs may move the array.
        child->form.m_ctlSpec = int32_t(i);
        FrameLayoutQueue(child);
    }
}

Frame* ResolveOrRoot(FrameId frameId) { return frameId ? FrameResolve(frameId) : FrameGetRoot(); }

// Null when no form control is bound to the frame, which m_ctlSpec shows as -1.
const CtlSpec* SpecOf(const Frame* frame) {
    if (frame->form.m_ctlSpec == -1)
        return nullptr;
    ASSERT_MSG(uint32_t(frame->form.m_ctlSpec) < State().specs.Count(), "m_ctlSpec < s_ctlSpecs.Count()");
    return &State().specs[uint32_t(frame->form.m_ctlSpec)];
}

// The design size of the form a spec belongs to.
const FormEntry* FormOf(const CtlSpec* spec) {
    const FormEntry* form = FindForm(spec->formHash);
    ASSERT_MSG(form, "dlgSpec");
    return form;
}

void ScreenSize(uint32_t* width, uint32_t* height) {
    float w, h;
    FrameRectScreen(&w, &h);
    *width = MathRoundToUnsigned(w);
    *height = MathRoundToUnsigned(h);
}

}  // namespace

// Adds each section of the file as a form; frames are bound to them later, by FrameApplyForm. A
// file that can't be read is logged and leaves the tables as they were.
void FrameLoadFormFile(const char16_t* fileName) {
    ASSERT_MSG(fileName, "filename");
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, fileName)) {
        if (uint32_t fileId = ExtractArchiveFileId(fileName))
            LogMsg(LOG_SEVERITY_ERROR, "Frame: Failed to load form file %#08x", fileId);
        else
            LogMsg(LOG_SEVERITY_ERROR, u"Frame: Failed to load form file %s", fileName);
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* name = ProfileSectionEnumNext(sections))
        LoadSection(profile, name);
    HandleClose(sections);
    HandleClose(profile);
}

// Registers the form on the first call for its name and applies it on each call. Once the name is
// known, the sizes and controls passed in are ignored, so a window can call this whenever it is
// created.
void FrameRegisterForm(FrameId frameId, const char16_t* formName, int32_t designWidth, int32_t designHeight,
                       uint32_t controlCount, const FrameFormControl* controls) {
    ASSERT_MSG(formName, "formName");
    ASSERT_MSG(controlCount, "formControlCount");
    ASSERT_MSG(controls, "formControls");
    Frame* frame = ResolveOrRoot(frameId);
    uint32_t hash = StrHashI(formName);
    if (!FindForm(hash)) {
        FormState& state = State();
        // Here the whole form is refused, and not applied, when its controls don't all fit: with
        // 65530 specs in the table, 5 more are accepted and 6 are not.
        if (NEVER(!FitsU16(designWidth) || !FitsU16(designHeight)) ||
            NEVER(state.specs.Count() + controlCount > CONTROL_INDEX_LIMIT)) {
            LogMsg(LOG_SEVERITY_ERROR, u"Frame: Form '%s' does not fit the form table; it is not registered.", formName);
            return;
        }
        InsertForm(hash, uint16_t(designWidth), uint16_t(designHeight));
        for (uint32_t i = 0; i < controlCount; ++i) {
            const FrameFormControl& c = controls[i];
            // The flag makes Apply look the child up by childCode, which MakeSpec stores as the
            // key.
            ControlValues v{c.x, c.y, c.width, c.height, c.defWidth, c.defHeight, c.anchors | FORM_FROM_CODE};
            if (NEVER(!ControlFits(v))) {
                LogMsg(LOG_SEVERITY_ERROR, u"Frame: Control %d of form '%s' has a value beyond 16 bits; it is skipped.",
                       c.childCode, formName);
                continue;
            }
            state.specs.Add(MakeSpec(uint32_t(c.childCode), hash, v));
        }
        SetControlCount(hash);
    }
    Apply(frame, hash);
}

// Does nothing when no form of that name is registered.
void FrameApplyForm(FrameId frameId, const char16_t* formName) {
    ASSERT_MSG(formName, "formName");
    Apply(ResolveOrRoot(frameId), StrHashI(formName));
}

void FormGetDefSize(const Frame* frame, uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    // -1 means no form was applied; the size stays 0 by 0.
    if (frame->form.m_formHash == -1)
        return;
    const FormEntry* form = FindForm(uint32_t(frame->form.m_formHash));
    ASSERT_MSG(form, "dlgSpec");
    if (!form)
        return;
    *width = form->width;
    *height = form->height;
}

void FormGetCtlDefSize(const Frame* frame, uint32_t* width, uint32_t* height) {
    const CtlSpec* spec = SpecOf(frame);
    *width = spec ? spec->defWidth : 0;
    *height = spec ? spec->defHeight : 0;
}

// Places a control of the given actual size within its parent, with y counted down from the top
// edge. Without a bound spec the result is 0, 0.
void FormGetPosition(const Frame* frame, int32_t parentX, int32_t parentY, uint32_t parentWidth,
                     uint32_t parentHeight, uint32_t width, uint32_t height, int32_t* x, int32_t* y) {
    *x = *y = 0;
    const CtlSpec* c = SpecOf(frame);
    if (!c)
        return;
    const FormEntry* d = FormOf(c);
    if (!d)
        return;
    bool screen = c->flags & FRAME_FORM_ANCHOR_SCREEN;
    if (screen)
        ScreenSize(&parentWidth, &parentHeight);
    // Unsigned halvings as integer divisions; the sums in 64 bits.
    int64_t px = int64_t(parentWidth), py = int64_t(parentHeight);
    int64_t rx, ry;
    // Left is tested first, so a control anchored on both sides starts at its x and FormGetSize
    // does the stretching. Right keeps the design distance between the right edges: x 150, width
    // 40, design 200, parent 300 and actual width 50 give 40 + 150 + 300 - 200 - 50 = 240, which
    // ends 10 short of the parent, as in the design. Centred keeps the distance between the
    // centres; the same numbers give 20 + 150 + 150 - 100 - 25 = 195.
    if (c->flags & FRAME_FORM_ANCHOR_LEFT)
        rx = c->x;
    else if (c->flags & FRAME_FORM_ANCHOR_RIGHT)
        rx = int64_t(c->width) + c->x + px - d->width - int64_t(width);
    else
        rx = int64_t(c->width / 2) + px / 2 + c->x - d->width / 2 - int64_t(width / 2);
    if (c->flags & FRAME_FORM_ANCHOR_TOP)
        ry = c->y;
    else if (c->flags & FRAME_FORM_ANCHOR_BOTTOM)
        ry = int64_t(c->height) + c->y + py - d->height - int64_t(height);
    else
        ry = int64_t(c->height / 2) + py / 2 + c->y - d->height / 2 - int64_t(height / 2);
    // So far the point is relative to the screen; subtracting the parent's position makes it
    // relative to the parent. Screen x 100 with the parent at 30 becomes 70.
    if (screen) {
        rx -= parentX;
        ry -= parentY;
    }
    *x = int32_t(std::clamp<int64_t>(rx, INT32_MIN, INT32_MAX));
    *y = int32_t(std::clamp<int64_t>(ry, INT32_MIN, INT32_MAX));
}

// Gives the control's design size, stretched on an axis where it is anchored to both sides.
// Without a bound spec the result is 0 by 0.
void FormGetSize(const Frame* frame, uint32_t parentWidth, uint32_t parentHeight, uint32_t* width,
                 uint32_t* height) {
    *width = *height = 0;
    const CtlSpec* c = SpecOf(frame);
    if (!c)
        return;
    const FormEntry* d = FormOf(c);
    if (!d)
        return;
    if (c->flags & FRAME_FORM_ANCHOR_SCREEN)
        ScreenSize(&parentWidth, &parentHeight);
    const uint32_t lr = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT;
    const uint32_t bt = FRAME_FORM_ANCHOR_BOTTOM | FRAME_FORM_ANCHOR_TOP;
    int64_t w = c->width;
    int64_t h = c->height;
    // A width of 0 stays 0 even with both anchors. Otherwise the margins of the design are kept:
    // width 180 in a design of 200 becomes 280 in a parent of 300. In a parent of 10 the sum is
    // -10, and the lower bound makes it 1.
    if (w && (c->flags & lr) == lr)
        w = std::max<int64_t>(w + int64_t(parentWidth) - d->width, 1);
    if (h && (c->flags & bt) == bt)
        h = std::max<int64_t>(h + int64_t(parentHeight) - d->height, 1);
    *width = uint32_t(std::min<int64_t>(w, UINT32_MAX));
    *height = uint32_t(std::min<int64_t>(h, UINT32_MAX));
}

// Frames keep their form hash and spec index, which SpecOf and FormOf look up here, so no bound
// frame may be laid out after this. The section key set needs no reset, as LoadSection clears it
// before use.
void FrameFormsClear() {
    State().forms.SetCount(0);
    State().specs.SetCount(0);
}
