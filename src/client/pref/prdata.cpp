/*
 * Saves and restores the preferences in two forms: a profile in the archive for the local ones,
 * and a versioned binary record for each of the two server locations. PrefSendServerRecord writes
 * a u16 version and tagged sections, then hands the bytes to the host; PrefDecodeServerRecord
 * checks the version, upgrades an older record in memory and passes each section to the reader for
 * its tag. Writers and readers are pairs that must agree byte for byte: flags, values and windows
 * are matched by key through a presence bit set, strings by table order alone. Sections take
 * effect as they are read, so a record that breaks off midway leaves the earlier ones applied.
 */
#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/str/str.h"
#include "base/compress/bitio.h"
#include "base/services/profile.h"
#include "client/pref/pref_internal.h"
#include "client/pref/prrecord.h"

using namespace PrefRecord;

namespace {

// Raising either version also needs an upgrade step from the previous one: PrefDecodeServerRecord
// drops an older record when FindStep has no step for it.
constexpr uint32_t ACCOUNT_VERSION = 8;
constexpr uint32_t CHARACTER_VERSION = 5;
constexpr uint32_t PREFS_FILE_ID = 3;
const char16_t SECTION[] = u"Prefs";
// L, a string's units with its terminator, is one byte: 254 characters at
// most (the store holds 255).
constexpr unsigned RECORD_STRING_CHARS = 254;

// Any location other than the account one counts as the character's.
uint32_t CurrentVersion(uint32_t location) {
    return location == PREF_LOCATION_ACCT ? ACCOUNT_VERSION : CHARACTER_VERSION;
}

// ---------------------------------------------------------------------------
// Windows in the record: a position and an extent per axis

struct Axis {
    // The meaning of pos depends on the anchor: it is the first margin when the axis is anchored
    // near or not anchored at all, the second margin when it is anchored far. MarginsFromAxis
    // therefore needs the same flags that AxisFromMargins was given.
    int32_t pos;
    int32_t extent;
};

// near: the record bit that anchors the axis at its first margin, far: at
// its second; a and b: the first and second margins of the axis.
Axis AxisFromMargins(uint32_t flags, uint32_t near, uint32_t far, float a, float b) {
    int32_t ia = MathRoundToInt(a);
    int32_t ib = MathRoundToInt(b);
    Axis axis;
    // Near wins when both bits are set. Anchored near, margins 10 and 110 give pos 10 and extent
    // 100; with neither bit, margins 10 and 20 give pos 10 and extent 30, the sum of both.
    if (flags & near)
        axis = {ia, ib - ia};
    else if (flags & far)
        axis = {ib, ia - ib};
    else
        axis = {ia, ia + ib};
    // The extent is stored unsigned, and IsShort checks only its upper limit. Margins that cross,
    // such as 50 and 40 anchored near, become extent 0 and come back as 50 and 50.
    if (axis.extent < 0)
        axis.extent = 0;
    return axis;
}

// Inverse of AxisFromMargins for the same flags, apart from the rounding to whole numbers and the
// extents raised to 0. With neither bit set, pos 10 and extent 30 give back the margins 10 and 20.
void MarginsFromAxis(uint32_t flags, uint32_t near, uint32_t far, Axis axis, float* a, float* b) {
    if (flags & near) {
        *a = float(axis.pos);
        *b = float(axis.pos + axis.extent);
    } else if (flags & far) {
        *b = float(axis.pos);
        *a = float(axis.pos + axis.extent);
    } else {
        *a = float(axis.pos);
        *b = float(axis.extent - axis.pos);
    }
}

// Decides between two bytes and four for an axis. The limits lie within a signed byte for pos and
// an unsigned one for extent, so the short form loses nothing; it relies on extent not being
// negative.
bool IsShort(Axis axis) { return axis.extent <= 254 && axis.pos >= -126 && axis.pos <= 126; }

// isShort must also go into the entry's form byte, since nothing in the axis itself tells ReadAxis
// which width was used.
void WriteAxis(Out& out, Axis axis, bool isShort) {
    if (isShort) {
        out.U8(uint8_t(int8_t(axis.pos)));
        out.U8(uint32_t(axis.extent));
        return;
    }
    // Placements stay well inside 16 bits; keep an odd one from wrapping.
    int32_t pos = axis.pos < -32768 ? -32768 : axis.pos > 32767 ? 32767 : axis.pos;
    int32_t extent = axis.extent > 0xFFFF ? 0xFFFF : axis.extent;
    out.U16(uint16_t(int16_t(pos)));
    out.U16(uint32_t(extent));
}

bool ReadAxis(In& in, bool isShort, Axis* axis) {
    uint32_t pos;
    uint32_t extent;
    if (isShort) {
        if (!in.U8(&pos) || !in.U8(&extent))
            return false;
        // The cast restores the sign: pos -5 is stored as 251 and becomes -5 again here. The long
        // form does the same with 16 bits.
        axis->pos = int8_t(pos);
    } else {
        if (!in.U16(&pos) || !in.U16(&extent))
            return false;
        axis->pos = int16_t(pos);
    }
    axis->extent = int32_t(extent);
    return true;
}

void WriteWindowEntry(Out& out, const PrefWindow& window) {
    Axis h = AxisFromMargins(window.flags, 0x04, 0x10, window.m1, window.m3);
    Axis v = AxisFromMargins(window.flags, 0x08, 0x20, window.m2, window.m4);
    bool shortH = IsShort(h);
    bool shortV = IsShort(v);
    // The four anchor bits 0x04 to 0x20 move down to bits 1 to 4 of the form byte: flags 0x0C give
    // 3 after the shift and mask, stored as 6. Apart from them only the FORM_VISIBLE bit of the
    // flags is kept; other flag bits do not survive the record.
    out.U8((window.flags & FORM_VISIBLE) | ((window.flags >> 2) & 0xF) << 1 | (shortH ? FORM_SHORT_H : 0) |
           (shortV ? FORM_SHORT_V : 0));
    WriteAxis(out, h, shortH);
    WriteAxis(out, v, shortV);
}

bool ReadWindowEntry(In& in, PrefWindow* window) {
    uint32_t form;
    Axis h;
    Axis v;
    // The operands run left to right, so the form byte is known before the axes are read, and the
    // horizontal axis comes before the vertical one as in WriteWindowEntry.
    if (!in.U8(&form) || !ReadAxis(in, form & FORM_SHORT_H, &h) || !ReadAxis(in, form & FORM_SHORT_V, &v))
        return false;
    // Moves the anchor bits back up: a stored 6 gives 3, then 0x0C. The margins below are computed
    // from these restored flags, so this has to come first.
    window->flags = (form & FORM_VISIBLE) | ((form >> 1) & 0xF) << 2;
    MarginsFromAxis(window->flags, 0x04, 0x10, h, &window->m1, &window->m3);
    MarginsFromAxis(window->flags, 0x08, 0x20, v, &window->m2, &window->m4);
    return true;
}

// ---------------------------------------------------------------------------
// Encoding

void WriteFlags(Out& out, uint32_t location) {
    // The highest key sizes the bit sets, and any tells a location without rows from one whose
    // highest key is 0. The size is written as one byte, so keys must stay below 2040 (255 bytes
    // of 8 bits).
    uint32_t highest = 0;
    bool any = false;
    const PrefFlagInfo* row;
    for (uint32_t pref = 0; PrefNextFlag(location, &pref, &row); ++pref) {
        highest = row->key > highest ? row->key : highest;
        any = true;
    }
    uint32_t n = SetBytes(highest, any);
    TArray<uint8_t> sets;
    // One buffer holds two sets of n bytes: first which keys are present, then their values. A
    // flag that is off is thus still recorded, and can switch off one that is on when the record
    // is read.
    sets.SetCountAlloc(2 * n, 2 * n);
    for (uint8_t& byte : sets)
        byte = 0;
    for (uint32_t pref = 0; PrefNextFlag(location, &pref, &row); ++pref) {
        SetBit(sets.Ptr(), row->key);
        if (PrefGetFlag(pref))
            SetBit(sets.Ptr() + n, row->key);
    }
    uint32_t start = out.Begin('f');
    out.U8(n);
    out.Raw(sets.Ptr(), 2 * n);
    out.End(start);
}

// Stores only the actions whose code differs from the default map, as pairs of action and code. A
// changed default therefore reaches players who never rebound that action.
void WriteKeyMap(Out& out) {
    static const uint32_t s_unbound[PREF_KEYS] = {};
    const PrefHost* host = IPref::Host();
    const uint32_t* defaults = host->defaultKeyMap ? host->defaultKeyMap() : s_unbound;
    const uint32_t* codes = PrefGetKeyMap();
    // The count precedes the pairs, so the differences are counted in a pass of their own; both
    // loops must use the same comparison.
    uint32_t count = 0;
    for (uint32_t action = 0; action < PREF_KEYS; ++action)
        count += codes[action] != defaults[action];
    uint32_t start = out.Begin('K');
    out.U16(count);
    for (uint32_t action = 0; action < PREF_KEYS; ++action) {
        if (codes[action] == defaults[action])
            continue;
        const uint32_t* keyPtr = &codes[action];
        ASSERT_MSG(*keyPtr <= 0xFFFF, "*keyPtr <= (word)-1");
        out.U16(action);
        out.U16(*keyPtr);
    }
    out.End(start);
}

// No key or index goes with a string: ReadStrings walks the same table rows in the same order.
// Reordering, adding or removing a row of this location changes the layout and calls for a new
// version.
void WriteStrings(Out& out, uint32_t location) {
    uint32_t start = out.Begin('s');
    const PrefStringInfo* row;
    for (uint32_t pref = 0; PrefNextString(location, &pref, &row); ++pref) {
        const char16_t* text = PrefGetString(pref);
        uint32_t chars = StrLen(text);
        if (chars > RECORD_STRING_CHARS)
            chars = RECORD_STRING_CHARS;
        // The length counts the terminator, so an empty string is stored as 1 and a single zero
        // unit, while "ab" is stored as 3 followed by 6 bytes.
        out.U8(chars + 1);
        for (uint32_t i = 0; i < chars; ++i)
            out.U16(text[i]);
        out.U16(0);
    }
    out.End(start);
}

// Picks the field width, 4 << size bits, from the number of significant bits. Fields under 32 bits
// keep one bit spare: 7 (3 bits) gets size 0 and a 4-bit field, 8 (4 bits) gets size 1 and 8 bits,
// 200 (8 bits) gets size 2 and 16 bits.
unsigned SizeCode(uint32_t value) {
    unsigned bits = 1;
    // The limit of 32 also keeps the shift defined for values with the top bit set.
    while (bits < 32 && (value >> bits))
        ++bits;
    return bits >= 16 ? 3 : bits >= 8 ? 2 : bits >= 4 ? 1 : 0;
}

void WriteValues(Out& out, uint32_t location) {
    uint32_t highest = 0;
    bool any = false;
    const PrefValueInfo* row;
    for (uint32_t pref = 0; PrefNextValue(location, &pref, &row); ++pref) {
        highest = row->key > highest ? row->key : highest;
        any = true;
    }
    uint32_t n = SetBytes(highest, any);
    TArray<uint8_t> presence;
    presence.SetCountAlloc(n, n);
    for (uint8_t& byte : presence)
        byte = 0;
    for (uint32_t pref = 0; PrefNextValue(location, &pref, &row); ++pref)
        SetBit(presence.Ptr(), row->key);

    TArray<uint8_t> stream;
    CBitWriter writer;
    writer.InitArray(&stream);
    // Codes go out in ascending key order, not table order, because the reader assigns them to the
    // set presence bits in that order.
    for (uint32_t key = 0; key < 8 * n; ++key) {
        uint32_t pref;
        if (!BitSet(presence.Ptr(), key) || !PrefFindValueByKey(key, &pref, &row))
            continue;
        uint32_t code = IPref::GetValueCode(pref);
        unsigned size = SizeCode(code);
        // The size code comes first because the reader needs it to know how many bits the code
        // takes.
        writer.Write(2, size);
        writer.Write(4u << size, code);
    }
    // Fills up the last byte so that the next section starts on a byte boundary; ReadValues rounds
    // up its bit count to match.
    writer.Flush();

    uint32_t start = out.Begin('v');
    out.U8(n);
    out.Raw(presence.Ptr(), n);
    out.Raw(stream.Ptr(), stream.Count());
    out.End(start);
}

// Windows whose record has both bit 0 and bit 1 set are left out.
bool WindowWritten(const PrefWindow& window) { return (window.flags & 3) != 3; }

void WriteWindows(Out& out, uint32_t location) {
    uint32_t highest = 0;
    bool any = false;
    const PrefWindowInfo* row;
    for (uint32_t pref = 0; PrefNextWindow(location, &pref, &row); ++pref) {
        highest = row->key > highest ? row->key : highest;
        any = true;
    }
    uint32_t n = SetBytes(highest, any);
    TArray<uint8_t> presence;
    presence.SetCountAlloc(n, n);
    for (uint8_t& byte : presence)
        byte = 0;
    // Unlike the values, a window may be missing from the set although it has a row here.
    // ReadWindows then leaves that window as it is.
    for (uint32_t pref = 0; PrefNextWindow(location, &pref, &row); ++pref) {
        PrefWindow window;
        PrefGetWindow(pref, &window);
        if (WindowWritten(window))
            SetBit(presence.Ptr(), row->key);
    }
    uint32_t start = out.Begin('w');
    out.U8(n);
    out.Raw(presence.Ptr(), n);
    // Entries follow in key order without their keys; only the presence set tells which window
    // each belongs to.
    for (uint32_t key = 0; key < 8 * n; ++key) {
        uint32_t pref;
        if (!BitSet(presence.Ptr(), key) || !PrefFindWindowByKey(key, &pref, &row))
            continue;
        PrefWindow window;
        PrefGetWindow(pref, &window);
        WriteWindowEntry(out, window);
    }
    out.End(start);
}

// ---------------------------------------------------------------------------
// Decoding the sections of the current version. Each returns false when the
// record stops there.

bool ReadFlags(In& in, uint32_t location) {
    uint32_t n;
    if (!in.U8(&n))
        return false;
    if (!n)
        return true;
    // The two sets lie one after the other, so the presence set must be taken first.
    const uint8_t* presence = in.Take(n);
    const uint8_t* values = in.Take(n);
    if (!presence || !values)
        return false;
    for (uint32_t key = 0; key < 8 * n; ++key) {
        uint32_t pref;
        const PrefFlagInfo* row;
        // Keys with no row, or whose row now belongs to another location, are passed over, so a
        // retired preference does not make the record unreadable.
        if (BitSet(presence, key) && PrefFindFlagByKey(key, &pref, &row) && row->location == location)
            IPref::SetFlag(pref, BitSet(values, key), false);
    }
    return true;
}

// wide: the current form (u16 count, u16 pairs), else the older one of bytes.
// A list that does not match its count (more pairs than keys, a key past the
// map, a record that ends early) is no map the player made: the default map
// takes its place.
bool ReadKeyMap(In& in, uint32_t location, bool wide) {
    uint32_t count;
    if (!(wide ? in.U16(&count) : in.U8(&count)))
        return false;
    // Works on a copy so that a list failing halfway never leaves a partly changed map. The copy
    // starts from the map in force: an action the list does not name keeps its present code.
    uint32_t codes[PREF_KEYS];
    for (uint32_t action = 0; action < PREF_KEYS; ++action)
        codes[action] = PrefGetKeyMap()[action];
    uint32_t taken = 0;
    // A count above PREF_KEYS skips the loop; taken stays 0 and the mismatch below selects the
    // default map.
    if (count <= PREF_KEYS) {
        for (; taken < count; ++taken) {
            uint32_t action;
            uint32_t code;
            uint32_t at = in.pos;
            if (!(wide ? in.U16(&action) && in.U16(&code) : in.U8(&action) && in.U8(&code)))
                break;
            if (action >= PREF_KEYS) {
                in.pos = at;
                break;
            }
            codes[action] = IPref::SaneKeyCode(action, code);
        }
    }
    if (taken != count) {
        LogMsg(LOG_SEVERITY_WARNING, "Pref: the stored key map holds %u of %u entries; the default map is used",
               taken, count);
        static const uint32_t s_unbound[PREF_KEYS] = {};
        const PrefHost* host = IPref::Host();
        const uint32_t* defaults = host->defaultKeyMap ? host->defaultKeyMap() : s_unbound;
        for (uint32_t action = 0; action < PREF_KEYS; ++action)
            codes[action] = defaults[action];
    }
    // Only the account record may change the map; in a character record the list is merely read
    // past. The map is set and installed even after a mismatch, which is how the defaults take
    // effect.
    if (location == PREF_LOCATION_ACCT) {
        IPref::SetKeyMap(codes, false);
        IPref::InstallKeyMap();
    }
    // False after a mismatch makes the decoder stop, since the position of the next section is
    // then unknown.
    return taken == count;
}

bool ReadStrings(In& in, uint32_t location) {
    const PrefStringInfo* row;
    for (uint32_t pref = 0; PrefNextString(location, &pref, &row); ++pref) {
        uint32_t units;
        if (!in.U8(&units))
            return false;
        // A length of 0 has no units at all, not even a terminator, and keeps the string held; an
        // empty text has length 1.
        if (!units)
            continue;
        // All units given are consumed even if the text ends earlier, so the next string is read
        // from the right place.
        const uint8_t* data = in.Take(2 * units);
        if (!data)
            return false;
        // The record's own terminator is not trusted: the text ends at the
        // first 0 or after the units given.
        char16_t text[256];
        uint32_t chars = 0;
        while (chars < units && chars < 255) {
            char16_t unit = char16_t(data[2 * chars] | data[2 * chars + 1] << 8);
            if (!unit)
                break;
            text[chars++] = unit;
        }
        text[chars] = 0;
        IPref::SetString(pref, text, false);
    }
    return true;
}

bool ReadValues(In& in, uint32_t location) {
    uint32_t n;
    if (!in.U8(&n))
        return false;
    if (!n)
        return true;
    const uint8_t* presence = in.Take(n);
    if (!presence)
        return false;
    CBitReader reader;
    reader.InitBuffer(in.data + in.pos, in.Left());
    // Counts the bits used, since the reader runs on its own position over the rest of the record.
    // Codes 5, 200 and 3 take 6 + 18 + 6 = 30 bits, which moves in.pos on by 4 bytes.
    uint32_t bits = 0;
    for (uint32_t key = 0; key < 8 * n; ++key) {
        if (!BitSet(presence, key))
            continue;
        // A code is read even when its key is unknown; skipping it would shift every later code
        // onto the wrong bits.
        unsigned size = reader.Read(2);
        uint32_t code = reader.Read(4u << size);
        bits += 2 + (4u << size);
        if (reader.Error())
            return false;
        uint32_t pref;
        const PrefValueInfo* row;
        if (PrefFindValueByKey(key, &pref, &row) && row->location == location)
            IPref::SetValueFromCode(pref, code, false);
    }
    in.pos += (bits + 7) / 8;
    return true;
}

bool ReadWindows(In& in, uint32_t location) {
    uint32_t n;
    if (!in.U8(&n))
        return false;
    if (!n)
        return true;
    const uint8_t* presence = in.Take(n);
    if (!presence)
        return false;
    for (uint32_t key = 0; key < 8 * n; ++key) {
        if (!BitSet(presence, key))
            continue;
        PrefWindow window;
        // The entry is read before its key is looked up: its length varies from 5 to 9 bytes with
        // the form, so an unknown window can only be passed by decoding it.
        if (!ReadWindowEntry(in, &window))
            return false;
        uint32_t pref;
        const PrefWindowInfo* row;
        if (PrefFindWindowByKey(key, &pref, &row) && row->location == location)
            IPref::SetWindow(pref, &window, false);
    }
    return true;
}

// Windows that changed meaning return to their defaults when an account
// record of the version before the change is read.
void ResetWindowsOfVersion(uint32_t storedVersion) {
    // These are table indices as DefaultWindow and SetWindow take them, not the keys stored in the
    // record.
    static const uint32_t s_v4[] = {18, 56};
    static const uint32_t s_v5[] = {7};
    static const uint32_t s_v6[] = {73};
    static const uint32_t s_v7[] = {55};
    const uint32_t* windows = nullptr;
    unsigned count = 0;
    // Only the list of the exact stored version applies: a record of version 6 resets window 73
    // and no other.
    switch (storedVersion) {
    case 4: windows = s_v4, count = 2; break;
    case 5: windows = s_v5, count = 1; break;
    case 6: windows = s_v6, count = 1; break;
    case 7: windows = s_v7, count = 1; break;
    default: return;
    }
    for (unsigned i = 0; i < count; ++i) {
        PrefWindow window;
        IPref::DefaultWindow(windows[i], &window);
        IPref::SetWindow(windows[i], &window, false);
    }
}

void ArchivePath(char16_t path[3]) { FormatArchiveFileId(PREFS_FILE_ID, path); }

}  // namespace

