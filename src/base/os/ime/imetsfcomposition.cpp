// The text store as the owner of the input processor's compositions: where
// the composition lies, its display attributes after each edit, and the
// composition record the edit controls draw from.
#include "base/os/ime/imetsf_internal.h"

#include "base/os/ime/imelayer.h"
#include "base/os/ime/imelayer_internal.h"

#include <algorithm>

namespace {

// Positions are offsets in the store's text, which only the ACP form of a range can tell. The
// reference gained by asking for that form is released here; the caller keeps its own on range.
bool RangeExtent(CSysTfRange* range, int32_t* start, int32_t* length) {
    auto* acp = TsfAsk<CSysTfRangeAcp>(range, SYS_IID_TF_RANGEACP);
    if (!acp)
        return false;
    const bool ok = SysSucceeded(acp->GetExtent(start, length));
    acp->Release();
    return ok;
}

bool ViewExtent(CSysTfCompositionView* view, int32_t* start, int32_t* length) {
    CSysTfRange* range = nullptr;
    if (!view || SysFailed(view->GetRange(&range)) || !range)
        return false;
    const bool ok = RangeExtent(range, start, length);
    range->Release();
    return ok;
}

// A range the input processor gave, kept inside the text.
void ClampRange(int32_t* start, int32_t* length, uint32_t textLength) {
    // The sums are done in 64 bits so that a large start plus length cannot overflow. With a text
    // of 5 units, start 3 and length 10 become 3 and 2, while start 12 and length 4 become 5 and
    // 0. A negative length counts as 0.
    const int64_t s = std::clamp<int64_t>(*start, 0, textLength);
    const int64_t e = std::clamp<int64_t>(int64_t(*start) + std::max<int64_t>(*length, 0), s, textLength);
    *start = int32_t(s);
    *length = int32_t(e - s);
}

// The display attribute of a property value's atom; fallback when any
// lookup fails.
uint8_t AttributeOf(int32_t atom, uint8_t fallback) {
    CSysTfCategoryMgr* categories = ImeTsfCategoryMgr();
    CSysTfDisplayAttributeMgr* attributes = ImeTsfDisplayAttributeMgr();
    SysGuid id = SYS_GUID_NULL;
    // The atom leads to a GUID, the GUID to the attribute's info object, and that to the attribute
    // itself.
    if (!categories || !attributes || SysFailed(categories->GetGUID(uint32_t(atom), &id)))
        return fallback;
    CSysTfDisplayAttributeInfo* info = nullptr;
    if (SysFailed(attributes->GetDisplayAttributeInfo(id, &info, nullptr)) || !info)
        return fallback;
    SysTfDisplayAttribute attribute = {};
    const SysHResult hr = info->GetAttributeInfo(&attribute);
    info->Release();
    if (SysFailed(hr))
        return fallback;
    // A value that was found but lies outside 0..5 becomes IME_ATTR_OTHER, not the fallback.
    return attribute.attr >= 0 && attribute.attr <= 5 ? uint8_t(attribute.attr) : IME_ATTR_OTHER;
}

}  // namespace

SysHResult CImeTsfStore::OnStartComposition(CSysTfCompositionView*, bool* ok) {
    if (!ok)
        return SYS_E_INVALIDARG;
    // A start reported while one is already going on leaves the state alone, so attributes
    // gathered so far survive.
    if (!m_comp->composing) {
        m_comp->composing = 1;
        m_attrsValid = false;
        m_comp->interim = 0;
    }
    *ok = true;
    return SYS_S_OK;
}

// Refreshes the store's own copy of the composition and its bounds. It posts nothing; the record
// goes out from Edited.
SysHResult CImeTsfStore::OnUpdateComposition(CSysTfCompositionView* composition, CSysTfRange* newRange) {
    if (!newRange)
        return SYS_S_OK;
    int32_t oldStart = 0, oldLength = 0, s = 0, n = 0;
    if (!ViewExtent(composition, &oldStart, &oldLength) || !RangeExtent(newRange, &s, &n))
        return SYS_S_OK;
    // A composition whose front was taken away (a part converted): the caret
    // stays at least at what is left.
    if (oldStart < s && n < oldLength && s >= 0)
        m_comp->cursor = std::max(m_comp->cursor, uint32_t(s));
    ClampRange(&s, &n, Length());
    const char16_t* text = m_comp->text + s;
    // The lengths are compared first, so std::equal never reads beyond the units kept in
    // m_compString.
    if (uint32_t(n) == m_compLength && std::equal(text, text + n, m_compString))
        return SYS_S_OK;
    // m_compEnd marks the end of the kept part, not of the whole composition: 300 units starting
    // at 300 give bounds 300 and 555. The final 0 needs one more unit of room in m_compString.
    const uint32_t kept = std::min<uint32_t>(uint32_t(n), TSF_MAX_COMPOSITION);
    std::copy(text, text + kept, m_compString);
    m_compString[kept] = 0;
    m_compLength = kept;
    m_compStart = uint32_t(s);
    m_compEnd = uint32_t(s) + kept;
    return SYS_S_OK;
}

