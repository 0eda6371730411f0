// The input-method engine's state, shared by the calls of ime.h and tsf.h
// and by the fake that plays an input method (ime_testing.h). Not part of the
// interface.
#pragma once

#include "sys/ime/ime.h"
#include "sys/ime/tsf.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ISysIme {

struct Layout {
    SysHkl hkl = 0;
    std::string name;   // 8 hex digits
    std::string file;   // the input method's file; empty for a plain layout
    bool hasVersion = false;
    uint16_t version[4] = {};   // major, minor, build, revision
    uint32_t versionInfoBytes = 0;
    bool getReadingString = false;
    bool showReadingWindow = false;
    // The input method's own state.
    bool open = false;
    uint32_t conversion = 0;
    uint32_t sentence = 0;
};

struct CandidateList {
    bool open = false;
    std::vector<std::u16string> strings;
    uint32_t selection = 0;
    uint32_t pageStart = 0;
    uint32_t pageSize = 0;
    uint32_t style = SYS_IME_CAND_READ;
};

// A piece of the input method's private memory: the data block is piece 0.
struct PrivatePiece {
    std::vector<uint8_t> bytes;
};

}  // namespace ISysIme

struct SysHimccTag {
    std::vector<ISysIme::PrivatePiece> pieces;
    int locks = 0;
};

struct SysHimcTag {
    SysHwnd defaultOf = nullptr;   // the window this is the default context of
    int gets = 0;                  // taken by SysImmGetContext, not yet released
    int locks = 0;
    bool composing = false;
    std::u16string comp;
    std::vector<uint8_t> attributes;   // one per unit of comp
    std::vector<uint32_t> clauses;     // offsets into comp: 0, ..., length
    uint32_t cursor = 0;
    uint32_t deltaStart = 0;
    std::u16string compReading;
    std::u16string result;
    // What the input method's reading-string export reports.
    std::u16string reading;
    int32_t readingError = -1;
    bool readingVertical = false;
    bool readingWindowShown = true;
    ISysIme::CandidateList lists[SYS_IMM_CANDIDATE_LISTS];
    SysHimccTag privateData;
    SysInputContext view = {};
    bool hasCompositionForm = false;
    SysCompositionForm compositionForm = {};
    bool hasCandidateForm[SYS_IMM_CANDIDATE_LISTS] = {};
    SysCandidateForm candidateForms[SYS_IMM_CANDIDATE_LISTS] = {};
};

struct SysImeModuleTag {
    bool imm = false;
    std::string file;
    int refs = 0;
};

namespace ISysIme {

struct GuidLess {
    bool operator()(const SysGuid& a, const SysGuid& b) const;
};

class ThreadMgr;
class Compartment;
class CandidateElement;
class ReadingElement;
class Context;
class DocumentMgr;

struct Tsf {
    bool available = false;
    int coInit = 0;
    int liveObjects = 0;
    // The active profile.
    bool inputProcessor = false;
    uint16_t langId = 0;
    std::map<SysGuid, SysVariant, GuidLess> compartments;
    std::vector<SysGuid> atoms;   // the category manager's: atom = index + 1
    // Live objects the engine finds its way to (not counted references).
    ThreadMgr* threadMgr = nullptr;
    std::vector<Compartment*> compartmentObjects;
    // The elements shown (counted references).
    CandidateElement* candidates = nullptr;
    ReadingElement* reading = nullptr;
    uint32_t nextElementId = 1;
    uint32_t nextCookie = 1;
    // What the input processor draws itself because a sink asked it to.
    bool candidatesOwnUi = false;
    bool readingOwnUi = false;
    int layoutChanges = 0;   // OnLayoutChange calls from the stores
    // Global memory blocks (global.cpp).
    int liveGlobals = 0;
    bool failGlobalAlloc = false;
};

struct Engine {
    std::vector<Layout> layouts;   // [0] is the US layout
    size_t current = 0;
    bool immEnabled = false;       // an input-method layout is installed
    std::vector<std::string> hiddenExports;
    std::vector<SysHimcTag*> contexts;              // live, owned
    std::map<SysHwnd, SysHimcTag*> associated;      // explicit (null: none)
    std::map<SysHwnd, SysHimcTag*> defaults;
    bool languageBar = false;          // shown while an input method is installed
    bool languageBarHidden = false;
    bool textFrameServiceDisabled = false;
    std::map<SysHwnd, uint32_t> lastKey;
    SysHwnd ownUiWindow = nullptr;     // the window the input method's own windows serve
    uint32_t ownUiFlags = 0;
    std::vector<SysImeModuleTag*> modules;
    Tsf tsf;
};

Engine& Eng();
// Back to the null engine: no input method, no contexts.
void Reset();

Layout& CurrentLayout();
Layout* FindLayout(SysHkl hkl);
Layout* FindLayoutByFile(const char* file);
bool IsImeLayout(const Layout& layout);
bool SameFileName(const std::string& a, const char* b);

SysHimcTag* CheckContext(SysHimc context);   // asserts a non-null one is live
// The window's context, its default one made when first asked for; not
// counted as taken.
SysHimcTag* WindowContext(SysHwnd window);
SysHimcTag* FocusContext();
SysHwnd ContextWindow(SysHimcTag* context);  // the window to tell about it

intptr_t Send(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool Post(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The input method's side of a context.
void SendComposition(SysHimcTag* context, uint32_t flags, bool end);
void Notify(SysHimcTag* context, uint32_t code, intptr_t lParam);
bool CloseCandidates(SysHimcTag* context, uint32_t list);
bool TurnPage(SysHimcTag* context, uint32_t list, bool down);
bool KeyIsTaken(uint32_t vk, bool busy);


// The framework's side (tsf_*.cpp).
void TsfReset();
void TsfSetCompartment(const SysGuid& id, int32_t value);
bool TsfActivateProfile(uint32_t type, uint16_t langId, const SysGuid& profile, SysHkl layout);
bool TsfCompose(const char16_t* text, const int8_t* attributes, int32_t cursor, bool interim);
bool TsfCommit(const char16_t* text);
bool TsfComposing();
bool TsfShowCandidates(const std::vector<std::u16string>& strings, uint32_t selection, uint32_t pageSize,
                       const SysGuid& id, uint32_t updatedFlags);
bool TsfEndCandidates();
bool TsfShowReading(const std::u16string& text, int32_t errorIndex, bool vertical);
bool TsfEndReading();
bool TsfKeyIsTaken(uint32_t vk);
// The pages of the candidate element, for tests to see re-pagination.
bool TsfCandidatePages(std::vector<uint32_t>* pages, uint32_t* selection);

}  // namespace ISysIme
