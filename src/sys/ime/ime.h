// Input-method editing: the input method manager's calls, the keyboard
// layouts and input-method files behind them, and the engine that plays the
// input method.
//
// There is no input method on this machine. The engine stands in for the
// one the platform would run: by default none is installed (the US layout
// "00000409" alone, no input contexts, every query answers "none"); tests
// install layouts and play an input method through SysFakeInputMethod
// (sys/ime/ime_testing.h), and the engine answers these calls and sends the
// window messages the platform would send, through the window system
// (sys/user/user.h), to the window with the keyboard focus. The Text
// Services Framework side of the same engine is in sys/ime/tsf.h.
// Everything runs on the thread that owns the windows.
//
// Handles belong to the program: a context or data block that was destroyed,
// or that is not a handle at all, is a fatal assertion; null is a failed
// call. Wide text is UTF-16; the "A" forms give the 8-bit code page of the
// current layout's language (936 for Simplified Chinese, ...).
#pragma once

#include "core/endian/endian.h"
#include "sys/user/user.h"

#include <cstddef>
#include <cstdint>

struct SysHimcTag;    // an input context
using SysHimc = SysHimcTag*;
struct SysHimccTag;   // a data block of an input context
using SysHimcc = SysHimccTag*;

// The input-method messages the window system does not name.
constexpr uint32_t SYS_WM_IME_CHAR = 0x0286;      // wParam: the unit, lParam: repeat count
constexpr uint32_t SYS_WM_IME_KEYDOWN = 0x0290;   // wParam: virtual key, lParam as for keys
constexpr uint32_t SYS_WM_IME_KEYUP = 0x0291;

// ---------------------------------------------------------------------------
// Input contexts

// The window's input context: the one associated with it, else its own
// default one; null when none is associated or no input method is installed.
// Every context taken must be given back with SysImmReleaseContext.
SysHimc SysImmGetContext(SysHwnd window);
bool SysImmReleaseContext(SysHwnd window, SysHimc context);
// Associates a context (null: none, so that the input method leaves the
// window alone) and returns the one associated before. When the window has
// the focus it is told: SYS_WM_IME_SETCONTEXT 0 for the old one, 1 with
// SYS_ISC_SHOWUIALL for the new one.
SysHimc SysImmAssociateContext(SysHwnd window, SysHimc context);
SysHimc SysImmCreateContext();
// Windows associated with it are left with none. A window's default context
// is not destroyed (false).
bool SysImmDestroyContext(SysHimc context);

// What a locked context shows of itself: the input method's own data block.
struct SysInputContext {
    SysHimcc privateData;
};
SysInputContext* SysImmLockImc(SysHimc context);
bool SysImmUnlockImc(SysHimc context);
// A data block's bytes and their number. The input method's structures may
// hold pointers to other memory of its own; SysImmGetPrivateSize tells how
// many bytes can be read from such an address (0 when it lies in none of
// its memory), so that a reader checks the structure as well as the block.
void* SysImmLockImcc(SysHimcc block);
bool SysImmUnlockImcc(SysHimcc block);
uint32_t SysImmGetImccSize(SysHimcc block);
size_t SysImmGetPrivateSize(const void* address);

// ---------------------------------------------------------------------------
// Open status and conversion mode

constexpr uint32_t SYS_IME_CMODE_ALPHANUMERIC = 0x0000;
constexpr uint32_t SYS_IME_CMODE_NATIVE = 0x0001;   // Chinese, Hangul, Japanese
constexpr uint32_t SYS_IME_CMODE_KATAKANA = 0x0002;
constexpr uint32_t SYS_IME_CMODE_FULLSHAPE = 0x0008;
constexpr uint32_t SYS_IME_CMODE_NOCONVERSION = 0x0100;
constexpr uint32_t SYS_IME_CMODE_EUDC = 0x0200;
constexpr uint32_t SYS_IME_CMODE_SYMBOL = 0x0400;

// False for a null context. The state belongs to the input method of the
// current layout; a layout without one is closed, mode 0.
bool SysImmGetConversionStatus(SysHimc context, uint32_t* conversion, uint32_t* sentence);
bool SysImmGetOpenStatus(SysHimc context);

// ---------------------------------------------------------------------------
// Composition