SysHResult CImeTsfStore::OnEndComposition(CSysTfCompositionView* composition) {
    int32_t s = 0, n = 0;
    if (ViewExtent(composition, &s, &n)) {
        ClampRange(&s, &n, Length());
        if (n > 0)
            m_comp->cursor = m_comp->end;
        // Both bounds collapse to the end of the finished text, so the composition is empty from
        // here on.
        m_compStart = m_compEnd = uint32_t(s + n);
    }
    m_comp->composing = 0;
    // With a length of 0 PostComposition writes no clauses, even if a later range sets
    // m_attrsValid again.
    m_compLength = 0;
    m_compString[0] = 0;
    m_attrsValid = false;
    m_comp->interim = 0;
    return SYS_S_OK;
}

void CImeTsfStore::OnEndEdit(void* store, CSysTfContext* context, uint32_t readOnlyCookie,
                             CSysTfEditRecord* record) {
    // The cast checks nothing: store must be the CImeTsfStore this callback was registered with.
    static_cast<CImeTsfStore*>(store)->Edited(context, readOnlyCookie, record);
}

void CImeTsfStore::Edited(CSysTfContext* context, uint32_t readOnlyCookie, CSysTfEditRecord* record) {
    if (!context || !record)
        return;
    // Only changes of the display attribute are asked for. An edit that yields no such ranges
    // still reaches the post at the end, which is how a commit's text gets out.
    const SysGuid* wanted[] = {&SYS_GUID_PROP_ATTRIBUTE};
    CSysTfEnumRanges* ranges = nullptr;
    if (SysFailed(record->GetTextAndPropertyUpdates(0, wanted, 1, &ranges)) || !ranges)
        return;
    CSysTfProperty* property = nullptr;
    if (SysFailed(context->GetProperty(SYS_GUID_PROP_ATTRIBUTE, &property)) || !property) {
        ranges->Release();
        return;
    }
    // Keep a reference: the edit's calls may let the store go.
    AddRef();
    bool failed = false;
    // Carried from range to range as the fallback. Four units with unknown, out of range, 5 and
    // unknown come out as 6, 6, 5, 5, so the first unknown takes the initial value.
    uint8_t previous = IME_ATTR_OTHER;
    for (;;) {
        CSysTfRange* range = nullptr;
        uint32_t fetched = 0;
        const SysHResult hr = ranges->Next(1, &range, &fetched);
        // A failing call suppresses the post, whereas simply running out of ranges is the normal
        // end of the loop.
        if (SysFailed(hr)) {
            failed = true;
            break;
        }
        if (fetched != 1 || !range)
            break;
        int32_t s = 0, n = 0;
        SysVariant value = {};
        if (RangeExtent(range, &s, &n) && n > 0 && SysSucceeded(property->GetValue(readOnlyCookie, range, &value)) &&
            value.vt == SYS_VT_I4) {
            const uint8_t attribute = AttributeOf(value.lVal, previous);
            previous = attribute;
            // Only the composition's units have attributes; a range reaching
            // past the part of a long composition that is kept gives that
            // part its attribute too.
            const int64_t end = int64_t(s) + n;
            // Cuts the range to the kept units, which also keeps the index into m_attrs within
            // bounds: with 300 to 555 kept, a range from 300 to 600 fills entries 0 to 254.
            const int64_t from = std::max<int64_t>(s, m_compStart);
            const int64_t to = std::min<int64_t>(end, m_compEnd);
            for (int64_t p = from; p < to; ++p)
                m_attrs[p - m_compStart] = attribute;
            if (from < to || end <= int64_t(m_compEnd))
                m_attrsValid = true;
        }
        range->Release();
    }
    property->Release();
    ranges->Release();
    if (!failed && !ImeTsfShuttingDown())
        PostComposition();
    // Must stay last: this may be the final reference, and no member may be touched after it.
    Release();
}

void CImeTsfStore::PostComposition() {
    uint32_t count = 0;
    if (m_attrsValid) {
        // Joins neighbouring units of equal attribute into one clause, with bounds as text
        // positions and the end exclusive. Attributes 1, 1, 2 on a composition starting at 2 give
        // {2, 4, 1} and {4, 5, 2}. At worst each unit is its own clause, so the array needs room
        // for TSF_MAX_COMPOSITION of them.
        for (uint32_t i = 0; i < m_compLength;) {
            const uint8_t attribute = m_attrs[i];
            uint32_t j = i + 1;
            while (j < m_compLength && m_attrs[j] == attribute)
                ++j;
            m_comp->clauses[count++] = {m_compStart + i, m_compStart + j, attribute};
            i = j;
        }
    }
    // Set even when it is 0, or the clauses of the previous record would go out again.
    m_comp->clauseCount = count;
    // The block built here passes to whoever receives the message, who has to free it.
    ImePostProgram(IME_MSG_COMPOSITION, 0, 0, uintptr_t(ImeBuildCompositionRecord(m_comp)));
}
