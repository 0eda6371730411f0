// The Text Services Framework: the objects through which the platform's text
// input processors work with a program's text, as plain interfaces of ours.
//
// The objects follow the component rules the program's side relies on:
// each has a reference count (a new one, and every object handed out, comes
// with one reference for the caller), answers QueryInterface for the ids of
// the interfaces it has (out null and SYS_E_NOINTERFACE otherwise), and
// calls come back with the framework's result codes. The framework objects
// are the engine's (sys/ime/ime.h); the program implements the sinks, the
// text store and its data object, and the engine calls them while a test
// plays a text input processor (SysFakeInputMethod). Without one installed
// the framework's classes are not there (SysCoCreateInstance fails).
//
// Only the operations the program uses are here; ids that the program does
// not name are this system's own.
#pragma once

#include "sys/ime/ime.h"
#include "sys/shell/shell.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Ids, results, values

constexpr bool SysIsEqualGuid(const SysGuid& a, const SysGuid& b) {
    // Comparing field by field keeps the function usable in constant expressions, where memcmp is
    // not.
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}
// CategoryMgr::GetGUID writes this id when the atom it is asked for does not exist.
constexpr SysGuid SYS_GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

using SysHResult = int32_t;
// Only the sign decides, so SYS_S_FALSE (1) and SYS_TS_S_ASYNC also count as success. Code that
// needs to tell these from SYS_S_OK must compare the value itself.
constexpr bool SysSucceeded(SysHResult hr) { return hr >= 0; }
constexpr bool SysFailed(SysHResult hr) { return hr < 0; }
constexpr SysHResult SYS_S_OK = 0;
constexpr SysHResult SYS_S_FALSE = 1;
// The literal does not fit in int32_t, hence the cast: 0x80004001 becomes -2147467263. The set top
// bit is what makes the failure codes negative and lets SysFailed recognize them.
constexpr SysHResult SYS_E_NOTIMPL = SysHResult(0x80004001);
constexpr SysHResult SYS_E_NOINTERFACE = SysHResult(0x80004002);
constexpr SysHResult SYS_E_POINTER = SysHResult(0x80004003);
constexpr SysHResult SYS_E_FAIL = SysHResult(0x80004005);
constexpr SysHResult SYS_E_UNEXPECTED = SysHResult(0x8000FFFF);
constexpr SysHResult SYS_E_OUTOFMEMORY = SysHResult(0x8007000E);
constexpr SysHResult SYS_E_INVALIDARG = SysHResult(0x80070057);
constexpr SysHResult SYS_REGDB_E_CLASSNOTREG = SysHResult(0x80040154);
constexpr SysHResult SYS_CO_E_NOTINITIALIZED = SysHResult(0x800401F0);
// This and SYS_TS_E_INVALIDPOS share the value 0x80040200, as the next code shares 0x80040201 with
// SYS_TS_E_NOLOCK. Such a result can be read only by knowing which call returned it, and a switch
// cannot have cases for both names.
constexpr SysHResult SYS_CONNECT_E_NOCONNECTION = SysHResult(0x80040200);
constexpr SysHResult SYS_CONNECT_E_ADVISELIMIT = SysHResult(0x80040201);
constexpr SysHResult SYS_TS_E_INVALIDPOS = SysHResult(0x80040200);
constexpr SysHResult SYS_TS_E_NOLOCK = SysHResult(0x80040201);
constexpr SysHResult SYS_TS_E_NOLAYOUT = SysHResult(0x80040206);
constexpr SysHResult SYS_TS_E_SYNCHRONOUS = SysHResult(0x80040208);
// The top bit is clear, so SysSucceeded is true although the lock has not been granted yet. A
// caller of RequestLock that needs the lock at once has to look for this value.
constexpr SysHResult SYS_TS_S_ASYNC = SysHResult(0x00040300);
constexpr SysHResult SYS_DV_E_TYMED = SysHResult(0x80040069);
constexpr SysHResult SYS_DV_E_CLIPFORMAT = SysHResult(0x8004006A);
constexpr SysHResult SYS_DV_E_DVASPECT = SysHResult(0x8004006B);
// A success code as well: 0x00040130 is positive, so SysFailed does not catch it.
constexpr SysHResult SYS_DATA_S_SAMEFORMATETC = SysHResult(0x00040130);
constexpr SysHResult SYS_STG_E_MEDIUMFULL = SysHResult(0x80030070);

// A property or attribute value.
constexpr uint16_t SYS_VT_EMPTY = 0;
constexpr uint16_t SYS_VT_I4 = 3;
constexpr uint16_t SYS_VT_BOOL = 11;
// vt tells which field holds the value; with SYS_VT_EMPTY neither does. The two fields have
// separate storage, so reading the wrong one does not convert the other. Nothing is initialized by
// default, so whoever fills a variant must set vt too.
struct SysVariant {
    uint16_t vt;
    int32_t lVal;    // SYS_VT_I4
    bool boolVal;    // SYS_VT_BOOL
};

// Strings the framework hands out (candidates, readings): terminated UTF-16
// that the receiver frees with SysTfFreeString.
void SysTfFreeString(char16_t* text);

// ---------------------------------------------------------------------------
// Classes and interface ids