// Parts of the composition (the index of SysImmGetCompositionString, and the
// change flags of SYS_WM_IME_COMPOSITION).
constexpr uint32_t SYS_GCS_COMPREADSTR = 0x0001;
constexpr uint32_t SYS_GCS_COMPSTR = 0x0008;
constexpr uint32_t SYS_GCS_COMPATTR = 0x0010;     // one byte per unit: SYS_ATTR_*
constexpr uint32_t SYS_GCS_COMPCLAUSE = 0x0020;   // uint32 offsets: 0, clause starts, length
constexpr uint32_t SYS_GCS_CURSORPOS = 0x0080;    // the return value itself
constexpr uint32_t SYS_GCS_DELTASTART = 0x0100;   // the return value itself: first changed unit
constexpr uint32_t SYS_GCS_RESULTSTR = 0x0800;
// Further flags of SYS_WM_IME_COMPOSITION (Korean interim characters).
constexpr uint32_t SYS_CS_INSERTCHAR = 0x2000;
constexpr uint32_t SYS_CS_NOMOVECARET = 0x4000;

constexpr uint8_t SYS_ATTR_INPUT = 0;
constexpr uint8_t SYS_ATTR_TARGET_CONVERTED = 1;
constexpr uint8_t SYS_ATTR_CONVERTED = 2;
constexpr uint8_t SYS_ATTR_TARGET_NOTCONVERTED = 3;
constexpr uint8_t SYS_ATTR_INPUT_ERROR = 4;
constexpr uint8_t SYS_ATTR_FIXEDCONVERTED = 5;

constexpr int32_t SYS_IMM_ERROR_NODATA = -1;    // an index this call does not know
constexpr int32_t SYS_IMM_ERROR_GENERAL = -2;

// Copies a part of the context's composition into buffer and returns the
// bytes copied; with bytes 0, the bytes the whole part takes. A buffer too
// small gets what fits (whole units, whole characters). The cursor and the
// change start are returned, not copied (in units; in bytes for the A form).
// 0 for a null context or an empty part. The A form gives the layout's code
// page, one attribute per byte and clause offsets in bytes.
int32_t SysImmGetCompositionStringW(SysHimc context, uint32_t index, void* buffer, uint32_t bytes);
int32_t SysImmGetCompositionStringA(SysHimc context, uint32_t index, void* buffer, uint32_t bytes);

// ---------------------------------------------------------------------------
// Candidate lists

// The head of a candidate list as the input method writes it: count uint32
// offsets follow (bytes from the list's start to each string), then the
// strings, each terminated. A context has lists 0 to 3; the notifications
// name them by bit (1 << list).
struct SysCandidateList {
    uint32_t size;        // bytes of the whole list
    uint32_t style;       // SYS_IME_CAND_*
    uint32_t count;
    uint32_t selection;
    uint32_t pageStart;
    uint32_t pageSize;
};
constexpr uint32_t SYS_IME_CAND_READ = 1;
constexpr uint32_t SYS_IME_CAND_CODE = 2;
constexpr uint32_t SYS_IMM_CANDIDATE_LISTS = 4;

inline uint32_t SysCandidateOffset(const SysCandidateList* list, uint32_t i) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(list) + sizeof(SysCandidateList) + 4 * i;
    return EndianLoad32(p);
}

// Copies list index of the context into list; with bytes 0, returns the
// bytes it takes. 0 when the list is not open, for a null context, or when
// bytes is too small.
uint32_t SysImmGetCandidateListW(SysHimc context, uint32_t index, SysCandidateList* list, uint32_t bytes);
uint32_t SysImmGetCandidateListA(SysHimc context, uint32_t index, SysCandidateList* list, uint32_t bytes);

// ---------------------------------------------------------------------------
// Telling the input method

constexpr uint32_t SYS_NI_CLOSECANDIDATE = 0x11;          // index: the list
constexpr uint32_t SYS_NI_SELECTCANDIDATESTR = 0x12;      // index: the list; value: the candidate
constexpr uint32_t SYS_NI_COMPOSITIONSTR = 0x15;          // index: SYS_CPS_*
constexpr uint32_t SYS_NI_SETCANDIDATE_PAGESTART = 0x16;  // index: the list; value: the first candidate
constexpr uint32_t SYS_NI_SETCANDIDATE_PAGESIZE = 0x17;   // index: the list; value: the page size
constexpr uint32_t SYS_CPS_COMPLETE = 1;   // the composition becomes the result
constexpr uint32_t SYS_CPS_CANCEL = 4;     // the composition is dropped

