// Screenshots: the screenshot key saves the next rendered frame as a
// numbered picture ("zv001.jpg" and on) in the "Screens" folder of the
// player's data folder. UiScreenshotBegin raises the detail settings (and
// hides the UI when asked) when the key is pressed; after the next frame the
// Root frame calls UiScreenshotTake, which reads the frame back, writes the
// file, names it in the chat and puts everything back.
//
// Game context only.
#pragma once

#include <cstdint>

constexpr uint32_t UI_SCREENSHOT_TEXT_SAVED = 1862;    // literal: the path
constexpr uint32_t UI_SCREENSHOT_TEXT_FAILED = 1863;
constexpr uint32_t UI_SCREENSHOT_CHAT_CHANNEL = 10;
constexpr uint32_t UI_SCREENSHOT_NUMBER_LAST = 999;

// Nothing while a shot is pending. keepUi 0: the shot hides the UI.
void UiScreenshotBegin(uint32_t keepUi);
bool UiScreenshotIsPending();
// Takes the pending shot (there must be one).
void UiScreenshotTake();

// The next free name in the "Screens" folder of the user's data folder,
// made with its parents when missing. False when the folder cannot be made
// or every number is taken.
bool UiScreenshotMakePath(uint32_t chars, char16_t* path);
// The same under a given data folder.
bool UiScreenshotMakePathIn(const char16_t* dataFolder, uint32_t chars, char16_t* path);
// Reads the current device's frame back and writes it to path as JPEG, or
// as BMP beside it (path changed to the ".bmp" name) when JPEG cannot be
// written or the "bmp" switch is given. False when nothing was written.
bool UiScreenshotWrite(uint32_t chars, char16_t* path);
