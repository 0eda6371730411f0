// Compartments: values of the input processor's state, such as whether the
// input method is open, that a program reads and is told about when they
// change.
#include "sys/ime/tsf_internal.h"

#include <algorithm>
#include <vector>

namespace ISysIme {

// Holds the input processor's state values under their GUIDs and tells watching programs when one
// is set. The values live in the engine's compartments map, apart from the objects, so a value can
// be set before an object for it exists and outlasts that object. Live objects list themselves in
// compartmentObjects: GetCompartment searches it so that one GUID gives one shared object, and
// TsfSetCompartment searches it to find whose sinks to call.
class Compartment final : public Object<CSysTfCompartment, CSysTfSource> {
public:
    explicit Compartment(const SysGuid& id) : m_id(id) { Eng().tsf.compartmentObjects.push_back(this); }
    ~Compartment() override {
        std::vector<Compartment*>& live = Eng().tsf.compartmentObjects;
        // The list holds uncounted pointers, so the entry must go before the object does. The
        // constructor put it there, so the find succeeds.
        live.erase(std::find(live.begin(), live.end(), this));
        ReleaseAll(&m_sinks);
    }
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_COMPARTMENT)))
            return Give(static_cast<CSysTfCompartment*>(this), out);
        if (out && Is(iid, SYS_IID_TF_SOURCE))
            return Give(static_cast<CSysTfSource*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetValue(SysVariant* value) override {
        if (!value)
            return SYS_E_INVALIDARG;
        const auto& values = Eng().tsf.compartments;
        auto v = values.find(m_id);
        *value = v != values.end() ? v->second : SysVariant{};
        return value->vt == SYS_VT_EMPTY ? SYS_S_FALSE : SYS_S_OK;
    }
    SysHResult AdviseSink(const SysGuid& iid, CSysUnknown* sink, uint32_t* cookie) override {
        if (!Is(iid, SYS_IID_TF_COMPARTMENTEVENTSINK)) {
            if (cookie)
                *cookie = SYS_TF_INVALID_COOKIE;
            return SYS_E_INVALIDARG;
        }
        return Advise(&m_sinks, sink, iid, cookie);
    }
    SysHResult UnadviseSink(uint32_t cookie) override {
        return Unadvise(&m_sinks, cookie) ? SYS_S_OK : SYS_CONNECT_E_NOCONNECTION;
    }

    const SysGuid& Id() const { return m_id; }
    void Changed() {
        AddRef();
        ForEachSink(m_sinks, [&](CSysTfCompartmentEventSink* s) { s->OnChange(m_id); });
        Release();
    }

private:
    SysGuid m_id;
    std::vector<std::pair<uint32_t, CSysTfCompartmentEventSink*>> m_sinks;
};

SysHResult CompartmentMgr::QueryInterface(const SysGuid& iid, void** out) {
    if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_COMPARTMENTMGR)))
        return Give(static_cast<CSysTfCompartmentMgr*>(this), out);
    return NoInterface(out);
}

SysHResult CompartmentMgr::GetCompartment(const SysGuid& id, CSysTfCompartment** compartment) {
    if (!compartment)
        return SYS_E_INVALIDARG;
    for (Compartment* c : Eng().tsf.compartmentObjects) {
        if (Is(c->Id(), id)) {
            c->AddRef();
            *compartment = c;
            return SYS_S_OK;
        }
    }
    *compartment = new Compartment(id);
    return SYS_S_OK;
}

void TsfSetCompartment(const SysGuid& id, int32_t value) {
    Tsf& t = Eng().tsf;
    SysVariant v = {};
    v.vt = SYS_VT_I4;
    v.lVal = value;
    // Stored before the sinks are called, so that a sink reading GetValue inside OnChange gets the
    // new value.
    t.compartments[id] = v;
    // Collected first, each with a reference, because a sink may create or release compartments,
    // which changes compartmentObjects and would upset a loop over it.
    std::vector<Compartment*> watching;
    for (Compartment* c : t.compartmentObjects) {
        if (Is(c->Id(), id)) {
            c->AddRef();
            watching.push_back(c);
        }
    }
    for (Compartment* c : watching) {
        c->Changed();
        c->Release();
    }
}

}  // namespace ISysIme