// ---------------------------------------------------------------------------
// The local profile

void PrefWriteLocal() {
    // Starts from an empty profile without loading the archived one, so only rows whose location
    // is local are put into it.
    HProfile profile = ProfileCreate();
    const PrefFlagInfo* flag;
    for (uint32_t pref = 0; PrefNextFlag(PREF_LOCATION_LOCAL, &pref, &flag); ++pref)
        ProfileSetUnsigned(profile, SECTION, flag->name, PrefGetFlag(pref) != 0, 0);
    // Enums are stored by their index in the row's table, so reordering a table changes what an
    // archived index means.
    const PrefEnumInfo* enumRow;
    for (uint32_t pref = 0; PrefNextEnum(PREF_LOCATION_LOCAL, &pref, &enumRow); ++pref)
        ProfileSetUnsigned(profile, SECTION, enumRow->name, IPref::GetEnumIndex(pref), 0);
    const PrefValueInfo* value;
    for (uint32_t pref = 0; PrefNextValue(PREF_LOCATION_LOCAL, &pref, &value); ++pref)
        ProfileSetUnsigned(profile, SECTION, value->name, PrefGetValue(pref), 0);
    const PrefStringInfo* string;
    for (uint32_t pref = 0; PrefNextString(PREF_LOCATION_LOCAL, &pref, &string); ++pref)
        ProfileSetString(profile, SECTION, string->name, PrefGetString(pref), 0);
    char16_t path[3];
    ArchivePath(path);
    // A failed save is only logged; the caller is not told, and the preferences in memory stay as
    // they are.
    if (!ProfileSave(profile, path))
        LogMsg(LOG_SEVERITY_ERROR, "Failed to write preferences file to archive.");
    HandleClose(profile);
}