// The framework's classes, made with SysCoCreateInstance.
constexpr SysGuid SYS_CLSID_TF_THREADMGR = {0x529A9E6B, 0x6587, 0x4F23, {0xAB, 0x9E, 0x9C, 0x7D, 0x68, 0x3E, 0x3C, 0x50}};
// SysCoCreateInstance compares class ids one after another, so a new class needs both an id here
// and a branch there.
constexpr SysGuid SYS_CLSID_TF_CATEGORYMGR = {0xA4B544A1, 0x438D, 0x4B41, {0x93, 0x25, 0x86, 0x95, 0x23, 0xE2, 0xD6, 0xC7}};
constexpr SysGuid SYS_CLSID_TF_DISPLAYATTRIBUTEMGR = {0x3CE74DE4, 0x53D3, 0x4D74, {0x8B, 0x83, 0x43, 0x1B, 0x38, 0x28, 0xBA, 0x53}};
constexpr SysGuid SYS_CLSID_TF_INPUTPROCESSORPROFILES = {0x33C53A50, 0xF456, 0x4884, {0xB0, 0x49, 0x85, 0xFD, 0x64, 0x3E, 0xCF, 0xED}};

// Interfaces the program names by id.
constexpr SysGuid SYS_IID_TF_UIELEMENTSINK = {0xEA1EA136, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
constexpr SysGuid SYS_IID_TF_TEXTEDITSINK = {0x8127D409, 0xCCD3, 0x4683, {0x96, 0x7A, 0xB4, 0x3D, 0x5B, 0x48, 0x2B, 0xF7}};
constexpr SysGuid SYS_IID_TEXTSTOREACPSINK = {0x22D44C94, 0xA419, 0x4542, {0xA2, 0x72, 0xAE, 0x26, 0x09, 0x3E, 0xCE, 0xCF}};
constexpr SysGuid SYS_IID_TEXTSTOREACPSERVICES = {0xAA80E901, 0x2021, 0x11D2, {0x93, 0xE0, 0x00, 0x60, 0xB0, 0x67, 0xB8, 0x6E}};
// Differs from SYS_IID_TF_UIELEMENTSINK in the first field alone (0xEA1EA139 against 0xEA1EA136),
// so ids have to be compared whole.
constexpr SysGuid SYS_IID_TF_READINGINFORMATIONUIELEMENT = {0xEA1EA139, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
// This system's own.
constexpr SysGuid SYS_IID_UNKNOWN = {0x9438ED4E, 0x663F, 0x4AF9, {0x99, 0x85, 0x7C, 0x9C, 0xC4, 0xC4, 0xA0, 0x80}};
constexpr SysGuid SYS_IID_TF_THREADMGR = {0xC095491D, 0xBCC0, 0x4EDE, {0xB5, 0x1A, 0x60, 0x11, 0xDB, 0xD6, 0xAC, 0x17}};
// CSysTfThreadMgrEx does not derive from CSysTfThreadMgr, so going from one to the other takes a
// QueryInterface with this id, not a cast.
constexpr SysGuid SYS_IID_TF_THREADMGREX = {0x7CACC0F3, 0xE41F, 0x4D03, {0x9D, 0xAB, 0x76, 0xEB, 0x0C, 0x14, 0x49, 0x81}};
constexpr SysGuid SYS_IID_TF_SOURCE = {0x5BD0F310, 0x79D5, 0x4100, {0xA3, 0x7F, 0xCA, 0xD7, 0x77, 0x39, 0x40, 0x6F}};
constexpr SysGuid SYS_IID_TF_KEYSTROKEMGR = {0xB972D921, 0xEC76, 0x44BB, {0x99, 0xC6, 0xC2, 0x7D, 0x05, 0x63, 0x29, 0x13}};
constexpr SysGuid SYS_IID_TF_MESSAGEPUMP = {0x582E4BB9, 0xBD2C, 0x407D, {0x98, 0xC9, 0x15, 0x91, 0xF4, 0x07, 0x22, 0xE0}};
constexpr SysGuid SYS_IID_TF_UIELEMENTMGR = {0xFF0564E9, 0xAF3D, 0x4D89, {0x85, 0x1A, 0xB4, 0xB4, 0xF9, 0x48, 0xA8, 0x32}};
constexpr SysGuid SYS_IID_TF_COMPARTMENTMGR = {0xD69AB081, 0x3B46, 0x4135, {0xBC, 0x65, 0xE7, 0xF8, 0xA1, 0xBC, 0xCC, 0x09}};
constexpr SysGuid SYS_IID_TF_COMPARTMENT = {0xB61384BE, 0x9FF6, 0x4C95, {0xB9, 0x23, 0x52, 0x31, 0x06, 0xFC, 0xB8, 0xA9}};
constexpr SysGuid SYS_IID_TF_COMPARTMENTEVENTSINK = {0x1EA0DE97, 0x4A77, 0x4BC0, {0x8A, 0xA0, 0xD3, 0x69, 0x83, 0x93, 0x0B, 0xF5}};
constexpr SysGuid SYS_IID_TF_CATEGORYMGR = {0x5FDB2A1E, 0x68E3, 0x4316, {0xA7, 0xF1, 0x6C, 0x0F, 0xF5, 0x03, 0x5D, 0x5F}};
constexpr SysGuid SYS_IID_TF_DISPLAYATTRIBUTEMGR = {0xC3ED415E, 0xA6A7, 0x42A2, {0x9E, 0x6B, 0x40, 0x5F, 0x1D, 0x69, 0x64, 0xB7}};
constexpr SysGuid SYS_IID_TF_DISPLAYATTRIBUTEINFO = {0xA50EDA59, 0x3183, 0x49BE, {0x83, 0x5D, 0x3E, 0xC2, 0x99, 0xA3, 0xEA, 0x3A}};
constexpr SysGuid SYS_IID_TF_INPUTPROCESSORPROFILES = {0xA483141A, 0xC151, 0x4E2D, {0x8A, 0xA0, 0x2D, 0x16, 0xE6, 0x0D, 0xF9, 0xC3}};
constexpr SysGuid SYS_IID_TF_INPUTPROCESSORPROFILEACTIVATIONSINK = {0xDC76038A, 0x643A, 0x496E, {0x92, 0x7E, 0x1D, 0x1D, 0x32, 0xC1, 0x78, 0x05}};
constexpr SysGuid SYS_IID_TF_DOCUMENTMGR = {0xBD082EAC, 0x15DF, 0x45A1, {0xA7, 0xD3, 0xAC, 0x2F, 0xF5, 0xC7, 0xB1, 0x2F}};
constexpr SysGuid SYS_IID_TF_CONTEXT = {0xB20BF408, 0x9C76, 0x44F1, {0xB7, 0xA0, 0x59, 0x0F, 0xF5, 0x1B, 0xDD, 0x7F}};
constexpr SysGuid SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSERVICES = {0x2CE7A4A3, 0xAD71, 0x4BD4, {0x89, 0x36, 0xA8, 0x0E, 0x50, 0xBC, 0x0D, 0x4C}};
constexpr SysGuid SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSINK = {0x5D2C4780, 0x148A, 0x4076, {0x80, 0xF9, 0x48, 0xA5, 0xE2, 0x35, 0xCD, 0xEE}};
constexpr SysGuid SYS_IID_TF_PROPERTY = {0x6C6CDD76, 0x62C4, 0x4D44, {0xBA, 0xCD, 0x70, 0x3B, 0x47, 0x4E, 0xA7, 0x9D}};
constexpr SysGuid SYS_IID_TF_EDITRECORD = {0x8512FE7A, 0x0E32, 0x4BB0, {0x96, 0x90, 0xFF, 0xFA, 0x56, 0x90, 0xB9, 0x23}};
constexpr SysGuid SYS_IID_ENUMTFRANGES = {0x4435403F, 0x0A23, 0x416E, {0x8E, 0x51, 0x9F, 0x64, 0x62, 0x20, 0x03, 0xDC}};
constexpr SysGuid SYS_IID_TF_RANGE = {0x3D2C91E2, 0xDEA8, 0x4B8A, {0x89, 0xB9, 0xCD, 0x70, 0x41, 0x1D, 0x88, 0x6B}};
// The way from a plain range to its positions: CSysTfRange has no operations of its own, so a
// holder asks it for this interface and then calls GetExtent.
constexpr SysGuid SYS_IID_TF_RANGEACP = {0x8254060D, 0xE174, 0x459E, {0xB7, 0x7C, 0xB3, 0x00, 0x25, 0x7F, 0xF2, 0x73}};
constexpr SysGuid SYS_IID_TF_COMPOSITIONVIEW = {0x4CDC1A9E, 0xB411, 0x468A, {0x98, 0x96, 0x8D, 0x48, 0xDD, 0x4E, 0xEF, 0x17}};
constexpr SysGuid SYS_IID_TF_UIELEMENT = {0xBF2A9116, 0x7B5A, 0x41DD, {0xB2, 0xCF, 0x11, 0xDC, 0xCB, 0xFB, 0xB1, 0xEE}};
constexpr SysGuid SYS_IID_TF_CANDIDATELISTUIELEMENT = {0x1EBBCF33, 0xA1E7, 0x4636, {0x9E, 0x78, 0x3F, 0x75, 0xAF, 0xF1, 0xEF, 0xA0}};
constexpr SysGuid SYS_IID_TF_CANDIDATELISTUIELEMENTBEHAVIOR = {0x0BD6797D, 0x601F, 0x4259, {0x8E, 0x36, 0xAC, 0x85, 0x44, 0x75, 0xD1, 0xED}};
constexpr SysGuid SYS_IID_TEXTSTOREACP = {0xADA5CC6C, 0x9355, 0x4165, {0xBC, 0x8E, 0xFC, 0xCD, 0x75, 0xFA, 0x08, 0x21}};
constexpr SysGuid SYS_IID_DATAOBJECT = {0xC94DD5C5, 0xD60E, 0x407A, {0xB8, 0x9A, 0xF9, 0x8D, 0x6B, 0x80, 0x3A, 0x7A}};

// Properties, attributes, categories and compartments the program names.
constexpr SysGuid SYS_GUID_PROP_ATTRIBUTE = {0x34B45670, 0x7526, 0x11D2, {0xA1, 0x47, 0x00, 0x10, 0x5A, 0x27, 0x99, 0xB5}};
constexpr SysGuid SYS_GUID_PROP_MODEBIAS = {0x372E0716, 0x974F, 0x40AC, {0xA0, 0x88, 0x08, 0xCD, 0xC9, 0x2E, 0xBF, 0xBC}};
constexpr SysGuid SYS_TSATTRID_TEXT_ORIENTATION = {0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
constexpr SysGuid SYS_TSATTRID_TEXT_VERTICALWRITING = {0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};
constexpr SysGuid SYS_GUID_TFCAT_TIP_KEYBOARD = {0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
// Compartments are looked up by id through CSysTfCompartmentMgr::GetCompartment, and the same id
// comes back in CSysTfCompartmentEventSink::OnChange, so a sink can compare against it.
constexpr SysGuid SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE = {0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};
constexpr SysGuid SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE = {0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};

// ---------------------------------------------------------------------------
// Components

SysHResult SysCoInitialize();   // SYS_S_FALSE when the thread already was
void SysCoUninitialize();       // once per successful SysCoInitialize
// One of the framework's classes (the SYS_CLSID_TF_* above), asking it for
// the interface iid. SYS_REGDB_E_CLASSNOTREG when the framework is not
// there, SYS_CO_E_NOTINITIALIZED before SysCoInitialize.
SysHResult SysCoCreateInstance(const SysGuid& clsid, const SysGuid& iid, void** object);

// The base of every interface here. An object with several interfaces can have a different address
// for each, so pointers are changed through QueryInterface, and a reference taken through any of
// them has to be given back with Release.
class CSysUnknown {
public:
    // On success the pointer written carries a new reference, which the caller must release apart
    // from the one it already holds.
    virtual SysHResult QueryInterface(const SysGuid& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    // The caller's pointer must be treated as dead afterwards, whatever count comes back, since
    // this may have been the last reference.
    virtual uint32_t Release() = 0;

protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, which
    // leaves Release as the way to end an object's life. The implementing class has to do the
    // delete with its own type or a virtual destructor.
    ~CSysUnknown() = default;
};

// Cookies and element ids use all ones for none, while a client id uses 0. A cookie or element id
// must therefore not be tested against 0 to see whether it is set.
constexpr uint32_t SYS_TF_INVALID_COOKIE = 0xFFFFFFFF;
constexpr uint32_t SYS_TF_CLIENTID_NULL = 0;
constexpr uint32_t SYS_TF_INVALID_UIELEMENTID = 0xFFFFFFFF;

class CSysTfSource : public CSysUnknown {
public:
    // The sink must answer QueryInterface for iid.
    virtual SysHResult AdviseSink(const SysGuid& iid, CSysUnknown* sink, uint32_t* cookie) = 0;
    // Takes the cookie AdviseSink wrote, not the sink, so the program has to keep the cookie for
    // as long as the sink is connected.
    virtual SysHResult UnadviseSink(uint32_t cookie) = 0;
};

// ---------------------------------------------------------------------------
// Sinks the program implements

class CSysTfUiElementSink : public CSysUnknown {
public:
    // show: whether the input processor draws the element itself.
    virtual SysHResult BeginUIElement(uint32_t id, bool* show) = 0;
    // Just the id arrives. The sink fetches the element with CSysTfUiElementMgr::GetUIElement and
    // asks it for the interface it can handle, such as the candidate list.
    virtual SysHResult UpdateUIElement(uint32_t id) = 0;
    virtual SysHResult EndUIElement(uint32_t id) = 0;
};

constexpr uint32_t SYS_TF_PROFILETYPE_INPUTPROCESSOR = 1;
constexpr uint32_t SYS_TF_PROFILETYPE_KEYBOARDLAYOUT = 2;
constexpr uint32_t SYS_TF_IPSINK_FLAG_ACTIVE = 1;
class CSysTfInputProcessorProfileActivationSink : public CSysUnknown {
public:
    // The call reports a change in either direction: SYS_TF_IPSINK_FLAG_ACTIVE in flags tells
    // whether the profile became active. profileType decides which arguments matter, clsid and
    // profile for an input processor or layout for a keyboard layout.
    virtual SysHResult OnActivated(uint32_t profileType, uint16_t langId, const SysGuid& clsid,
                                   const SysGuid& category, const SysGuid& profile, SysHkl layout,
                                   uint32_t flags) = 0;
};

// Declared ahead because the sink below takes pointers to these types, which are defined further
// down.
class CSysTfContext;
class CSysTfEditRecord;
class CSysTfTextEditSink : public CSysUnknown {
public:
    // The record yields the changed ranges through GetTextAndPropertyUpdates. The cookie is what
    // CSysTfProperty::GetValue wants for reading them, and it serves for reading during this call,
    // not for later use.
    virtual SysHResult OnEndEdit(CSysTfContext* context, uint32_t readOnlyCookie, CSysTfEditRecord* record) = 0;
};

class CSysTfCompartmentEventSink : public CSysUnknown {
public:
    // Carries the id without the new value; the sink reads that with GetCompartment and then
    // GetValue.
    virtual SysHResult OnChange(const SysGuid& compartment) = 0;
};

class CSysTfRange;
class CSysTfCompositionView;
class CSysTfContextOwnerCompositionSink : public CSysUnknown {
public:
    // The answer goes into ok, apart from the result code: refusing a composition means setting ok
    // to false, and a sink that accepts must set it to true.
    virtual SysHResult OnStartComposition(CSysTfCompositionView* composition, bool* ok) = 0;
    // newRange may be null.
    virtual SysHResult OnUpdateComposition(CSysTfCompositionView* composition, CSysTfRange* newRange) = 0;
    virtual SysHResult OnEndComposition(CSysTfCompositionView* composition) = 0;
};

// ---------------------------------------------------------------------------
// The text store the program implements (positions in UTF-16 units)

constexpr uint32_t SYS_TS_AS_TEXT_CHANGE = 0x1;
constexpr uint32_t SYS_TS_AS_SEL_CHANGE = 0x2;
constexpr uint32_t SYS_TS_AS_LAYOUT_CHANGE = 0x4;
constexpr uint32_t SYS_TS_AS_ATTR_CHANGE = 0x8;
constexpr uint32_t SYS_TS_AS_STATUS_CHANGE = 0x10;
// The five bits above together: 0x1 + 0x2 + 0x4 + 0x8 + 0x10 = 0x1F. A new kind of change would
// need its bit added here too.
constexpr uint32_t SYS_TS_AS_ALL_SINKS = 0x1F;

// A modifier that goes with one of the two lock kinds below: a synchronous write lock is 0x1 | 0x6
// = 0x7.
constexpr uint32_t SYS_TS_LF_SYNC = 0x1;
constexpr uint32_t SYS_TS_LF_READ = 0x2;
// Contains the read bit, so a test for write access must compare the masked value with the whole
// constant. For a read lock, 0x2 & 0x6 is 0x2, which is not zero but is not a write lock either.
constexpr uint32_t SYS_TS_LF_READWRITE = 0x6;

constexpr uint32_t SYS_TS_SS_REGIONS = 0x2;
// A marker passed as the index to GetSelection, not a real index, so a store has to recognize it
// before any range check or array access.
constexpr uint32_t SYS_TS_DEFAULT_SELECTION = 0xFFFFFFFF;
constexpr int32_t SYS_TS_AE_NONE = 0;
constexpr int32_t SYS_TS_AE_START = 1;
constexpr int32_t SYS_TS_AE_END = 2;
constexpr uint32_t SYS_TS_RT_PLAIN = 0;
constexpr uint32_t SYS_TS_IAS_NOQUERY = 0x1;
// Asks where the text would go without inserting it, so a store must leave its text unchanged when
// this bit is set.
constexpr uint32_t SYS_TS_IAS_QUERYONLY = 0x2;
constexpr uint32_t SYS_TS_ATTR_FIND_WANT_VALUE = 0x8;
// One value of the code argument of OnLayoutChange, not a bit to combine like the SYS_TS_AS_*
// masks.
constexpr uint32_t SYS_TS_LC_CHANGE = 1;

struct SysTsStatus {
    uint32_t dynamicFlags;
    uint32_t staticFlags;
};
// The selection runs from start up to, not including, end; equal values are a bare caret. The
// order of the two does not show the direction of selecting, which is what activeEnd is for.
struct SysTsSelectionAcp {
    int32_t start;
    int32_t end;
    int32_t activeEnd;   // SYS_TS_AE_*
    bool interimChar;
};
struct SysTsRunInfo {
    uint32_t count;
    uint32_t type;   // SYS_TS_RT_*
};
// Both ends count from the same start, one in the text before the change and one after. Replacing
// 2 units at position 5 with 3 units gives start 5, oldEnd 7, newEnd 8, so later positions move by
// newEnd - oldEnd = 1.
struct SysTsTextChange {
    int32_t start;
    int32_t oldEnd;
    int32_t newEnd;
};
// attr names the attribute and value.vt the type of its value, so a reader checks both before
// using the value.
struct SysTsAttrVal {
    SysGuid attr;
    uint32_t overlapId;
    SysVariant value;
};

// The data object of formatted text: the text as one clipboard format in a
// global memory block.
struct SysGlobalTag;
using SysHGlobal = SysGlobalTag*;
// Global memory blocks: a fixed block stays where it is; a moveable one is
// reached through SysGlobalLock, and one of 0 bytes is discarded (it cannot
// be locked). Null when out of memory.
constexpr uint32_t SYS_GMEM_FIXED = 0x0;
// SYS_GMEM_FIXED is 0 and cannot be tested as a bit; a block is fixed when this bit is absent.
// Flags combine, so a zeroed moveable block is 0x2 | 0x40 = 0x42.
constexpr uint32_t SYS_GMEM_MOVEABLE = 0x2;
constexpr uint32_t SYS_GMEM_ZEROINIT = 0x40;
SysHGlobal SysGlobalAlloc(uint32_t flags, size_t bytes);
// SysGlobalTag is only declared, so a handle cannot be dereferenced; the address for reading or
// writing comes from here. Each successful lock needs its own SysGlobalUnlock.
void* SysGlobalLock(SysHGlobal block);   // null: no block, or a discarded one
// false after the last unlock is the normal end of a lock, not an error, so it must not be handled
// as a failure.
bool SysGlobalUnlock(SysHGlobal block);  // false when no lock is left
size_t SysGlobalSize(SysHGlobal block);
void SysGlobalFree(SysHGlobal block);
constexpr uint16_t SYS_CF_UNICODETEXT = 13;
constexpr uint32_t SYS_DVASPECT_CONTENT = 1;
constexpr uint32_t SYS_TYMED_HGLOBAL = 1;
// Describes a request rather than data: which format, for which aspect, and in tymed the kinds of
// storage the caller accepts.
struct SysFormatEtc {
    uint16_t format;
    void* targetDevice;
    uint32_t aspect;
    int32_t index;
    uint32_t tymed;
};
// tymed tells what kind of storage is held. The fields have no defaults, so whoever fills a medium
// must set releaser to null when there is none; SysReleaseStgMedium chooses by it what to free.
struct SysStgMedium {
    uint32_t tymed;
    SysHGlobal global;
    CSysUnknown* releaser;
};
// Frees what a medium holds: its releaser's reference when it has one, else
// its global block.
void SysReleaseStgMedium(SysStgMedium* medium);
class CSysDataObject : public CSysUnknown {
public:
    // The object supplies the storage and the caller ends up owning it, to be freed with
    // SysReleaseStgMedium. In GetDataHere the caller brings the storage instead.
    virtual SysHResult GetData(const SysFormatEtc* format, SysStgMedium* medium) = 0;
    virtual SysHResult GetDataHere(const SysFormatEtc* format, SysStgMedium* medium) = 0;
    virtual SysHResult QueryGetData(const SysFormatEtc* format) = 0;
    virtual SysHResult GetCanonicalFormatEtc(const SysFormatEtc* in, SysFormatEtc* out) = 0;
    // release says who owns the medium after a successful call: with true the data object takes it
    // over and must free it, with false it stays the caller's.
    virtual SysHResult SetData(const SysFormatEtc* format, SysStgMedium* medium, bool release) = 0;
    virtual SysHResult EnumFormatEtc(uint32_t direction, CSysUnknown** formats) = 0;
    virtual SysHResult DAdvise(const SysFormatEtc* format, uint32_t flags, CSysUnknown* sink, uint32_t* cookie) = 0;
    virtual SysHResult DUnadvise(uint32_t cookie) = 0;
    virtual SysHResult EnumDAdvise(CSysUnknown** advises) = 0;
};

// Work on the text happens under a lock: the framework calls RequestLock, the store answers with
// OnLockGranted on its sink, and inside that call the framework reads and edits. A store returns
// SYS_TS_E_NOLOCK when the lock needed for a call is not held.
class CSysTextStoreAcp : public CSysUnknown {
public:
    // mask holds SYS_TS_AS_* bits, the kinds of change the sink wants to hear about.
    virtual SysHResult AdviseSink(const SysGuid& iid, CSysUnknown* sink, uint32_t mask) = 0;
    // Names the sink by pointer, unlike CSysTfSource::UnadviseSink, which takes a cookie. The
    // store therefore has to remember which sink it was given.
    virtual SysHResult UnadviseSink(CSysUnknown* sink) = 0;
    // session: the result of the sink's OnLockGranted, or why it was not
    // granted now.
    virtual SysHResult RequestLock(uint32_t flags, SysHResult* session) = 0;
    virtual SysHResult GetStatus(SysTsStatus* status) = 0;
    virtual SysHResult QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* resultStart,
                                   int32_t* resultEnd) = 0;
    // count is the room in selections, and fetched tells how many entries were filled; the rest
    // must not be read.
    virtual SysHResult GetSelection(uint32_t index, uint32_t count, SysTsSelectionAcp* selections,
                                    uint32_t* fetched) = 0;
    virtual SysHResult SetSelection(uint32_t count, const SysTsSelectionAcp* selections) = 0;
    // Two buffers are filled independently, text up to maxUnits and runs up to maxRuns, each with
    // its own count out. When a buffer is too small for the range, next tells where to go on.
    virtual SysHResult GetText(int32_t start, int32_t end, char16_t* text, uint32_t maxUnits, uint32_t* units,
                               SysTsRunInfo* runs, uint32_t maxRuns, uint32_t* runCount, int32_t* next) = 0;
    // change reports the edit in the terms of SysTsTextChange, which lets the caller adjust
    // positions it holds behind the replaced part.
    virtual SysHResult SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text, uint32_t count,
                               SysTsTextChange* change) = 0;
    virtual SysHResult GetFormattedText(int32_t start, int32_t end, CSysDataObject** data) = 0;
    virtual SysHResult GetEmbedded(int32_t position, const SysGuid& service, const SysGuid& iid,
                                   CSysUnknown** object) = 0;
    virtual SysHResult QueryInsertEmbedded(const SysGuid* service, const SysFormatEtc* format,
                                           bool* insertable) = 0;
    virtual SysHResult InsertEmbedded(uint32_t flags, int32_t start, int32_t end, CSysDataObject* data,
                                      SysTsTextChange* change) = 0;
    virtual SysHResult InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count, int32_t* start,
                                             int32_t* end, SysTsTextChange* change) = 0;
    virtual SysHResult InsertEmbeddedAtSelection(uint32_t flags, CSysDataObject* data, int32_t* start,
                                                 int32_t* end, SysTsTextChange* change) = 0;
    // The Request calls do not return values themselves: the store notes the attributes asked for,
    // and RetrieveRequestedAttrs then hands them over. The order matters, since a new request
    // replaces what the retrieval delivers.
    virtual SysHResult RequestSupportedAttrs(uint32_t flags, uint32_t count, const SysGuid* attrs) = 0;
    virtual SysHResult RequestAttrsAtPosition(int32_t position, uint32_t count, const SysGuid* attrs,
                                              uint32_t flags) = 0;
    virtual SysHResult RequestAttrsTransitioningAtPosition(int32_t position, uint32_t count,
                                                           const SysGuid* attrs, uint32_t flags) = 0;
    virtual SysHResult FindNextAttrTransition(int32_t start, int32_t halt, uint32_t count, const SysGuid* attrs,
                                              uint32_t flags, int32_t* next, bool* found,
                                              int32_t* foundOffset) = 0;
    // Collects the outcome of the request before it, at most count entries, with the number
    // written in fetched.
    virtual SysHResult RetrieveRequestedAttrs(uint32_t count, SysTsAttrVal* values, uint32_t* fetched) = 0;
    virtual SysHResult GetEndACP(int32_t* end) = 0;
    // The view is an opaque number that the framework passes back to GetTextExt, GetScreenExt,
    // GetACPFromPoint and GetWnd, so a store must give out one it will recognize there.
    virtual SysHResult GetActiveView(uint32_t* view) = 0;
    virtual SysHResult GetACPFromPoint(uint32_t view, int32_t x, int32_t y, uint32_t flags, int32_t* position) = 0;
    // While the text has no layout yet, the store answers SYS_TS_E_NOLAYOUT and reports
    // OnLayoutChange once positions are known. clipped tells that part of the text is not visible
    // in the rectangle.
    virtual SysHResult GetTextExt(uint32_t view, int32_t start, int32_t end, SysRect* rect, bool* clipped) = 0;
    virtual SysHResult GetScreenExt(uint32_t view, SysRect* rect) = 0;
    virtual SysHResult GetWnd(uint32_t view, SysHwnd* window) = 0;
};

// The framework's side of a text store, handed to AdviseSink.
class CSysTextStoreAcpSink : public CSysUnknown {
public:
    virtual SysHResult OnLayoutChange(uint32_t code, uint32_t view) = 0;
    // Called by the store with the kind of lock granted. The lock lasts for this call, so the
    // store has to keep it in force until the call returns and drop it afterwards.
    virtual SysHResult OnLockGranted(uint32_t flags) = 0;
};
// Adds no operations; the type exists so that the interface can be asked for by its id.
class CSysTextStoreAcpServices : public CSysUnknown {};

// ---------------------------------------------------------------------------
// Framework objects

class CSysTfRange : public CSysUnknown {};
class CSysTfRangeAcp : public CSysTfRange {
public:
    // Gives a length, not an end: start 5 and length 3 cover positions 5 to 7, and the end to pass
    // to a text store is 5 + 3 = 8.
    virtual SysHResult GetExtent(int32_t* start, int32_t* length) = 0;
};

class CSysTfEnumRanges : public CSysUnknown {
public:
    // SYS_S_FALSE when fewer than count were left.
    virtual SysHResult Next(uint32_t count, CSysTfRange** ranges, uint32_t* fetched) = 0;
};

class CSysTfEditRecord : public CSysUnknown {
public:
    // The ranges whose text or any of the properties changed in the edit.
    virtual SysHResult GetTextAndPropertyUpdates(uint32_t flags, const SysGuid* const* properties, uint32_t count,
                                                 CSysTfEnumRanges** ranges) = 0;
};

class CSysTfProperty : public CSysUnknown {
public:
    // For SYS_GUID_PROP_ATTRIBUTE the value is an atom in lVal. CSysTfCategoryMgr::GetGUID turns
    // it into an id, GetDisplayAttributeInfo finds the info object for that id, and
    // GetAttributeInfo gives the SYS_TF_ATTR_* constant. Check vt first: a stretch without the
    // property has SYS_VT_EMPTY.
    virtual SysHResult GetValue(uint32_t editCookie, CSysTfRange* range, SysVariant* value) = 0;
};

class CSysTfCompositionView : public CSysUnknown {
public:
    virtual SysHResult GetRange(CSysTfRange** range) = 0;
};

class CSysTfContext : public CSysUnknown {
public:
    virtual SysHResult GetProperty(const SysGuid& property, CSysTfProperty** object) = 0;
};

class CSysTfContextOwnerCompositionServices : public CSysUnknown {
public:
    // null: every composition of the context.
    virtual SysHResult TerminateComposition(CSysTfCompositionView* composition) = 0;
};

// Makes Pop clear the whole stack of contexts; with flags 0 just the top one goes.
constexpr uint32_t SYS_TF_POPF_ALL = 0x1;
class CSysTfDocumentMgr : public CSysUnknown {
public:
    // store: the program's text store (CSysTextStoreAcp behind CSysUnknown).
    virtual SysHResult CreateContext(uint32_t clientId, uint32_t flags, CSysUnknown* store, CSysTfContext** context,
                                     uint32_t* editCookie) = 0;
    // Creating a context does not put it to use: it has to be pushed onto its document manager,
    // and the one pushed last is on top.
    virtual SysHResult Push(CSysTfContext* context) = 0;
    virtual SysHResult Pop(uint32_t flags) = 0;
};

class CSysTfCompartment : public CSysUnknown {
public:
    virtual SysHResult GetValue(SysVariant* value) = 0;
};
class CSysTfCompartmentMgr : public CSysUnknown {
public:
    virtual SysHResult GetCompartment(const SysGuid& id, CSysTfCompartment** compartment) = 0;
};

constexpr uint32_t SYS_TF_TMAE_UIELEMENTENABLEDONLY = 0x4;
class CSysTfThreadMgr : public CSysUnknown {
public:
    // Undoes an ActivateEx. The two sit on different interfaces, so a program that activates
    // through CSysTfThreadMgrEx must also hold a CSysTfThreadMgr to shut down.
    virtual SysHResult Deactivate() = 0;
    virtual SysHResult CreateDocumentMgr(CSysTfDocumentMgr** documentMgr) = 0;
    // The document whose top context gets the input (null: none).
    virtual SysHResult SetFocus(CSysTfDocumentMgr* documentMgr) = 0;
    virtual SysHResult GetGlobalCompartment(CSysTfCompartmentMgr** compartments) = 0;
};
class CSysTfThreadMgrEx : public CSysUnknown {
public:
    // The client id written here is the one CreateContext asks for, so activation has to come
    // before the first context is made. SYS_TF_CLIENTID_NULL can stand for not activated.
    virtual SysHResult ActivateEx(uint32_t* clientId, uint32_t flags) = 0;
};

class CSysTfKeystrokeMgr : public CSysUnknown {
public:
    // The Test calls ask whether the key would be taken, and KeyDown or KeyUp then really delivers
    // it. When eaten comes back true, the program should leave the key alone, or it would be
    // handled twice.
    virtual SysHResult TestKeyDown(uintptr_t wParam, intptr_t lParam, bool* eaten) = 0;
    virtual SysHResult TestKeyUp(uintptr_t wParam, intptr_t lParam, bool* eaten) = 0;
    virtual SysHResult KeyDown(uintptr_t wParam, intptr_t lParam, bool* eaten) = 0;
    virtual SysHResult KeyUp(uintptr_t wParam, intptr_t lParam, bool* eaten) = 0;
};

// The window system's message calls (SysPeekMessage, SysGetMessage), with
// the framework looking at the messages on the way.
class CSysTfMessagePump : public CSysUnknown {
public:
    // Two outcomes are kept apart: the result code tells whether the framework's call worked, and
    // result holds what the window system's own call returned, here whether there was a message.
    virtual SysHResult PeekMessageA(SysMsg* msg, SysHwnd window, uint32_t min, uint32_t max, uint32_t remove,
                                    bool* result) = 0;
    // result is a number and not a bool because the window system's call has three outcomes: above
    // 0 for a message, 0 for quit and -1 for an error. A loop that tests just for nonzero would go
    // on after an error.
    virtual SysHResult GetMessageA(SysMsg* msg, SysHwnd window, uint32_t min, uint32_t max, int32_t* result) = 0;
};

class CSysTfUiElement : public CSysUnknown {
public:
    virtual SysHResult GetGUID(SysGuid* id) = 0;
};
constexpr uint32_t SYS_TF_CLUIE_DOCUMENTMGR = 0x1;
// Bits of GetUpdatedFlags, so several can be set at once: a new count together with new strings is
// 0x2 | 0x8 = 0xA. A reader tests each bit instead of comparing the whole value.
constexpr uint32_t SYS_TF_CLUIE_COUNT = 0x2;
constexpr uint32_t SYS_TF_CLUIE_SELECTION = 0x4;
constexpr uint32_t SYS_TF_CLUIE_STRING = 0x8;
constexpr uint32_t SYS_TF_CLUIE_PAGEINDEX = 0x10;
constexpr uint32_t SYS_TF_CLUIE_CURRENTPAGE = 0x20;
class CSysTfCandidateListUiElement : public CSysTfUiElement {
public:
    virtual SysHResult GetUpdatedFlags(uint32_t* flags) = 0;
    virtual SysHResult GetCount(uint32_t* count) = 0;
    virtual SysHResult GetSelection(uint32_t* index) = 0;
    // The text written is the receiver's and has to go back through SysTfFreeString, once for each
    // string fetched.
    virtual SysHResult GetString(uint32_t index, char16_t** text) = 0;
    // The first candidate of each page; with index null just the number of
    // pages, else at most size of them.
    virtual SysHResult GetPageIndex(uint32_t* index, uint32_t size, uint32_t* pageCount) = 0;
    // Sets the paging in the same form GetPageIndex reports it: ten candidates in pages of four
    // are the starts 0, 4 and 8 with pageCount 3.
    virtual SysHResult SetPageIndex(const uint32_t* index, uint32_t pageCount) = 0;
    virtual SysHResult GetCurrentPage(uint32_t* page) = 0;
};
// Adds control to the read-only list. Not every candidate list needs to offer it, so the program
// asks for it with QueryInterface and must cope with a refusal.
class CSysTfCandidateListUiElementBehavior : public CSysTfCandidateListUiElement {
public:
    virtual SysHResult SetSelection(uint32_t index) = 0;
    virtual SysHResult Abort() = 0;
};
// These bits overlap in value with the SYS_TF_CLUIE_* ones but differ in meaning: 0x8 is the error
// index here and the strings there. Flags must be read with the set that belongs to the interface
// they came from.
constexpr uint32_t SYS_TF_RIUIE_CONTEXT = 0x1;
constexpr uint32_t SYS_TF_RIUIE_STRING = 0x2;
constexpr uint32_t SYS_TF_RIUIE_MAXREADINGSTRINGLENGTH = 0x4;
constexpr uint32_t SYS_TF_RIUIE_ERRORINDEX = 0x8;
constexpr uint32_t SYS_TF_RIUIE_VERTICALORDER = 0x10;
class CSysTfReadingInformationUiElement : public CSysTfUiElement {
public:
    virtual SysHResult GetUpdatedFlags(uint32_t* flags) = 0;
    virtual SysHResult GetString(char16_t** text) = 0;
    virtual SysHResult IsVerticalOrderPreferred(bool* vertical) = 0;
    virtual SysHResult GetErrorIndex(uint32_t* index) = 0;
};
class CSysTfUiElementMgr : public CSysUnknown {
public:
    virtual SysHResult GetUIElement(uint32_t id, CSysTfUiElement** element) = 0;
};

class CSysTfCategoryMgr : public CSysUnknown {
public:
    // Registering the same id again gives the same atom, and the first atom is 1, so a caller can
    // use 0 for none.
    virtual SysHResult RegisterGUID(const SysGuid& id, uint32_t* atom) = 0;
    // An unknown atom gives SYS_GUID_NULL together with SYS_E_FAIL, so id holds a defined value
    // either way.
    virtual SysHResult GetGUID(uint32_t atom, SysGuid* id) = 0;
};

// How an input processor shows a stretch of composition.
constexpr int32_t SYS_TF_ATTR_INPUT = 0;
constexpr int32_t SYS_TF_ATTR_TARGET_CONVERTED = 1;
constexpr int32_t SYS_TF_ATTR_CONVERTED = 2;
constexpr int32_t SYS_TF_ATTR_TARGET_NOTCONVERTED = 3;
constexpr int32_t SYS_TF_ATTR_INPUT_ERROR = 4;
// The last of the values 0 to 5 that DisplayAttributeMgr finds by index. A further one needs
// another entry in ATTRIBUTE_IDS and a higher loop bound there.
constexpr int32_t SYS_TF_ATTR_FIXEDCONVERTED = 5;
// Negative to stay clear of the indexes 0 to 5; it has an id of its own, ATTRIBUTE_OTHER, that is
// checked before them.
constexpr int32_t SYS_TF_ATTR_OTHER = -1;
struct SysTfDisplayAttribute {
    int32_t attr;   // SYS_TF_ATTR_*
};
class CSysTfDisplayAttributeInfo : public CSysUnknown {
public:
    virtual SysHResult GetAttributeInfo(SysTfDisplayAttribute* attribute) = 0;
};
class CSysTfDisplayAttributeMgr : public CSysUnknown {
public:
    // clsid may be null when the caller does not care which processor owns the attribute. For an
    // id that is not known, info becomes null and the result is SYS_E_INVALIDARG.
    virtual SysHResult GetDisplayAttributeInfo(const SysGuid& id, CSysTfDisplayAttributeInfo** info,
                                               SysGuid* clsid) = 0;
};

class CSysTfInputProcessorProfiles : public CSysUnknown {
public:
    // Writes 0 and returns SYS_E_FAIL when no language is set, so the result has to be checked
    // before the value is used as a language.
    virtual SysHResult GetCurrentLanguage(uint16_t* langId) = 0;
};
