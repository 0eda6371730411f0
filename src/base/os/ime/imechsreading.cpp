// The reading string of a Chinese input method: from its reading module
// when it has one, else from the private data of its input context, whose
// layout depends on the product and version.
#include "base/os/ime/imechs.h"

#include "base/os/ime/imeimm.h"
#include "base/os/ime/imelayer_internal.h"
#include "base/os/ime/imerecord.h"
#include "base/rtl/mem/mem.h"
#include "core/endian/endian.h"
#include "sys/registry/registry.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/text/codepage.h"

#include <cstring>

namespace {

constexpr uint16_t LANG_CHT = 0x0404;
constexpr uint16_t LANG_CHS = 0x0804;

constexpr uint32_t Id(uint16_t lang, uint32_t major, uint32_t minor) { return major << 24 | minor << 16 | lang; }

// Where a version keeps its reading: the block holds a pointer to the
// structure (through a second pointer for some), which holds the length,
// the error position and the text.
struct PrivateLayout {
    uint32_t id;
    uint32_t blockAbove;   // the block must be larger than this
    uint32_t pointerAt;
    int32_t secondAt;      // -1: the first pointer is the structure
    uint32_t lengthAt;
    uint32_t errorAt;
    uint32_t textAt;
    bool wide;
};

bool NtFamily() {
    SysOsVersion version = {};
    SysGetOsVersion(&version);
    return version.platformId == SYS_VER_PLATFORM_WIN32_NT;
}

bool FindLayout(const ImeIdResult& id, PrivateLayout* out) {
    const bool nt = NtFamily();
    switch (id.id) {
    case Id(LANG_CHS, 4, 1):
        *out = {id.id, 28, id.versionLow < 2 ? 28u : 32u, -1, 156, 160, 56, true};
        return true;
    case Id(LANG_CHS, 4, 2):
        *out = {id.id, 32, 32, -1, nt ? 96u : 80u, nt ? 100u : 84u, 64, nt};
        return true;
    case Id(LANG_CHT, 4, 2):
    case Id(LANG_CHT, 4, 3):
    case Id(LANG_CHT, 4, 4):
        *out = {id.id, 24, 24, -1, 156, 160, 56, true};
        return true;
    case Id(LANG_CHT, 5, 0):
        *out = {id.id, 12, 12, 32, 80, 84, 64, false};
        return true;
    case Id(LANG_CHT, 5, 1):
    case Id(LANG_CHT, 5, 2):
    case Id(LANG_CHS, 5, 3):
    case Id(LANG_CHS, 6, 0):
        *out = {id.id, 4, 4, 24, 96, 100, 64, true};
        return true;
    default:
        return false;
    }
}

// A pointer word at offset of memory that holds available bytes; null when
// it does not hold the whole word.
const uint8_t* PointerAt(const uint8_t* base, size_t available, uint32_t offset) {
    if (available < offset || available - offset < sizeof(uintptr_t))
        return nullptr;
    uintptr_t word;
    std::memcpy(&word, base + offset, sizeof(word));
    return reinterpret_cast<const uint8_t*>(word);
}

// The reading as the input method keeps it.
struct RawReading {
    const uint8_t* text = nullptr;
    uint32_t length = 0;   // units, or bytes of multi-byte text
    int32_t error = -1;
    bool wide = true;
};

// Every structure is checked against what the input method's memory holds
// there, not only the block: a pointer or length that the input method got
// wrong must not send the reader past its memory.
bool ReadPrivate(const ImeIdResult& id, const uint8_t* block, uint32_t blockBytes, RawReading* out) {
    PrivateLayout layout;
    if (!block || !FindLayout(id, &layout) || blockBytes <= layout.blockAbove)
        return false;
    const uint8_t* structure = PointerAt(block, blockBytes, layout.pointerAt);
    if (structure && layout.secondAt >= 0)
        structure = PointerAt(structure, SysImmGetPrivateSize(structure), uint32_t(layout.secondAt));
    if (!structure)
        return false;
    const size_t available = SysImmGetPrivateSize(structure);
    if (available < layout.lengthAt + 4 || available < layout.errorAt + 4 || available < layout.textAt)
        return false;
    const uint32_t length = EndianLoad32(structure + layout.lengthAt);
    const uint64_t textBytes = uint64_t(length) * (layout.wide ? 2 : 1);
    if (textBytes > available - layout.textAt)
        return false;
    out->text = structure + layout.textAt;
    out->length = length;
    out->error = int32_t(EndianLoad32(structure + layout.errorAt));
    if (id.id == Id(LANG_CHS, 4, 1) && out->error > int32_t(length))
        out->error = int32_t(length);
    out->wide = layout.wide;
    return true;
}

// Traditional Chinese input methods remember the keyboard the user chose;
// some of them lay the reading out horizontally.
bool ChtKeyboardHorizontal(uint32_t version) {
    const char16_t* key = version < 0x0501 ? u"software\\microsoft\\windows\\currentversion\\TINTLGNT"
                                           : u"software\\microsoft\\windows\\currentversion\\MSTCIPH";
    SysKey* opened = nullptr;
    if (SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, key, SYS_KEY_READ, &opened) != SYS_REG_SUCCESS)
        return false;
    uint8_t data[256] = {};
    uint32_t bytes = sizeof(data);
    const uint32_t result = SysRegQueryValueEx(opened, u"keyboard mapping", nullptr, data, &bytes);
    SysRegCloseKey(opened);
    if (result != SYS_REG_SUCCESS || bytes == 0)
        return false;
    if (version <= 0x0500)
        return data[0] == 0x22 || data[0] == 0x23;
    if (version == 0x0501 || version == 0x0502)
        return data[0] >= 0x22 && data[0] <= 0x24;
    return false;
}