void IPref::ReadLocal() {
    HProfile profile = ProfileCreate();
    char16_t path[3];
    ArchivePath(path);
    // Each read passes the value now held as the fall-back, and without a file nothing is set, so
    // preferences should have their defaults before this runs.
    if (ProfileAddFile(profile, path)) {
        const PrefFlagInfo* flag;
        for (uint32_t pref = 0; PrefNextFlag(PREF_LOCATION_LOCAL, &pref, &flag); ++pref)
            SetFlag(pref, ProfileGetUnsigned(profile, SECTION, flag->name, PrefGetFlag(pref), 0), false);
        // The profile is outside data: an index beyond the table keeps the
        // one held.
        const PrefEnumInfo* enumRow;
        for (uint32_t pref = 0; PrefNextEnum(PREF_LOCATION_LOCAL, &pref, &enumRow); ++pref) {
            uint32_t index = ProfileGetUnsigned(profile, SECTION, enumRow->name, GetEnumIndex(pref), 0);
            if (index < enumRow->count)
                SetEnumIndex(pref, index, false);
        }
        const PrefValueInfo* value;
        for (uint32_t pref = 0; PrefNextValue(PREF_LOCATION_LOCAL, &pref, &value); ++pref)
            SetValueFromCode(pref, ProfileGetUnsigned(profile, SECTION, value->name, GetValueCode(pref), 0), false);
        const PrefStringInfo* string;
        for (uint32_t pref = 0; PrefNextString(PREF_LOCATION_LOCAL, &pref, &string); ++pref)
            SetString(pref, ProfileGetString(profile, SECTION, string->name, PrefGetString(pref), 0), false);
    }
    HandleClose(profile);
}

