// The input-method layer's Text Services Framework engine: owns the
// framework objects, the text store through which text input processors
// edit the focused control's text, and the sinks that watch the input
// processor; everything they report goes out as the layer's program
// messages (imelayer_internal.h). Window thread only.
#pragma once

#include "sys/user/user.h"

#include <cstdint>

// Creates the framework objects; false (with nothing left made) when any of
// them cannot be, and the input method manager then serves alone.
bool ImeTsfStart();
bool ImeTsfAvailable();
// Activates the framework for the window and gives it the window's text
// store.
void ImeTsfAttach(SysHwnd window);
// Releases everything; nothing is posted afterwards.
void ImeTsfStop();

// An edit control has the keyboard focus (the game document, and the status
// of the current language is reported) or none has (the empty document).
void ImeTsfEnable();
void ImeTsfDisable();
// The game window got the keyboard focus back.
void ImeTsfFocusGained();
// In a window the input processor draws its own candidate and reading
// windows; in full screen the game draws them from the records.
void ImeTsfSetFullscreen(bool fullscreen);

// The edit controls' commands.
void ImeTsfEndComposition();
void ImeTsfAbortCandidates();
void ImeTsfSelectCandidate(uint32_t index);

// The focused control's text (count units, normally with the terminator),
// its caret and selection, and the caret's rectangle in client pixels.
void ImeTsfSetText(const char16_t* text, uint32_t count);
void ImeTsfSetSelection(uint32_t caret, uint32_t a, uint32_t b);
void ImeTsfSetCaretRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The message pump's calls through the framework: peek without removing;
// get, with eaten set for keys the input processor took.
bool ImeTsfPeekMessage(SysMsg* msg);
int ImeTsfGetMessage(SysMsg* msg, uint32_t* eaten);
