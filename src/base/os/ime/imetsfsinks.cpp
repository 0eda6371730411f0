// The sinks that watch the input processor: profile activation, the edits
// of the text store's context, and the global compartments.
#include "base/os/ime/imetsf_internal.h"

#include "base/os/ime/imelayer_internal.h"

namespace {

// The profile whose candidate lists carry layout flag 0.
constexpr SysGuid PROFILE_WITHOUT_LAYOUT_FLAG = {
    0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};

// Advises sink on object's source; the cookie stays invalid on failure.
bool AdviseOn(CSysUnknown* object, const SysGuid& iid, CSysUnknown* sink, uint32_t* cookie) {
    *cookie = SYS_TF_INVALID_COOKIE;
    // The source is needed just for this call, so its reference goes back at once; UnadviseOn asks
    // the object for it again.
    CSysTfSource* source = TsfAsk<CSysTfSource>(object, SYS_IID_TF_SOURCE);
    if (!source)
        return false;
    // The answer goes to a local first, so a failing AdviseSink that wrote something cannot leave
    // a cookie that looks valid.
    uint32_t got = SYS_TF_INVALID_COOKIE;
    const SysHResult hr = source->AdviseSink(iid, sink, &got);
    source->Release();
    if (SysFailed(hr))
        return false;
    *cookie = got;
    return true;
}

// An invalid cookie means nothing is advised. The cookie becomes invalid at the end even if the
// object gives no source, so a second call does nothing.
void UnadviseOn(CSysUnknown* object, uint32_t* cookie) {
    if (*cookie == SYS_TF_INVALID_COOKIE)
        return;
    if (CSysTfSource* source = TsfAsk<CSysTfSource>(object, SYS_IID_TF_SOURCE)) {
        source->UnadviseSink(*cookie);
        source->Release();
    }
    *cookie = SYS_TF_INVALID_COOKIE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Profile activation

SysHResult CImeTsfProfileSink::QueryInterface(const SysGuid& iid, void** out) {
    if (out && (SysIsEqualGuid(iid, SYS_IID_UNKNOWN) ||
                SysIsEqualGuid(iid, SYS_IID_TF_INPUTPROCESSORPROFILEACTIVATIONSINK)))
        return Give(static_cast<CSysTfInputProcessorProfileActivationSink*>(this), out);
    return NoInterface(out);
}

bool CImeTsfProfileSink::Advise(CSysTfThreadMgr* ptm) {
    // m_ptm is tested before AdviseOn runs, because AdviseOn overwrites the cookie at once: a
    // second Advise would otherwise lose the cookie needed to end the first.
    if (m_ptm || !ptm || !AdviseOn(ptm, SYS_IID_TF_INPUTPROCESSORPROFILEACTIVATIONSINK, Unknown(), &m_cookie))
        return false;
    m_ptm = ptm;
    m_ptm->AddRef();
    return true;
}

void CImeTsfProfileSink::Unadvise() {
    if (!m_ptm)
        return;
    // UnadviseOn has to ask the object for its source, so the reference is dropped after it.
    UnadviseOn(m_ptm, &m_cookie);
    TsfRelease(&m_ptm);
}

SysHResult CImeTsfProfileSink::OnActivated(uint32_t profileType, uint16_t langId, const SysGuid&,
                                           const SysGuid& category, const SysGuid& profile, SysHkl,
                                           uint32_t flags) {
    // Deactivations and profiles of other categories change nothing; what the last active keyboard
    // profile set stays.
    if (!(flags & SYS_TF_IPSINK_FLAG_ACTIVE) || !SysIsEqualGuid(category, SYS_GUID_TFCAT_TIP_KEYBOARD))
        return SYS_S_OK;
    // A plain layout reports 0 in place of its language and returns before the layout flag is
    // touched, so the flag of the last input processor stays.
    if (!(profileType & SYS_TF_PROFILETYPE_INPUTPROCESSOR)) {
        ImeTsfReportStatus(0);
        return SYS_S_OK;
    }
    ImeTsfReportStatus(langId);
    ImeSetLayoutFlag(SysIsEqualGuid(profile, PROFILE_WITHOUT_LAYOUT_FLAG) ? 0 : 1);
    ImeTsfWatchCompartments();
    return SYS_S_OK;
}

// ---------------------------------------------------------------------------
// Text edits

SysHResult CImeTsfTextEditSink::QueryInterface(const SysGuid& iid, void** out) {
    if (out && (SysIsEqualGuid(iid, SYS_IID_UNKNOWN) || SysIsEqualGuid(iid, SYS_IID_TF_TEXTEDITSINK)))
        return Give(static_cast<CSysTfTextEditSink*>(this), out);
    return NoInterface(out);
}

bool CImeTsfTextEditSink::Advise(CSysTfContext* pic) {
    // A second Advise would overwrite the live cookie and the counted reference in m_pic.
    ASSERT(!m_pic);
    if (!pic || !AdviseOn(pic, SYS_IID_TF_TEXTEDITSINK, Unknown(), &m_cookie))
        return false;
    m_pic = pic;
    m_pic->AddRef();
    return true;
}

void CImeTsfTextEditSink::Unadvise() {
    if (!m_pic)
        return;
    UnadviseOn(m_pic, &m_cookie);
    TsfRelease(&m_pic);
}

SysHResult CImeTsfTextEditSink::OnEndEdit(CSysTfContext* context, uint32_t readOnlyCookie,
                                          CSysTfEditRecord* record) {
    if (m_callback)
        m_callback(m_argument, context, readOnlyCookie, record);
    return SYS_S_OK;
}

// ---------------------------------------------------------------------------
// Compartments

SysHResult CImeTsfCompartmentSink::QueryInterface(const SysGuid& iid, void** out) {
    if (out && (SysIsEqualGuid(iid, SYS_IID_UNKNOWN) || SysIsEqualGuid(iid, SYS_IID_TF_COMPARTMENTEVENTSINK)))
        return Give(static_cast<CSysTfCompartmentEventSink*>(this), out);
    return NoInterface(out);
}

// The slot keeps its id, so a later Watch of that id finds it again.
void CImeTsfCompartmentSink::Unwatch(Watched* watched) {
    if (!watched->compartment)
        return;
    UnadviseOn(watched->compartment, &watched->cookie);
    TsfRelease(&watched->compartment);
}

// Each id has one slot. Watching it again drops the old advise and makes a new one in the same
// slot, so a change is not reported twice. After a failure the slot stays with a null compartment,
// which Unwatch skips, and a later call can try again.
bool CImeTsfCompartmentSink::Watch(CSysTfThreadMgr* ptm, const SysGuid& id) {
    Watched* watched = nullptr;
    for (uint32_t i = 0; i < m_count && !watched; ++i)
        if (SysIsEqualGuid(m_watched[i].id, id))
            watched = &m_watched[i];
    if (watched) {
        Unwatch(watched);
    } else {
        // A full table refuses new ids alone; an id already in it needs no slot and does not get
        // here.
        if (!ALWAYS(m_count < MAX_WATCHED))
            return false;
        watched = &m_watched[m_count++];
        *watched = {id, nullptr, SYS_TF_INVALID_COOKIE};
    }
    CSysTfCompartmentMgr* compartments = nullptr;
    if (!ptm || SysFailed(ptm->GetGlobalCompartment(&compartments)) || !compartments)
        return false;
    const SysHResult hr = compartments->GetCompartment(id, &watched->compartment);
    compartments->Release();
    if (SysFailed(hr) || !watched->compartment) {
        // Unwatch takes a null compartment to mean that there is nothing to undo.
        watched->compartment = nullptr;
        return false;
    }
    if (!AdviseOn(watched->compartment, SYS_IID_TF_COMPARTMENTEVENTSINK, Unknown(), &watched->cookie)) {
        TsfRelease(&watched->compartment);
        return false;
    }
    return true;
}

void CImeTsfCompartmentSink::UnwatchAll() {
    for (uint32_t i = 0; i < m_count; ++i)
        Unwatch(&m_watched[i]);
    // Cleared after the loop, which needs the count to reach the references still held.
    m_count = 0;
}

SysHResult CImeTsfCompartmentSink::OnChange(const SysGuid& compartment) {
    if (m_callback)
        m_callback(m_argument, compartment);
    return SYS_S_OK;
}
