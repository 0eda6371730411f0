// Class-wide art of the game's controls: image lists that a class makes
// when the frame system registers it (FRAME_MSG_CLASS_REGISTER, on first
// use) and closes when it unregisters it. One record per list, a static of
// the class that owns it; a list that two classes share counts its users
// and lives until the last one unregisters.
//
// Art is named by archive file id; UiArtName gives the name the frame
// system's content calls take.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The archive path of an art file id, as the UTF-8 name the frame
// system's art calls take.
struct UiArtName {
    explicit UiArtName(uint32_t fileId);
    const char* Get() const { return m_name; }
    operator const char*() const { return m_name; }   // NOLINT: read where a name is asked for

    char m_name[8];
};

struct UiClassArt {
    const char* name;      // the static's name: the assertion text is "!" name
    uint32_t kind;         // FrameImageListCreate's pixel kind, texture op and flags
    uint32_t texOp;
    uint32_t flags;
    GrDims imgDims;
    GrDims artDims;
    uint32_t artId;
    uint32_t imageCount;
    bool shared = false;   // several classes hold it: counted, no assertion

    HFrameImageList list = nullptr;
    uint32_t users = 0;
};

// On FRAME_MSG_CLASS_REGISTER: makes the list. A list that is not shared
// and already exists is a programming error ("!" name).
void UiClassArtRegister(UiClassArt* art);
// On FRAME_MSG_CLASS_UNREGISTER: closes the list once its last user is gone.
void UiClassArtUnregister(UiClassArt* art);

// Answers the class registration messages for the lists of a class: true
// when msgId was one of them (the caller returns then).
bool UiClassArtHandle(uint32_t msgId, UiClassArt* const* arts, uint32_t count);
