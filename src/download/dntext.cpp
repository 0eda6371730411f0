/*
 * Keeps the wording of the install, update and progress windows in one table and hands it out by
 * number. A text's number is its position, so inserting or removing an entry shifts every later
 * one. Entries with %u are formats, and whoever fills them in must pass as many unsigned values as
 * they name.
 */
#include "download/dndlg.h"

namespace {

// Indexed by text number; the ones this front end does not show are empty.
const char16_t* const TEXTS[] = {
    u"Zavrenne is currently installed at this location:",
    u"What would you like to do?",
    u"",
    u"> Run Zavrenne from its current location",
    u"> Reinstall Zavrenne to its current location",
    u"> Uninstall Zavrenne",
    u"",
    u"Repairing data archive...",
    u"Unable To Connect\n\nZavrenne cannot reach the Morwick network. Check that your Internet connection works, or "
    u"try again a little later.",
    u"Unable To Install\n\nZavrenne could not be written to the chosen folder. Check that you may install programs "
    u"there, with administrator rights if needed, and that the drive has enough free space.",
    u"",
    u"",
    u"Change...",
    u"OK",
    u"Connecting to Morwick",
    u"Connecting to Morwick...",
    u"Downloading...",
    u"Downloading %u.%uMB (%uKB/sec)",
    u"Downloading %uKB (%uKB/sec)",
    u"Decompressing",
    u"Loading",
    u"Download failed!",
    u"%u file remaining",
    u"%u files remaining",
    u"Installing data archive...",
    u"Please insert disc %u.",
    u"Disable virus scanner if you experience installation issues.",
};

}  // namespace

const char16_t* DnText(uint32_t index) {
    // A number past the end gives an empty string, so the result is never null.
    return index < sizeof TEXTS / sizeof TEXTS[0] ? TEXTS[index] : u"";
}
