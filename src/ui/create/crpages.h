// The class procedures of the creation frame's pages. Each page gets the
// creation context (CCharCreateContext*) as its create argument. A page
// whose own file does not exist yet is a blank stand-in (crstandins.cpp):
// the frame's states, its Next and Back buttons and the name page work
// without it.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t AppearanceGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);   // state 3
int32_t BodyScalePageProc(const FrameMsgHdr* hdr, void* msg, void* out);     // state 4
int32_t CameraHelpProc(const FrameMsgHdr* hdr, void* msg, void* out);        // state 5
int32_t ChapterPageProc(const FrameMsgHdr* hdr, void* msg, void* out);       // state 0
int32_t CreationDollProc(const FrameMsgHdr* hdr, void* msg, void* out);      // states 3 to 5
int32_t ItemColorPageProc(const FrameMsgHdr* hdr, void* msg, void* out);     // state 4
int32_t NamePageProc(const FrameMsgHdr* hdr, void* msg, void* out);          // state 5
int32_t ProfessionPageProc(const FrameMsgHdr* hdr, void* msg, void* out);    // state 1
int32_t SexPageProc(const FrameMsgHdr* hdr, void* msg, void* out);          // state 2
int32_t StateBarProc(const FrameMsgHdr* hdr, void* msg, void* out);          // every state
int32_t StateCreateButtonProc(const FrameMsgHdr* hdr, void* msg, void* out); // state 5
int32_t StateTitleProc(const FrameMsgHdr* hdr, void* msg, void* out);        // every state
