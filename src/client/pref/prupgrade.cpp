// Upgrades of stored preference records from the versions before the
// current one.
#include "client/pref/prconst.h"
#include "client/pref/pref.h"
#include "client/pref/prrecord.h"

namespace PrefRecord {

namespace {

// Both reads come before the first write, so a count that runs past the input fails with only the
// caller's tag put out. A count of 3 takes six more bytes.
bool CopyByteKeys(In& in, Out& out) {
    uint32_t count;
    if (!in.U8(&count))
        return false;
    const uint8_t* pairs = in.Take(2 * count);
    if (!pairs)
        return false;
    out.U8(count);
    out.Raw(pairs, 2 * count);
    return true;
}

// The single 'f' word becomes two: the constant 0x0078, which covers exactly the bits the second
// word can carry, then the old word with bit 0x40 inverted, bits 0x08 to 0x20 kept and the rest
// dropped. An old 0x0010 gives 0x0050, and an old 0x0048 gives 0x0008.
bool Account1To2(In& in, Out& out) {
    while (in.Left()) {
        uint32_t tag;
        in.U8(&tag);
        out.U8(tag);
        if (tag == 'f') {
            uint32_t old;
            if (!in.U16(&old))
                return false;
            out.U16(0x0078);
            out.U16((~old & 0x40) | (old & 0x38));
        } else if (tag == 'k') {
            if (!CopyByteKeys(in, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool Account2To3(In& in, Out& out) {
    while (in.Left()) {
        uint32_t tag;
        in.U8(&tag);
        out.U8(tag);
        if (tag == 'f') {
            const uint8_t* sets = in.Take(4);
            if (!sets)
                return false;
            // The count is in two-byte units, matching the four bytes that follow; Account3To4
            // reads this section back as 2 * count bytes.
            out.U8(2);
            out.Raw(sets, 4);
        } else if (tag == 'k') {
            if (!CopyByteKeys(in, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Version 4 gave every section its length and hid the windows 44 to 72.
bool Account3To4(In& in, Out& out) {
    while (in.Left()) {
        uint32_t tag;
        in.U8(&tag);
        uint32_t start = out.Begin(char(tag));
        uint32_t count;
        if (!in.U8(&count))
            return false;
        out.U8(count);
        const uint8_t* body;
        switch (tag) {
        case 'f':
        case 'k':
        case 's':
            if (!(body = in.Take(2 * count)))
                return false;
            out.Raw(body, 2 * count);
            break;
        case 'w': {
            // For 'w' the count is the bitmap's length in bytes: 3 covers keys 0 to 23. Entries
            // follow only for the set bits, in key order, and an entry's length is known only once
            // SkipWindowEntry has moved past it.
            const uint8_t* presence = in.Take(count);
            if (!presence)
                return false;
            out.Raw(presence, count);
            for (uint32_t key = 0; key < 8 * count; ++key) {
                if (!BitSet(presence, key))
                    continue;
                uint32_t at = in.pos;
                uint32_t form;
                if (!SkipWindowEntry(in, &form))
                    return false;
                uint32_t entryStart = out.Pos();
                out.Raw(in.data + at, in.pos - at);
                uint32_t pref;
                const PrefWindowInfo* row;
                // The range applies to pref, not to the key, so the key is looked up first. Only
                // the first byte of the copied entry changes; a key that is not found keeps its
                // entry as it was.
                if (PrefFindWindowByKey(key, &pref, &row) && pref >= 44 && pref <= 72)
                    (*out.bytes)[entryStart] &= uint8_t(~FORM_VISIBLE);
            }
            break;
        }
        default: return false;
        }
        out.End(start);
    }
    return true;
}

bool CopyRest(In& in, Out& out) {
    out.Raw(in.data + in.pos, in.Left());
    in.pos = in.size;
    return true;
}

bool Character2To3(In& in, Out& out) {
    uint32_t options;
    // The pairs carry no count in this version, so it comes from the length: six bytes after the
    // options make 3 pairs. An odd length, or more pairs than a one-byte count can hold, is
    // refused before anything is written.
    if (!in.U8(&options) || in.Left() % 2 || in.Left() / 2 > 0xFF)
        return false;
    out.U8('f');
    // Options bits 0 to 2 move up to bits 3 to 5, so 5 becomes 0x28.
    out.U16((options & 1 ? 0x08 : 0) | (options & 2 ? 0x10 : 0) | (options & 4 ? 0x20 : 0));
    if (in.Left()) {
        out.U8('k');
        out.U8(in.Left() / 2);
        CopyRest(in, out);
    }
    return true;
}

bool Character3To4(In& in, Out& out) {
    while (in.Left()) {
        uint32_t tag;
        in.U8(&tag);
        out.U8(tag);
        if (tag == 'f') {
            uint32_t bits;
            if (!in.U16(&bits))
                return false;
            out.U16(bits);
            // Both sets start out equal, giving the four bytes that Character4To5 takes.
            out.U16(bits);
        } else if (tag == 'k') {
            if (!CopyByteKeys(in, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool Character4To5(In& in, Out& out) {
    while (in.Left()) {
        uint32_t tag;
        in.U8(&tag);
        if (tag == 'f') {
            const uint8_t* sets = in.Take(4);
            if (!sets)
                return false;
            uint32_t start = out.Begin('f');
            out.U8(2);
            out.Raw(sets, 4);
            out.End(start);
        } else if (tag == 'k') {
            // The 'k' and 'w' sections are dropped but must still be walked, since they have no
            // length to jump by; a truncated one fails the step.
            uint32_t count;
            if (!in.U8(&count) || !in.Take(2 * count))
                return false;
        } else if (tag == 'w') {
            uint32_t count;
            if (!in.U8(&count))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t key;
                uint32_t form;
                if (!in.U8(&key) || !SkipWindowEntry(in, &form))
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// Null means there is no step from that version, as for account version 8 or character version 5.
// A location other than the account takes the character steps.
UpgradeStep FindStep(uint32_t location, uint32_t version) {
    if (location == PREF_LOCATION_ACCT) {
        switch (version) {
        case 1: return Account1To2;
        case 2: return Account2To3;
        case 3: return Account3To4;
        case 4:
        case 5:
        case 6:
        case 7: return CopyRest;
        default: return nullptr;
        }
    }
    switch (version) {
    case 2: return Character2To3;
    case 3: return Character3To4;
    case 4: return Character4To5;
    default: return nullptr;
    }
}

}  // namespace PrefRecord
