// An input method for tests: installs layouts with their input methods'
// files and plays what the user and the input method do, through the engine
// behind sys/ime/ime.h and sys/ime/tsf.h. One at a time; the engine goes
// back to no input method when it ends.
//
// The input method acts on the focus window (SysGetFocus) and its context,
// and the window hears about it through its procedure, as it would from the
// platform.
#pragma once

#include "sys/ime/ime.h"
#include "sys/ime/tsf.h"

#include <cstdint>
#include <vector>

struct SysFakeLayout {
    SysHkl layout = 0;                   // e.g. 0xE0010411
    const char* name = nullptr;          // null: from the handle ("E0010411", "00000411")
    const char* fileName = nullptr;      // the input method's file; null: a plain layout
    bool hasVersion = true;
    uint16_t version[4] = {};            // major, minor, build, revision
    uint32_t versionInfoBytes = 0;       // what the version resource takes; 0: a usual size
    bool getReadingString = false;       // the file's exports
    bool showReadingWindow = false;
};

// One step of a composition: the result, if any, comes first, then the
// composition as it stands after the step; both in one composition message
// (the start message first when none was going on).
struct SysFakeComposition {
    const char16_t* result = nullptr;      // null or empty: none
    const char16_t* text = nullptr;        // null: the composition is not touched
    const uint8_t* attributes = nullptr;   // one per unit of text; null: all SYS_ATTR_INPUT
    const uint32_t* clauses = nullptr;     // offsets 0, ..., length; null: one clause
    uint32_t clauseCount = 0;
    int32_t cursor = -1;                   // units into text; -1: its end
    const char16_t* reading = nullptr;     // the composition's reading
    uint32_t extraFlags = 0;               // added to the change flags (SYS_CS_*)
    bool end = false;                      // then the composition ends
};

struct SysFakeCandidates {
    const char16_t* const* strings = nullptr;
    uint32_t count = 0;
    uint32_t selection = 0;
    uint32_t pageStart = 0;
    uint32_t pageSize = 9;
    uint32_t style = SYS_IME_CAND_READ;
};

// The input method's private memory: piece 0 is the context's data block;
// a pointer writes the address of another piece (plus targetOffset) as a
// pointer-sized little-endian word at offset.
struct SysFakePointer {
    uint32_t offset;
    uint32_t piece;
    uint32_t targetOffset;
};
struct SysFakePrivatePiece {
    const void* bytes = nullptr;   // null: zeros
    uint32_t size = 0;
    const SysFakePointer* pointers = nullptr;
    uint32_t pointerCount = 0;
};

// What the input method shows and was told.
struct SysFakeImeUi {
    SysHwnd ownUiWindow;          // the window its own windows serve (null: none)
    uint32_t ownUiFlags;          // SYS_ISC_* it was given
    bool readingWindowShown;      // of the focus context
    bool hasCompositionForm;
    SysCompositionForm compositionForm;
    bool hasCandidateForm;        // list 0
    SysCandidateForm candidateForm;
    bool languageBarHidden;
    bool textFrameServiceDisabled;
    int openContextLocks;         // locks of contexts and their blocks not undone
    int openContextGets;          // contexts taken and not released
};

// Display attributes a framework composition may show besides 0 to 5.
constexpr int8_t SYS_FAKE_ATTR_OTHER = -1;     // the framework's "other"
constexpr int8_t SYS_FAKE_ATTR_UNKNOWN = -2;   // not known to the display-attribute manager

class SysFakeInputMethod {
public:
    SysFakeInputMethod();
    ~SysFakeInputMethod();
    SysFakeInputMethod(const SysFakeInputMethod&) = delete;
    SysFakeInputMethod& operator=(const SysFakeInputMethod&) = delete;

    // ---- What is installed
    // False for a handle already installed. The first input-method layout
    // brings the input method manager (contexts) and the language bar.
    bool InstallLayout(const SysFakeLayout& layout);
    // The input method manager of an older system lacks this export.
    void HideImmExport(const char* name);
    // The framework's classes are there (SysCoCreateInstance works).
    void SetTsfAvailable(bool available);

    // ---- The input method of the current layout (and the framework's
    // compartments): tells the focus window and the compartment sinks.
    bool SetOpen(bool open);
    bool SetConversion(uint32_t conversion, uint32_t sentence = 0);

    // ---- The focus window's context. False without one.
    bool Compose(const SysFakeComposition& step);
    bool OpenCandidates(uint32_t list, const SysFakeCandidates& candidates);
    bool ChangeCandidates(uint32_t list, const SysFakeCandidates& candidates);
    bool CloseCandidates(uint32_t list);
    // What "GetReadingString" reports.
    bool SetReading(const char16_t* reading, int32_t errorIndex, bool vertical);
    bool SetPrivateData(const SysFakePrivatePiece* pieces, uint32_t count);
    // The input method's private notification, with its value.
    bool NotifyPrivate(intptr_t value);
    bool SendImeChar(char16_t unit);
    bool SendImeKey(uint32_t vk, bool down);
    // A character the input method passes on as an ordinary one.
    bool PostChar(char16_t unit, intptr_t lParam);

    SysFakeImeUi Ui() const;

    // ---- A text input processor of the framework, on the focused
    // document's top context.
    bool TsfActivateProfile(uint32_t profileType, uint16_t langId, const SysGuid& profile, SysHkl layout);
    bool TsfSetCompartment(const SysGuid& compartment, int32_t value);
    // Replaces the composition (starting one over the selection when none
    // is going on); attributes: one per unit, 0 to 5 or SYS_FAKE_ATTR_*.
    bool TsfCompose(const char16_t* text, const int8_t* attributes = nullptr, int32_t cursor = -1,
                    bool interim = false);
    // Ends the composition, with text in its place (null: as it is).
    bool TsfCommit(const char16_t* text = nullptr);
    bool TsfShowCandidates(const char16_t* const* strings, uint32_t count, uint32_t selection, uint32_t pageSize,
                           const SysGuid& elementId, uint32_t updatedFlags = SYS_TF_CLUIE_STRING |
                                                                              SYS_TF_CLUIE_COUNT |
                                                                              SYS_TF_CLUIE_SELECTION);
    bool TsfEndCandidates();
    bool TsfShowReading(const char16_t* text, int32_t errorIndex, bool vertical);
    bool TsfEndReading();

    // The candidate element's page starts and selection (false: none shown).
    bool TsfCandidatePages(std::vector<uint32_t>* pages, uint32_t* selection) const;
    // Whether the input processor draws the element itself.
    bool TsfCandidatesOwnUi() const;
    bool TsfReadingOwnUi() const;
    // Framework objects alive (the program's sinks and store not counted).
    int TsfLiveObjects() const;
    int TsfLayoutChanges() const;
    // Global memory blocks alive, and whether new ones fail (out of memory).
    int TsfLiveGlobals() const;
    void TsfFailGlobalAlloc(bool fail);
};