// The input method acts and sends what it would (the list changed or
// closed; the result and the end of the composition). False when there is
// nothing to act on.
bool SysImmNotifyIme(SysHimc context, uint32_t action, uint32_t index, uint32_t value);

// Where the input method would place its own composition and candidate
// windows (it keeps them; nothing is drawn here).
struct SysCompositionForm {
    uint32_t style;   // SYS_CFS_*
    int32_t x, y;
    SysRect area;
};
struct SysCandidateForm {
    uint32_t index;   // the list
    uint32_t style;
    int32_t x, y;
    SysRect area;
};
constexpr uint32_t SYS_CFS_DEFAULT = 0x0000;
constexpr uint32_t SYS_CFS_RECT = 0x0001;
constexpr uint32_t SYS_CFS_POINT = 0x0002;
constexpr uint32_t SYS_CFS_CANDIDATEPOS = 0x0040;
constexpr uint32_t SYS_CFS_EXCLUDE = 0x0080;
bool SysImmSetCompositionWindow(SysHimc context, const SysCompositionForm* form);
bool SysImmSetCandidateWindow(SysHimc context, const SysCandidateForm* form);

// The key the input method took when a key message arrived as
// SYS_VK_PROCESSKEY (229); 229 when it took none.
uint32_t SysImmGetVirtualKey(SysHwnd window);

// Turns the Text Services Framework off for a thread (-1: the process).
bool SysImmDisableTextFrameService(uint32_t threadId);
// The language bar: hiding returns a state whose bit 0 says it was shown
// and is now hidden; restoring with that state shows it again.
uint32_t SysCtfImmHideToolbarWnd();
void SysCtfImmRestoreToolbarWnd(uint32_t state);

// ---------------------------------------------------------------------------
// Keyboard layouts of the engine
//
// What the window system's layout calls should answer (they know only the US
// layout so far). A layout handle holds the language in its low word and the
// device in its high word; input-method layouts have 0xE000 or above there
// ("E0010411"). The US layout SYS_HKL_US "00000409" is always installed.

SysHkl SysImeGetKeyboardLayout();
// The 8 hex digits of the current layout and a terminator.
bool SysImeGetKeyboardLayoutName(char name[9]);
// An installed layout by its name (hex digits, any case); 0 when none.
// SYS_KLF_ACTIVATE makes it current.
SysHkl SysImeLoadKeyboardLayout(const char* name, uint32_t flags);
// Makes layout current and returns the previous one (0: not installed).
// A change sends SYS_WM_INPUTLANGCHANGE (0x51) {character set, layout} to
// the focus window.
SysHkl SysImeActivateKeyboardLayout(SysHkl layout, uint32_t flags);
// Fills up to count handles and returns how many there are (count 0: just
// the number).
uint32_t SysImeGetKeyboardLayoutList(uint32_t count, SysHkl* layouts);

// The input method's file name of a layout ("MSIME.IME"), at most chars - 1
// characters and a terminator; returns the characters without the
// terminator (with chars 0, just that number). 0 for a layout without an
// input method or when the name does not fit.
uint32_t SysImmGetImeFileName(SysHkl layout, char* name, uint32_t chars);

// ---------------------------------------------------------------------------
// Input-method files: the input method manager ("imm32.dll") and each input
// method's own file, with the exports the program looks up by name.

struct SysImeModuleTag;
using SysImeModule = SysImeModuleTag*;
using SysFarProc = void (*)();

// Null for a file that is not there. Names compare ignoring the case of A-Z.
SysImeModule SysImeLoadLibrary(const char* fileName);
bool SysImeFreeLibrary(SysImeModule module);
// Null for an export the file does not have. "imm32.dll" exports the
// SysImm*/SysCtfImm* calls above under the platform's names
// ("ImmGetContext", "ImmLockIMC", "ImmGetIMEFileNameA", "ImmNotifyIME",
// "CtfImmHideToolbarWnd", ...), each with the type of its Sys call; an input
// method's file may export these two:
SysFarProc SysImeGetProcAddress(SysImeModule module, const char* name);

