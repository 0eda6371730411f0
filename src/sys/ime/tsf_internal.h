// Shared by the files of the Text Services Framework's objects: the
// reference counting and sink lists every object uses, the display
// attributes of the engine's input processor, and the objects one file makes
// and another holds. The document manager and its contexts are in
// tsf_context.cpp, the compartments in tsf_compartment.cpp, the thread
// manager and the UI elements it shows in tsf_threadmgr.cpp, the objects made
// by class id in tsf.cpp.
#pragma once

#include "sys/ime/ime_internal.h"

#include "core/error/error.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ISysIme {

// The display attributes of the engine's input processor, one per
// SYS_TF_ATTR_* value 0 to 5, then one for SYS_TF_ATTR_OTHER and one that
// the display-attribute manager does not know.
constexpr SysGuid ATTRIBUTE_IDS[6] = {
    {0x1DE000C1, 0xC4BF, 0x4881, {0xA9, 0xC3, 0x68, 0x8D, 0xD2, 0x47, 0x66, 0x1E}},
    {0x2345E9B4, 0xF18F, 0x4238, {0xA4, 0x29, 0x67, 0xB2, 0x5C, 0xAE, 0x8F, 0x05}},
    {0xC292A10A, 0xCD7E, 0x4B50, {0xAA, 0xBC, 0xE4, 0x62, 0x87, 0x21, 0x19, 0xD4}},
    {0x3D914C81, 0x1174, 0x4144, {0x97, 0x17, 0x20, 0x9C, 0x96, 0x1B, 0xFE, 0x31}},
    {0x844D01A8, 0x01F5, 0x472D, {0xA3, 0x0B, 0x80, 0x29, 0x9A, 0xBE, 0x93, 0xFE}},
    {0x9458198C, 0x9893, 0x46D5, {0xA4, 0x60, 0x4B, 0xDF, 0x4B, 0xAA, 0x58, 0x1F}},
};
constexpr SysGuid ATTRIBUTE_OTHER = {0x997D5D71, 0x00A7, 0x43F6, {0xA9, 0x42, 0xDB, 0xED, 0xEB, 0x4D, 0x5E, 0xCB}};
constexpr SysGuid ATTRIBUTE_UNKNOWN = {0xF91E72AE, 0xBA09, 0x4782, {0x9E, 0x81, 0x38, 0x26, 0x45, 0xCF, 0xB8, 0x50}};
constexpr SysGuid PROCESSOR_CLSID = {0x72097387, 0x8114, 0x4BC8, {0xBD, 0x57, 0x1E, 0x66, 0x37, 0x83, 0xD3, 0xC9}};

inline bool Is(const SysGuid& a, const SysGuid& b) { return SysIsEqualGuid(a, b); }

// The category manager's atom of a GUID, registering it when new.
uint32_t AtomOf(const SysGuid& id);

// Reference counting and the interface answers every object shares.
template <class First, class... Rest>
class Object : public First, public Rest... {
public:
    Object() { ++Eng().tsf.liveObjects; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { --Eng().tsf.liveObjects; }

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        ASSERT(m_refs > 0);
        uint32_t n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    CSysUnknown* Unknown() { return static_cast<First*>(this); }

protected:
    template <class T>
    static SysHResult Give(T* p, void** out) {
        p->AddRef();
        *out = p;
        return SYS_S_OK;
    }
    static SysHResult NoInterface(void** out) {
        if (out)
            *out = nullptr;
        return out ? SYS_E_NOINTERFACE : SYS_E_POINTER;
    }
    // The plain getters' shape: a missing out pointer is the caller's error.
    // Calls that create or register something check first and stay spelled out.
    template <class T, class V>
    static SysHResult Put(T* out, const V& value) {
        if (!out)
            return SYS_E_INVALIDARG;
        *out = value;
        return SYS_S_OK;
    }

private:
    uint32_t m_refs = 1;
};

template <class T>
T* Ask(CSysUnknown* object, const SysGuid& iid) {
    void* p = nullptr;
    if (!object || SysFailed(object->QueryInterface(iid, &p)))
        return nullptr;
    return static_cast<T*>(p);
}

// Calls each sink of a list, holding a reference across the call (the sink
// may be unadvised from inside it).
template <class Sink, class F>
void ForEachSink(const std::vector<std::pair<uint32_t, Sink*>>& sinks, F call) {
    std::vector<Sink*> held;
    for (const auto& s : sinks) {
        s.second->AddRef();
        held.push_back(s.second);
    }
    for (Sink* s : held) {
        call(s);
        s->Release();
    }
}

template <class Sink>
SysHResult Advise(std::vector<std::pair<uint32_t, Sink*>>* sinks, CSysUnknown* sink, const SysGuid& iid,
                  uint32_t* cookie) {
    if (!cookie)
        return SYS_E_INVALIDARG;
    *cookie = SYS_TF_INVALID_COOKIE;
    Sink* s = Ask<Sink>(sink, iid);
    if (!s)
        return SYS_E_INVALIDARG;
    *cookie = Eng().tsf.nextCookie++;
    sinks->push_back({*cookie, s});
    return SYS_S_OK;
}

template <class Sink>
bool Unadvise(std::vector<std::pair<uint32_t, Sink*>>* sinks, uint32_t cookie) {
    for (auto i = sinks->begin(); i != sinks->end(); ++i) {
        if (i->first == cookie) {
            Sink* s = i->second;
            sinks->erase(i);
            s->Release();
            return true;
        }
    }
    return false;
}

template <class Sink>
void ReleaseAll(std::vector<std::pair<uint32_t, Sink*>>* sinks) {
    std::vector<std::pair<uint32_t, Sink*>> left;
    left.swap(*sinks);
    for (auto& s : left)
        s.second->Release();
}

// The framework's objects that one file makes and another holds.

class DocumentMgr final : public Object<CSysTfDocumentMgr> {
public:
    ~DocumentMgr() override;
    SysHResult QueryInterface(const SysGuid& iid, void** out) override;
    SysHResult CreateContext(uint32_t, uint32_t, CSysUnknown* store, CSysTfContext** context,
                             uint32_t* editCookie) override;
    SysHResult Push(CSysTfContext* context) override;
    SysHResult Pop(uint32_t flags) override;
    Context* Top() const { return m_stack.empty() ? nullptr : m_stack.back(); }

private:
    std::vector<Context*> m_stack;
};

class CompartmentMgr final : public Object<CSysTfCompartmentMgr> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override;
    SysHResult GetCompartment(const SysGuid& id, CSysTfCompartment** compartment) override;
};

// The context of the thread manager's focused document, if any.
Context* FocusedContext();
// The thread's one thread manager, made by the first caller: a counted
// reference.
CSysUnknown* TakeThreadMgr();

}  // namespace ISysIme