// ---------------------------------------------------------------------------
// The server record

void PrefSendServerRecord(uint32_t location) {
    ASSERT_MSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
               "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    TArray<uint8_t> bytes;
    Out out = {&bytes};
    // The version must come first: the decoder takes it from bytes 0 and 1 and starts on the
    // sections at offset 2.
    out.U16(CurrentVersion(location));
    WriteFlags(out, location);
    if (location == PREF_LOCATION_ACCT)
        WriteKeyMap(out);
    WriteStrings(out, location);
    WriteValues(out, location);
    WriteWindows(out, location);

    const PrefHost* host = IPref::Host();
    // The host may leave either procedure null, in which case the finished record is dropped. The
    // buffer dies with this function, so the receiver must not keep the pointer.
    auto send = location == PREF_LOCATION_ACCT ? host->sendAccountData : host->sendCharacterData;
    if (send)
        send(bytes.Count(), bytes.Ptr());
}

// A null or too short record, one newer than this code, or one that cannot be upgraded returns
// before any preference is touched.
void PrefDecodeServerRecord(uint32_t location, uint32_t bytes, const void* data) {
    uint32_t current = CurrentVersion(location);
    if (!data || bytes < 2)
        return;
    const uint8_t* raw = static_cast<const uint8_t*>(data);
    uint32_t storedVersion = raw[0] | uint32_t(raw[1]) << 8;
    if (storedVersion > current)
        return;

    // Older records are rewritten step by step into the current form.
    TArray<uint8_t> upgraded;
    TArray<uint8_t> scratch;
    uint32_t version = storedVersion;
    if (version < current) {
        upgraded.SetCountAlloc(bytes, bytes);
        MemCopy(upgraded.Ptr(), raw, bytes);
        // At the top of each round upgraded holds a complete record of the given version, header
        // included. The step reads it from past the header and writes the next version into
        // scratch, so input and output never overlap. An account record of version 6 passes
        // through here twice, to 7 and then 8.
        while (version < current) {
            UpgradeStep step = FindStep(location, version);
            if (!step)
                return;
            In in = {upgraded.Ptr(), upgraded.Count(), 2};
            scratch.SetCount(0);
            Out out = {&scratch};
            out.U16(version + 1);
            if (!step(in, out))
                return;
            ++version;
            upgraded.SetCountAlloc(scratch.Count(), scratch.Count());
            MemCopy(upgraded.Ptr(), scratch.Ptr(), scratch.Count());
        }
        // From here raw points into upgraded, which is declared outside the block so that it
        // outlives the reading below.
        raw = upgraded.Ptr();
        bytes = upgraded.Count();
        const uint8_t* filteredVersionPtr = raw;
        ASSERT(filteredVersionPtr);
        ASSERT_MSG((filteredVersionPtr[0] | uint32_t(filteredVersionPtr[1]) << 8) == version,
                   "*filteredVersionPtr == version");
    }

    In in = {raw, bytes, 2};
    bool whole = true;
    // The length serves only to skip an unknown tag. The known readers find their own end, so each
    // must consume exactly what its writer produced or the next tag is read from the wrong byte.
    while (in.Left() >= 1) {
        uint32_t tag;
        uint32_t length;
        if (!in.U8(&tag) || !in.U16(&length)) {
            whole = false;
            break;
        }
        bool ok;
        switch (tag) {
        case 'f': ok = ReadFlags(in, location); break;
        case 'K': ok = ReadKeyMap(in, location, true); break;
        // The older key map form with byte counts and pairs, which WriteKeyMap no longer produces.
        case 'k': ok = ReadKeyMap(in, location, false); break;
        case 's': ok = ReadStrings(in, location); break;
        case 'v': ok = ReadValues(in, location); break;
        case 'w': ok = ReadWindows(in, location); break;
        default: ok = in.Take(length) != nullptr; break;
        }
        if (!ok) {
            whole = false;
            break;
        }
    }
    // Runs after the sections, or the windows read from the record would overwrite the defaults
    // again. It takes the version as stored, since the upgraded one is always the current and
    // would match no list.
    if (whole && location == PREF_LOCATION_ACCT)
        ResetWindowsOfVersion(storedVersion);
}
