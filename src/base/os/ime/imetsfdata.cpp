// The data object of formatted-text requests: the text as Unicode text in
// global memory.
#include "base/os/ime/imetsf_internal.h"

#include "base/rtl/mem/mem.h"

// Keeps a private copy of a run of UTF-16 units and hands it out as zero-terminated text in global
// memory. Create makes the copy, later calls read it without changing it, and the destructor frees
// it; with zero units no block is allocated and a request yields the terminator alone. GetData
// allocates a block and lets GetDataHere fill it, so both share one copy path, while QueryGetData
// answers from m_format without copying. Setting data, listing formats and change notices are
// refused with SYS_E_NOTIMPL.
SysHResult CImeTsfDataObject::Create(const char16_t* text, uint32_t units, CSysDataObject** object) {
    if (!object)
        return SYS_E_INVALIDARG;
    *object = nullptr;
    auto* data = new CImeTsfDataObject;
    if (units) {
        data->m_text = SysGlobalAlloc(SYS_GMEM_FIXED, size_t(units) * sizeof(char16_t));
        if (!data->m_text) {
            data->Release();
            return SYS_E_OUTOFMEMORY;
        }
        MemCopy(SysGlobalLock(data->m_text), text, size_t(units) * sizeof(char16_t));
        SysGlobalUnlock(data->m_text);
    }
    data->m_units = units;
    *object = data;
    return SYS_S_OK;
}

CImeTsfDataObject::~CImeTsfDataObject() { SysGlobalFree(m_text); }

SysHResult CImeTsfDataObject::QueryInterface(const SysGuid& iid, void** out) {
    if (out && (SysIsEqualGuid(iid, SYS_IID_UNKNOWN) || SysIsEqualGuid(iid, SYS_IID_DATAOBJECT)))
        return Give(static_cast<CSysDataObject*>(this), out);
    return NoInterface(out);
}

SysHResult CImeTsfDataObject::GetData(const SysFormatEtc* format, SysStgMedium* medium) {
    if (!format || !medium || format->format != m_format.format)
        return SYS_E_INVALIDARG;
    *medium = {};
    // One unit more than the text, for the terminator: 3 units make (3 + 1) * 2 = 8 bytes.
    SysHGlobal block =
        SysGlobalAlloc(SYS_GMEM_MOVEABLE | SYS_GMEM_ZEROINIT, (size_t(m_units) + 1) * sizeof(char16_t));
    if (!block)
        return SYS_E_OUTOFMEMORY;
    // GetDataHere tests tymed and writes into global, so both must be set before the call.
    medium->tymed = SYS_TYMED_HGLOBAL;
    medium->global = block;
    const SysHResult hr = GetDataHere(format, medium);
    // The block is freed here and medium cleared, so a failing call leaves the caller no handle to
    // a freed block.
    if (SysFailed(hr)) {
        SysGlobalFree(block);
        *medium = {};
    }
    return hr;
}

SysHResult CImeTsfDataObject::GetDataHere(const SysFormatEtc* format, SysStgMedium* medium) {
    if (!format || !medium)
        return SYS_E_INVALIDARG;
    if (format->format != m_format.format)
        return SYS_DV_E_CLIPFORMAT;
    if (!(medium->tymed & m_format.tymed))
        return SYS_DV_E_TYMED;
    auto* out = static_cast<char16_t*>(SysGlobalLock(medium->global));
    if (!out)
        return SYS_E_FAIL;
    // The terminator counts too: 3 units need 8 bytes, and a block of 6 is refused before anything
    // is written.
    if (SysGlobalSize(medium->global) < (size_t(m_units) + 1) * sizeof(char16_t)) {
        SysGlobalUnlock(medium->global);
        return SYS_STG_E_MEDIUMFULL;
    }
    // An empty text has no block to lock, so the terminator is all that is written.
    if (m_units) {
        MemCopy(out, SysGlobalLock(m_text), size_t(m_units) * sizeof(char16_t));
        SysGlobalUnlock(m_text);
    }
    out[m_units] = 0;
    SysGlobalUnlock(medium->global);
    return SYS_S_OK;
}

SysHResult CImeTsfDataObject::QueryGetData(const SysFormatEtc* format) {
    if (!format)
        return SYS_E_INVALIDARG;
    if (!(format->aspect & m_format.aspect))
        return SYS_DV_E_DVASPECT;
    // tymed is a set of bits: a request that accepts several media passes if one of them is in
    // m_format.
    if (format->format == m_format.format && (format->tymed & m_format.tymed))
        return SYS_S_OK;
    return SYS_DV_E_TYMED;
}

SysHResult CImeTsfDataObject::GetCanonicalFormatEtc(const SysFormatEtc* in, SysFormatEtc* out) {
    if (!out)
        return SYS_E_INVALIDARG;
    if (in)
        *out = *in;
    out->targetDevice = nullptr;
    return SYS_DATA_S_SAMEFORMATETC;
}

SysHResult CImeTsfDataObject::SetData(const SysFormatEtc*, SysStgMedium*, bool) { return SYS_E_NOTIMPL; }

SysHResult CImeTsfDataObject::EnumFormatEtc(uint32_t, CSysUnknown** formats) {
    if (formats)
        *formats = nullptr;
    return SYS_E_NOTIMPL;
}

SysHResult CImeTsfDataObject::DAdvise(const SysFormatEtc*, uint32_t, CSysUnknown*, uint32_t*) {
    return SYS_E_NOTIMPL;
}

SysHResult CImeTsfDataObject::DUnadvise(uint32_t) { return SYS_E_NOTIMPL; }

SysHResult CImeTsfDataObject::EnumDAdvise(CSysUnknown** advises) {
    if (advises)
        *advises = nullptr;
    return SYS_E_NOTIMPL;
}