uint32_t Horizontal(const ImeIdResult& id, SysHkl layout) {
    const uint32_t device = uint32_t(layout >> 16);
    const uint16_t lang = uint16_t(layout & 0xFFFF);
    if ((device == 0xE009 && lang == LANG_CHT) || ((device == 0xE004 || device == 0xE00E) && lang == LANG_CHS) ||
        id.id == 0)
        return 1;
    if (lang == LANG_CHT && ChtKeyboardHorizontal(id.id >> 16))
        return 1;
    return 0;
}

// The entry at which the error position is reached; -1 when it never is.
int32_t EntryOf(const uint32_t* positions, uint32_t entries, int32_t error) {
    if (error < 0)
        return -1;
    for (uint32_t i = 0; i < entries; ++i)
        if (positions[i] >= uint32_t(error))
            return int32_t(i);
    return -1;
}

uint32_t* BuildRecord(uint32_t horizontal, const RawReading& raw, uint32_t codePage) {
    const uint32_t maxEntries = IME_MAX_STRING;
    char16_t units[IME_MAX_STRING];
    uint32_t positions[IME_MAX_STRING];
    uint32_t entries = 0;
    if (raw.wide) {
        for (uint32_t i = 0; i < raw.length && entries < maxEntries; ++i, ++entries) {
            std::memcpy(&units[entries], raw.text + 2 * i, 2);
            positions[entries] = i;
        }
    } else {
        const char* text = reinterpret_cast<const char*>(raw.text);
        for (uint32_t i = 0; i < raw.length && entries < maxEntries; ++entries) {
            uint32_t bytes = SysIsDbcsLeadByteEx(codePage, uint8_t(text[i])) && i + 1 < raw.length ? 2 : 1;
            char16_t wide[2];
            // A character outside the basic plane does not fit an entry.
            units[entries] = SysMultiByteToWideChar(codePage, text + i, bytes, wide, 2) == 1 ? wide[0] : u'\uFFFD';
            positions[entries] = i;
            i += bytes;
        }
    }
    return ImeBuildReadingRecord(horizontal, units, entries, EntryOf(positions, entries, raw.error));
}

uint32_t* ReadWithModule(SysImeGetReadingStringProc getReading, SysHimc context) {
    int32_t error = -1;
    bool vertical = false;
    uint32_t maxUnits = 0;
    uint32_t length = getReading(context, 0, nullptr, &error, &vertical, &maxUnits);
    if (length > IME_MAX_STRING)
        length = IME_MAX_STRING;
    char16_t buffer[IME_MAX_STRING];
    uint32_t copied = length ? getReading(context, length, buffer, &error, &vertical, &maxUnits) : 0;
    if (copied > length)
        copied = length;
    return ImeBuildReadingRecord(vertical ? 0 : 1, buffer, copied, error >= 0 && uint32_t(error) < copied ? error : -1);
}

}  // namespace

void ImeReadPrivateReading(ImeMsgRecord* record) {
    ImeIdResult id;
    if (!ImeGetImeId(&id))
        return;
    const SysHwnd window = ImeGetWindow();
    SysHimc context = ImeImmGetContext(window);
    if (!context)
        return;
    SysInputContext* locked = ImeImmLockImc(context);
    if (!locked) {
        ImeImmReleaseContext(window, context);
        return;
    }
    uint32_t* block = nullptr;
    if (SysImeGetReadingStringProc getReading = ImeGetReadingStringExport()) {
        block = ReadWithModule(getReading, context);
    } else {
        const SysHkl layout = SysImeGetKeyboardLayout();
        const uint32_t codePage = SysGetLangAnsiCodePage(uint16_t(layout & 0xFFFF));
        const uint32_t bytes = ImeImmGetImccSize(locked->privateData);
        const auto* data = static_cast<const uint8_t*>(ImeImmLockImcc(locked->privateData));
        RawReading raw;
        if (!ReadPrivate(id, data, bytes, &raw))
            raw = {};
        block = BuildRecord(Horizontal(id, layout), raw, codePage);
        if (data)
            ImeImmUnlockImcc(locked->privateData);
    }
    ImeImmUnlockImc(context);
    ImeImmReleaseContext(window, context);
    if (record->data)
        MemFree(reinterpret_cast<void*>(record->data));
    record->data = uintptr_t(block);
}

uint32_t ImePrivateNotification(ImeMsgRecord* record) {
    ImeIdResult id;
    if (!ImeGetImeId(&id))
        return 0;
    if (!ImeCandidatesOpen())
        ImeReadPrivateReading(record);
    const uint32_t value = record->lParam;
    switch (id.id) {
    case Id(LANG_CHT, 4, 2):
    case Id(LANG_CHT, 4, 3):
    case Id(LANG_CHT, 4, 4):
    case Id(LANG_CHS, 4, 1):
    case Id(LANG_CHS, 4, 2):
        return value == 1 || value == 2;
    case Id(LANG_CHT, 5, 0):
    case Id(LANG_CHT, 5, 1):
    case Id(LANG_CHT, 5, 2):
    case Id(LANG_CHT, 6, 0):
    case Id(LANG_CHS, 5, 3):
    case Id(LANG_CHS, 6, 0):
        return value == 16 || value == 17 || value == 26 || value == 27 || value == 28;
    default:
        return 0;
    }
}
