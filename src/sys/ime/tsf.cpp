// The Text Services Framework's entry points: the objects a program makes by
// class id (the thread manager, the category, display-attribute and profile
// managers) and the atoms the category manager gives GUIDs.
#include "sys/ime/tsf_internal.h"

#include "core/error/error.h"

#include <vector>

namespace ISysIme {

// An atom is the id's place in the list plus one, so 0 stays free to mean no atom. A known id gets
// its old atom back; a new one is appended, which leaves earlier atoms as they were. The third
// distinct id sits at index 2 and gets atom 3.
uint32_t AtomOf(const SysGuid& id) {
    std::vector<SysGuid>& atoms = Eng().tsf.atoms;
    for (size_t i = 0; i < atoms.size(); ++i)
        if (Is(atoms[i], id))
            return uint32_t(i + 1);
    atoms.push_back(id);
    return uint32_t(atoms.size());
}

namespace {

class CategoryMgr final : public Object<CSysTfCategoryMgr> {
public:
    // A null out fails the first test and goes to NoInterface along with the unknown ids, so Give
    // is not reached without a place to write.
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_CATEGORYMGR)))
            return Give(static_cast<CSysTfCategoryMgr*>(this), out);
        return NoInterface(out);
    }
    SysHResult RegisterGUID(const SysGuid& id, uint32_t* atom) override {
        if (!atom)
            return SYS_E_INVALIDARG;
        *atom = AtomOf(id);
        return SYS_S_OK;
    }
    SysHResult GetGUID(uint32_t atom, SysGuid* id) override {
        if (!id)
            return SYS_E_INVALIDARG;
        const std::vector<SysGuid>& atoms = Eng().tsf.atoms;
        // The test for 0 must come before the subtraction below: atom is unsigned, and 0 - 1 would
        // wrap to a huge index. With three atoms, 1 to 3 are valid and 4 fails.
        if (atom == 0 || atom > atoms.size()) {
            *id = SYS_GUID_NULL;
            return SYS_E_FAIL;
        }
        *id = atoms[atom - 1];
        return SYS_S_OK;
    }
};

class DisplayAttributeInfo final : public Object<CSysTfDisplayAttributeInfo> {
public:
    explicit DisplayAttributeInfo(int32_t attr) : m_attr(attr) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_DISPLAYATTRIBUTEINFO)))
            return Give(static_cast<CSysTfDisplayAttributeInfo*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetAttributeInfo(SysTfDisplayAttribute* attribute) override {
        if (!attribute)
            return SYS_E_INVALIDARG;
        attribute->attr = m_attr;
        return SYS_S_OK;
    }

private:
    int32_t m_attr;
};

class DisplayAttributeMgr final : public Object<CSysTfDisplayAttributeMgr> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_DISPLAYATTRIBUTEMGR)))
            return Give(static_cast<CSysTfDisplayAttributeMgr*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetDisplayAttributeInfo(const SysGuid& id, CSysTfDisplayAttributeInfo** info,
                                       SysGuid* clsid) override {
        if (!info)
            return SYS_E_INVALIDARG;
        *info = nullptr;
        int32_t attr = 0;
        if (Is(id, ATTRIBUTE_OTHER)) {
            attr = SYS_TF_ATTR_OTHER;
        } else {
            // -2 marks an id not found. -1 would not do, as it is SYS_TF_ATTR_OTHER, a real
            // result.
            attr = -2;
            // The index of the matching id is itself the SYS_TF_ATTR_* value, so the order of
            // ATTRIBUTE_IDS must follow those constants: a match at index 2 gives
            // SYS_TF_ATTR_CONVERTED.
            for (int32_t i = 0; i < 6; ++i)
                if (Is(id, ATTRIBUTE_IDS[i]))
                    attr = i;
            if (attr == -2)
                return SYS_E_INVALIDARG;
        }
        if (clsid)
            *clsid = PROCESSOR_CLSID;
        *info = new DisplayAttributeInfo(attr);
        return SYS_S_OK;
    }
};

class Profiles final : public Object<CSysTfInputProcessorProfiles> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_INPUTPROCESSORPROFILES)))
            return Give(static_cast<CSysTfInputProcessorProfiles*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetCurrentLanguage(uint16_t* langId) override {
        if (!langId)
            return SYS_E_INVALIDARG;
        *langId = Eng().tsf.langId;
        // A language of 0 counts as none: the caller still gets the 0 written, but with
        // SYS_E_FAIL.
        return *langId ? SYS_S_OK : SYS_E_FAIL;
    }
};

}  // namespace

}  // namespace ISysIme

using namespace ISysIme;

// The array form of delete means the text must come from new char16_t[]; null is harmless.
void SysTfFreeString(char16_t* text) { delete[] text; }

// Each call counts, also one that returns SYS_S_FALSE, so two calls need two SysCoUninitialize
// before the count is back at 0.
SysHResult SysCoInitialize() { return Eng().tsf.coInit++ == 0 ? SYS_S_OK : SYS_S_FALSE; }

void SysCoUninitialize() {
    Tsf& t = Eng().tsf;
    // A call without a matching SysCoInitialize leaves the count alone, so it cannot go below 0
    // and swallow a later initialization.
    if (NEVER(t.coInit <= 0))
        return;
    --t.coInit;
}

SysHResult SysCoCreateInstance(const SysGuid& clsid, const SysGuid& iid, void** object) {
    if (!object)
        return SYS_E_POINTER;
    *object = nullptr;
    Tsf& t = Eng().tsf;
    if (t.coInit <= 0)
        return SYS_CO_E_NOTINITIALIZED;
    if (!t.available)
        return SYS_REGDB_E_CLASSNOTREG;
    CSysUnknown* made = nullptr;
    if (Is(clsid, SYS_CLSID_TF_THREADMGR)) {
        // This path must also yield a reference of its own, because the Release at the end is
        // shared by the four classes.
        made = TakeThreadMgr();
    } else if (Is(clsid, SYS_CLSID_TF_CATEGORYMGR)) {
        made = (new CategoryMgr)->Unknown();
    } else if (Is(clsid, SYS_CLSID_TF_DISPLAYATTRIBUTEMGR)) {
        made = (new DisplayAttributeMgr)->Unknown();
    } else if (Is(clsid, SYS_CLSID_TF_INPUTPROCESSORPROFILES)) {
        made = (new Profiles)->Unknown();
    } else {
        return SYS_REGDB_E_CLASSNOTREG;
    }
    // A successful query adds the caller's reference and Release drops the one from creation,
    // leaving the caller with one. If the interface is refused, Release gives up the sole
    // reference to a newly made object, so nothing leaks.
    SysHResult hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}