// "GetReadingString": the reading typed so far. Without a buffer (or units
// 0) returns its length in units; else copies at most units of it and
// returns the number copied. Also gives the position of the first wrong
// unit (-1: none), whether the input method prefers it vertical, and the
// longest reading it makes.
using SysImeGetReadingStringProc = uint32_t (*)(SysHimc context, uint32_t units, char16_t* reading,
                                                int32_t* errorIndex, bool* vertical,
                                                uint32_t* maxReadingUnits);
// "ShowReadingWindow": whether the input method shows its own reading window.
using SysImeShowReadingWindowProc = bool (*)(SysHimc context, bool show);

// Version data of an input method's file. The size is what the file's
// version resource takes (0 when the file or its version is missing, with
// the last error set); the data is read into a block of that many bytes;
// "\\" finds the fixed part in it.
struct SysFixedFileInfo {
    uint32_t signature;       // SYS_FIXED_FILE_INFO_SIGNATURE
    uint32_t fileVersionMs;   // major << 16 | minor
    uint32_t fileVersionLs;   // build << 16 | revision
};
constexpr uint32_t SYS_FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD;
uint32_t SysImeGetFileVersionInfoSize(const char* fileName, uint32_t* handle);
bool SysImeGetFileVersionInfo(const char* fileName, uint32_t handle, uint32_t bytes, void* data);
bool SysImeVerQueryValue(const void* data, const char* subBlock, void** value, uint32_t* bytes);

// ---------------------------------------------------------------------------
// The engine and the window system
//
// The engine sends SYS_WM_INPUTLANGCHANGE {character set, layout},
// SYS_WM_IME_STARTCOMPOSITION, SYS_WM_IME_COMPOSITION {last unit, SYS_GCS_* |
// SYS_CS_* flags}, SYS_WM_IME_ENDCOMPOSITION, SYS_WM_IME_SETCONTEXT {1 active
// / 0 not, SYS_ISC_*}, SYS_WM_IME_NOTIFY {SYS_IMN_*, candidate list bits or
// the private value}, SYS_WM_IME_CHAR and SYS_WM_IME_KEYDOWN/UP, and posts
// character and key messages from SysImeDefWindowProc.

constexpr uint32_t SYS_IMN_CLOSESTATUSWINDOW = 1;
constexpr uint32_t SYS_IMN_OPENSTATUSWINDOW = 2;
constexpr uint32_t SYS_IMN_CHANGECANDIDATE = 3;
constexpr uint32_t SYS_IMN_CLOSECANDIDATE = 4;
constexpr uint32_t SYS_IMN_OPENCANDIDATE = 5;
constexpr uint32_t SYS_IMN_SETCONVERSIONMODE = 6;
constexpr uint32_t SYS_IMN_SETSENTENCEMODE = 7;
constexpr uint32_t SYS_IMN_SETOPENSTATUS = 8;
constexpr uint32_t SYS_IMN_PRIVATE = 14;

constexpr uint32_t SYS_ISC_SHOWUICANDIDATEWINDOW = 0x00000001;   // << list
constexpr uint32_t SYS_ISC_SHOWUICOMPOSITIONWINDOW = 0x80000000;
constexpr uint32_t SYS_ISC_SHOWUIGUIDELINE = 0x40000000;
constexpr uint32_t SYS_ISC_SHOWUIALL = 0xC000000F;

// The calls below are the window system's side: what it tells the input
// method and asks of it.

// The keyboard focus moved from previous to window (either may be null):
// each is told about its context (SYS_WM_IME_SETCONTEXT 0, then 1).
void SysImeFocusChanged(SysHwnd previous, SysHwnd window);

// A key reaches the window: true when the input method takes it, in which
// case the key message carries SYS_VK_PROCESSKEY and SysImmGetVirtualKey
// gives the key. An open input method takes typing keys, function keys and
// the Applications key, and while it composes or shows candidates every key
// but the modifiers; Page Down and Page Up turn the page of an open
// candidate list.
bool SysImeProcessKey(SysHwnd window, uint32_t vk, bool down);

// What the default window procedure does with the input-method messages:
// shows the input method's own windows for a context activated with the
// SYS_ISC_* flags, turns a result into input-method characters, and those
// and the input-method keys into character and key messages. False (and
// *result untouched) for other messages.
bool SysImeDefWindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                         intptr_t* result);
