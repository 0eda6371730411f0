// The framework objects and the engine's life: start, attach, stop, the
// focus documents, full screen, the edit controls' commands, the message
// pump and the status of the input processor.
#include "base/os/ime/imetsf.h"

#include "base/os/ime/imelayer.h"
#include "base/os/ime/imelayer_internal.h"
#include "base/os/ime/imetsf_internal.h"
#include "base/rtl/mem/mem.h"

namespace {

// Set as the last step of a successful ImeTsfStart and cleared by ImeTsfStop. Attach, enable,
// disable and focus calls do nothing while it is false, so they never see a half-built set of
// objects.
bool s_available;      // every framework object was created
bool s_shuttingDown;   // silences what arrives while the objects go
bool s_focused;        // the game document has the framework's focus
bool s_ownUi;          // the input processor draws its own windows
// Remembered so that ImeTsfStop balances SysCoInitialize only if it succeeded.
bool s_coInitialized;
// Kept apart from s_available because the framework is created in ImeTsfStart but activated only
// in ImeTsfAttach, which may fail or never run.
bool s_activated;
// Counts objects built and destroyed through TImeTsfObject, not their references.
int s_liveObjects;

CSysTfThreadMgr* s_ptm;
CSysTfCategoryMgr* s_categoryMgr;
CSysTfKeystrokeMgr* s_keystrokeMgr;
CSysTfMessagePump* s_messagePump;
CSysTfDisplayAttributeMgr* s_displayAttributeMgr;
CSysTfInputProcessorProfiles* s_profiles;
// Focus moves between these two documents. Only the game document is given the store's context, so
// focusing the empty one leaves input processors without our text to edit.
CSysTfDocumentMgr* s_emptyDocument;
CSysTfDocumentMgr* s_gameDocument;
uint32_t s_clientId;

CImeTsfUiElementSink* s_uiElementSink;
CImeTsfProfileSink* s_profileSink;
CImeTsfCompartmentSink* s_compartmentSink;
CImeTsfStore* s_store;

// The pointer comes back untyped and is cast unchecked, so T must be the very interface that iid
// names. On success the caller owns one reference; on failure *object is left as it was.
template <class T>
bool Create(const SysGuid& clsid, const SysGuid& iid, T** object) {
    void* p = nullptr;
    if (SysFailed(SysCoCreateInstance(clsid, iid, &p)) || !p)
        return false;
    *object = static_cast<T*>(p);
    return true;
}

void CompartmentChanged(void*, const SysGuid& compartment) {
    const uint16_t langId = ImeTsfCurrentLanguage();
    // Korean input processors keep their open state in the conversion mode.
    if (TsfPrimaryLanguage(langId) == TSF_PRIMARY_KOREAN &&
        !SysIsEqualGuid(compartment, SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE))
        return;
    // The event carries no value, so the report reads the compartment afresh.
    ImeTsfReportStatus(langId);
}

void SetFocus(CSysTfDocumentMgr* document) {
    if (s_ptm && document)
        s_ptm->SetFocus(document);
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine state

bool ImeTsfShuttingDown() { return s_shuttingDown; }
bool ImeTsfFocused() { return s_focused; }
bool ImeTsfOwnUi() { return s_ownUi; }
CSysTfThreadMgr* ImeTsfThreadMgr() { return s_ptm; }
CSysTfCategoryMgr* ImeTsfCategoryMgr() { return s_categoryMgr; }
CSysTfDisplayAttributeMgr* ImeTsfDisplayAttributeMgr() { return s_displayAttributeMgr; }
CSysTfInputProcessorProfiles* ImeTsfProfiles() { return s_profiles; }

int ImeTsfLiveObjects() { return s_liveObjects; }
void ImeTsfObjectMade() { ++s_liveObjects; }
void ImeTsfObjectGone() { --s_liveObjects; }

// A result of 0 matches no primary language, so callers then take the non-Korean path.
uint16_t ImeTsfCurrentLanguage() {
    uint16_t langId = 0;
    if (!s_profiles || SysFailed(s_profiles->GetCurrentLanguage(&langId)))
        return 0;
    return langId;
}

// The record travels by address, so it comes from the heap and is not freed here. Zeroed memory
// leaves the fields not set here at 0.
void ImeTsfPostInputRecord(uint32_t type, int32_t x, uint32_t code, uint32_t extra) {
    auto* record = static_cast<ImeInputRecord*>(MEM_ALLOC_ZERO(sizeof(ImeInputRecord)));
    record->type = type;
    record->x = x;
    record->code = code;
    record->extra = extra;
    ImePostProgram(IME_MSG_RECORD, 0, 0, uintptr_t(record));
}

void ImeTsfReportStatus(uint16_t langId) {
    if (!s_ptm)
        return;
    const bool korean = TsfPrimaryLanguage(langId) == TSF_PRIMARY_KOREAN;
    CSysTfCompartmentMgr* compartments = nullptr;
    if (SysFailed(s_ptm->GetGlobalCompartment(&compartments)) || !compartments)
        return;
    CSysTfCompartment* compartment = nullptr;
    SysHResult hr = compartments->GetCompartment(
        korean ? SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE : SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, &compartment);
    // Released before the result is checked, so the early return below leaks nothing.
    compartments->Release();
    if (SysFailed(hr) || !compartment)
        return;
    SysVariant var = {};
    hr = compartment->GetValue(&var);
    compartment->Release();
    if (SysFailed(hr))
        return;
    // A compartment nobody has set yet holds no number: the input method
    // counts as closed. Korean conversion modes carry the native bit with
    // others (full shape), so only that bit is asked.
    bool open = false;
    // For example, a Korean mode of 9 has bit 1 set and counts as open, while 8 counts as closed.
    // In any other language each nonzero value, 8 included, means open.
    if (var.vt == SYS_VT_I4)
        open = korean ? (var.lVal & 1) != 0 : var.lVal != 0;
    if (s_focused && !s_shuttingDown)
        ImeTsfPostInputRecord(IME_INPUT_STATUS, 1, open ? 1 : 0, ImeLangFromLayout(langId));
}

// Does nothing until ImeTsfAttach has made the sink. The profile sink is advised earlier than
// that, in ImeTsfStart.
void ImeTsfWatchCompartments() {
    if (!s_compartmentSink || !s_ptm)
        return;
    s_compartmentSink->Watch(s_ptm, SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
    s_compartmentSink->Watch(s_ptm, SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE);
}

// ---------------------------------------------------------------------------
// Life

bool ImeTsfStart() {
    if (s_available)
        return true;
    // ImeTsfStop leaves this flag true, so a restart must clear it or no status would ever be
    // posted.
    s_shuttingDown = false;
    bool made = false;
    if (SysSucceeded(SysCoInitialize())) {
        s_coInitialized = true;
        // The chain stops at the first failure, and its order matters: the keystroke manager, the
        // message pump and both documents are obtained from the thread manager.
        made = Create(SYS_CLSID_TF_THREADMGR, SYS_IID_TF_THREADMGR, &s_ptm) &&
               Create(SYS_CLSID_TF_CATEGORYMGR, SYS_IID_TF_CATEGORYMGR, &s_categoryMgr) &&
               (s_keystrokeMgr = TsfAsk<CSysTfKeystrokeMgr>(s_ptm, SYS_IID_TF_KEYSTROKEMGR)) != nullptr &&
               (s_messagePump = TsfAsk<CSysTfMessagePump>(s_ptm, SYS_IID_TF_MESSAGEPUMP)) != nullptr &&
               Create(SYS_CLSID_TF_DISPLAYATTRIBUTEMGR, SYS_IID_TF_DISPLAYATTRIBUTEMGR, &s_displayAttributeMgr) &&
               SysSucceeded(s_ptm->CreateDocumentMgr(&s_emptyDocument)) && s_emptyDocument &&
               SysSucceeded(s_ptm->CreateDocumentMgr(&s_gameDocument)) && s_gameDocument;
        if (made) {
            s_uiElementSink = new CImeTsfUiElementSink;
            made = s_uiElementSink->Advise(s_ptm) &&
                   Create(SYS_CLSID_TF_INPUTPROCESSORPROFILES, SYS_IID_TF_INPUTPROCESSORPROFILES, &s_profiles);
        }
        if (made) {
            s_profileSink = new CImeTsfProfileSink;
            made = s_profileSink->Advise(s_ptm);
        }
    }
    if (!made) {
        // ImeTsfStop tests each pointer and flag, so it can also undo a start that broke off
        // halfway.
        ImeTsfStop();
        return false;
    }
    s_available = true;
    return true;
}

bool ImeTsfAvailable() { return s_available; }

// Takes effect for one window only: once a store exists, later calls return at once until
// ImeTsfStop. A failed activation creates no store, so the call can be repeated.
void ImeTsfAttach(SysHwnd window) {
    if (!s_available || s_store)
        return;
    CSysTfThreadMgrEx* ex = TsfAsk<CSysTfThreadMgrEx>(s_ptm, SYS_IID_TF_THREADMGREX);
    if (!ex)
        return;
    // The flag admits only input processors that support UI elements, which the game needs in
    // order to draw their lists itself in full screen.
    const SysHResult hr = ex->ActivateEx(&s_clientId, SYS_TF_TMAE_UIELEMENTENABLEDONLY);
    ex->Release();
    if (SysFailed(hr))
        return;
    s_activated = true;
    s_store = new CImeTsfStore(window);
    if (!s_store->Connect(s_gameDocument, s_clientId))
        return;
    s_compartmentSink = new CImeTsfCompartmentSink(CompartmentChanged, nullptr);
    ImeTsfWatchCompartments();
}

// The flag goes up first because disconnecting and unadvising can still cause callbacks. A second
// call finds null pointers and cleared flags and has nothing left to release.
void ImeTsfStop() {
    s_shuttingDown = true;
    if (s_store) {
        s_store->Disconnect();
        TsfRelease(&s_store);
    }
    TsfRelease(&s_displayAttributeMgr);
    TsfRelease(&s_emptyDocument);
    if (s_gameDocument) {
        // Pops every context still on the document before our reference to it goes.
        s_gameDocument->Pop(SYS_TF_POPF_ALL);
        TsfRelease(&s_gameDocument);
    }
    TsfRelease(&s_messagePump);
    TsfRelease(&s_keystrokeMgr);
    TsfRelease(&s_categoryMgr);
    if (s_uiElementSink) {
        // Each sink is detached before its release, since its LastRelease asserts that it no
        // longer holds the thread manager.
        s_uiElementSink->Unadvise();
        TsfRelease(&s_uiElementSink);
    }
    if (s_profileSink) {
        s_profileSink->Unadvise();
        TsfRelease(&s_profileSink);
    }
    if (s_compartmentSink) {
        s_compartmentSink->UnwatchAll();
        TsfRelease(&s_compartmentSink);
    }
    TsfRelease(&s_profiles);
    if (s_ptm) {
        // Deactivation needs the thread manager, so it comes just before that last release.
        if (s_activated)
            s_ptm->Deactivate();
        TsfRelease(&s_ptm);
    }
    s_activated = false;
    s_clientId = SYS_TF_CLIENTID_NULL;
    // Must follow the release of every framework interface above.
    if (s_coInitialized)
        SysCoUninitialize();
    s_coInitialized = false;
    s_available = false;
    s_focused = false;
    s_ownUi = false;
}

// ---------------------------------------------------------------------------
// Focus and full screen

void ImeTsfEnable() {
    if (!s_available)
        return;
    SetFocus(s_gameDocument);
    // Set before the report, which posts nothing while s_focused is false.
    s_focused = true;
    ImeTsfReportStatus(ImeTsfCurrentLanguage());
}

void ImeTsfDisable() {
    if (!s_available)
        return;
    SetFocus(s_emptyDocument);
    s_focused = false;
}

// Applies the remembered choice again: with s_focused true the game document returns, otherwise
// the empty one.
void ImeTsfFocusGained() {
    if (s_available)
        SetFocus(s_focused ? s_gameDocument : s_emptyDocument);
}

void ImeTsfSetFullscreen(bool fullscreen) {
    // s_ownUi starts false, which equals full screen. A first call with true therefore returns
    // here, while one with false goes on and sets s_ownUi to true.
    if (s_ownUi == !fullscreen)
        return;
    // Ended before the switch, so that one composition is not drawn partly by the input processor
    // and partly by the game.
    ImeTsfEndComposition();
    s_ownUi = !fullscreen;
}

// ---------------------------------------------------------------------------
// Commands and the focused control

void ImeTsfEndComposition() {
    if (s_store)
        s_store->EndComposition();
}

void ImeTsfAbortCandidates() {
    if (s_uiElementSink)
        s_uiElementSink->AbortCandidates();
}

void ImeTsfSelectCandidate(uint32_t index) {
    if (s_uiElementSink)
        s_uiElementSink->SelectCandidate(index);
}

void ImeTsfSetText(const char16_t* text, uint32_t count) {
    if (s_store)
        s_store->SetControlText(text, count);
}

void ImeTsfSetSelection(uint32_t caret, uint32_t a, uint32_t b) {
    if (s_store)
        s_store->SetControlSelection(caret, a, b);
}

void ImeTsfSetCaretRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (s_store)
        s_store->SetCaretRect({left, top, right, bottom});
}

// ---------------------------------------------------------------------------
// Message pump

bool ImeTsfPeekMessage(SysMsg* msg) {
    // Stays false if the call fails, so a failure looks like an empty queue.
    bool result = false;
    if (!s_messagePump || SysFailed(s_messagePump->PeekMessageA(msg, nullptr, 0, 0, SYS_PM_NOREMOVE, &result)))
        return false;
    return result;
}

int ImeTsfGetMessage(SysMsg* msg, uint32_t* eaten) {
    *eaten = 0;
    int32_t result = -1;
    if (!s_messagePump || SysFailed(s_messagePump->GetMessageA(msg, nullptr, 0, 0, &result)))
        return -1;
    // Only a positive result is an ordinary message; 0 means quit and -1 an error.
    if (result > 0 && s_keystrokeMgr && (msg->message == SYS_WM_KEYDOWN || msg->message == SYS_WM_KEYUP)) {
        const bool down = msg->message == SYS_WM_KEYDOWN;
        bool tested = false;
        // The test only asks whether the input processor wants the key. The key is handed over
        // below only if it does.
        SysHResult hr = down ? s_keystrokeMgr->TestKeyDown(msg->wParam, msg->lParam, &tested)
                             : s_keystrokeMgr->TestKeyUp(msg->wParam, msg->lParam, &tested);
        if (SysSucceeded(hr) && tested) {
            bool taken = false;
            // This second answer decides: a key that was tested true but not taken leaves eaten at
            // 0.
            hr = down ? s_keystrokeMgr->KeyDown(msg->wParam, msg->lParam, &taken)
                      : s_keystrokeMgr->KeyUp(msg->wParam, msg->lParam, &taken);
            *eaten = SysSucceeded(hr) && taken ? 1 : 0;
        }
    }
    // An eaten key is still returned as a message, so the caller must look at eaten before
    // handling it.
    return result;
}
