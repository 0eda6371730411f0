// Sound scripts: compiling the chunk file, the contexts and the interpreter.
#include "engine/sound/sndscript.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "core/error/error.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndinfo.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndutility.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The compiled, shared half of a script. Contexts read it while running and do not change it, so
// several can execute the same code.
class CScriptCode final : public CRefObject {
public:
    std::u16string names;               // with a final 0 added
    // Offsets into names, in characters. Script instructions refer to a name by its index here.
    std::vector<uint32_t> starts;
    std::vector<uint8_t> code;          // with the halt appended
    // Operands must end within this length, so the appended halt is never taken for operand data.
    uint32_t fileCodeBytes = 0;         // without it
    // Includes its trailing separator or drive colon, so a name can be appended directly.
    std::u16string folder;              // empty for a script of the archive
    bool archive = false;
};

// Whole instruction length by opcode, counting the opcode byte: 5 is an opcode with a 4-byte
// value, 3 one with a 2-byte jump target.
constexpr uint8_t s_lengths[SND_OP_COUNT] = {
    2, 2, 5, 1, 1, 1, 1, 3, 3, 3,   // 0-9
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,   // 10-19
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,   // 20-29
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,   // 30-39
    1, 1, 1, 1, 1, 1, 1, 1,         // 40-47
};

// One running instance of a script: the interpreter's state, the settings gathered for the next
// sound, and handles to what is already playing.
class CScriptContext final : public CRefObject {
public:
    ~CScriptContext() override;

    HSndScriptCode codeHandle = nullptr;
    // Borrowed; it stays valid because codeHandle keeps the object alive.
    CScriptCode* code = nullptr;
    SndInfo info;
    // The flags that info returns to after each Play.
    uint32_t initialFlags = 0;
    // Cached from the category at the first play that is not music, and kept even if the script
    // changes category later.
    uint32_t mode3d = 3;                // 3: not looked up yet
    std::vector<HSound> sounds;
    HMusic music = nullptr;
    bool environmentFlag = false;
    int32_t environmentIndex = -1;
    // Byte offset of the next instruction. Negative means halted, and SndScriptRun then executes
    // nothing.
    int32_t pc = 0;
    int32_t stack[SND_SCRIPT_STACK] = {};
    uint32_t depth = 0;
    int32_t registers[SND_SCRIPT_REGISTERS] = {};
    // Values by key, written by the script and through SndScriptSetValue. SndScriptRestart leaves
    // them in place.
    std::unordered_map<uint32_t, int32_t> values;
    int32_t pluginValues[3] = {};
};

// The tag makes the lookup specific to script code, so a handle of another kind is not cast to the
// wrong class.
CScriptCode* Code(HSndScriptCode handle) {
    ASSERT_MSG(handle, "code");
    return static_cast<CScriptCode*>(HandleGetObject(handle, SND_SCRIPT_CODE_TAG));
}

CScriptContext* Context(HSndScriptContext handle) {
    ASSERT_MSG(handle, "context");
    auto* context = static_cast<CScriptContext*>(HandleGetObject(handle, SND_SCRIPT_CONTEXT_TAG));
    ASSERT_MSG(context, "context");
    return context;
}

// Closes the handles without calling SndStop; SndScriptStop is the path that asks for a fade
// first.
void CloseSounds(CScriptContext* c) {
    for (HSound sound : c->sounds)
        HandleClose(sound);
    c->sounds.clear();
}

void CloseMusic(CScriptContext* c) {
    if (c->music) {
        HandleClose(c->music);
        c->music = nullptr;
    }
}

// Media handles go before the code handle, which may be the last thing keeping the compiled script
// alive.
CScriptContext::~CScriptContext() {
    CloseSounds(this);
    CloseMusic(this);
    if (codeHandle)
        HandleClose(codeHandle);
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Why a script's name may not be used, or null: names reach only into the
// script's own folder (or, for a script of the archive, the archive).
const char* RefuseName(const CScriptCode* code, const std::u16string& name) {
    if (name.empty())
        return "empty";
    // A colon in second place marks a drive, so "c:x" is refused even without a slash.
    if (IsSeparator(name[0]) || (name.size() > 1 && name[1] == u':'))
        return "an absolute path";
    size_t start = 0;
    // Runs one past the last character so that the end closes the final part too. In "a/../b" the
    // part from 2 to 4 is ".." and is refused; "..a" is three characters and passes.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsSeparator(name[i])) {
            if (i - start == 2 && name[start] == u'.' && name[start + 1] == u'.')
                return "leaves its folder";
            start = i + 1;
        }
    }
    if (code->archive && !ExtractArchiveFileId(name.c_str()))
        return "not in the archive";
    return nullptr;
}

// The path of name n, or false (none, or refused with a log line).
bool ResolveName(const CScriptCode* code, int32_t n, std::u16string* path) {
    // The sign is tested before the cast, because a negative index would otherwise become a huge
    // unsigned one.
    if (n < 0 || uint32_t(n) >= code->starts.size())
        return false;
    const std::u16string name(code->names.c_str() + code->starts[uint32_t(n)]);
    if (const char* why = RefuseName(code, name)) {
        const std::u16string shown = FileRefFromPath(name.c_str());
        LogMsg(LOG_SEVERITY_WARNING, "Sound script name '%S' refused: %s", shown.c_str(), why);
        return false;
    }
    *path = code->folder.empty() ? name : code->folder + name;
    return true;
}

// ---- the stack

int32_t Pop(CScriptContext* c) {
    // An empty stack does not fail: it yields whatever the bottom slot last held, and depth stays
    // at 0.
    if (!c->depth)
        return c->stack[0];
    return c->stack[--c->depth];
}

// With an empty stack this is the bottom slot, so a write through it changes the value later empty
// pops return but adds no entry.
int32_t& Top(CScriptContext* c) { return c->stack[c->depth ? c->depth - 1 : 0]; }

void Push(CScriptContext* c, int32_t value) {
    // A push on a full stack is dropped, keeping the older entries.
    if (c->depth < SND_SCRIPT_STACK)
        c->stack[c->depth++] = value;
}

// A pop with a range: a value outside it is the range's minimum.
int32_t PopIn(CScriptContext* c, int32_t lo, int32_t hi) {
    // Too large a value also falls to the minimum, not the maximum: with a range of 0 to 100, 150
    // gives 0.
    const int32_t v = Pop(c);
    return v < lo || v > hi ? lo : v;
}

float PopHundredthsIn(CScriptContext* c, int32_t lo, int32_t hi) { return float(PopIn(c, lo, hi)) / 100.0f; }

// An index past the registers falls back to register 0, so no script byte can address memory
// outside the array.
int32_t& Register(CScriptContext* c, uint8_t index) {
    return c->registers[index < SND_SCRIPT_REGISTERS ? index : 0];
}

// Keeps the low 32 bits; the step through unsigned makes the reduction well defined for any input.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// ---- what the script plays

bool MusicPlays(const CScriptContext* c) { return c->music && SndMusicIsPlaying(c->music); }

bool AnyPlays(const CScriptContext* c) {
    for (HSound sound : c->sounds)
        if (SndIsPlaying(sound))
            return true;
    return MusicPlays(c);
}

// Flags and envelopes apply to one sound. Plain values such as volume, pan and position stay in
// info, but the first two have no flag again until the script sets them.
void ResetAfterPlay(CScriptContext* c) {
    c->info.flags = c->initialFlags;
    c->info.volumeEnvelope = {};
    c->info.frequencyEnvelope = {};
    c->info.panEnvelope = {};
}

void PlayMusic(CScriptContext* c, int32_t n, int32_t a, int32_t b, int32_t d) {
    std::u16string path;
    // Resolved before anything changes, so a refused name leaves the current music running.
    if (!ResolveName(c->code, n, &path))
        return;
    // When called from Play, the reset there removes this type again. After the music instruction
    // it stays, and the next Play takes the music path.
    c->info.flags = (c->info.flags & ~SND_FLAG_TYPE_MASK) | SND_TYPE_MUSIC;
    c->pluginValues[0] = a;
    c->pluginValues[1] = b;
    c->pluginValues[2] = d;
    // The context holds one piece of music at a time, so the old handle is closed before the new
    // one is stored.
    CloseMusic(c);
    SndInfo info = c->info;
    // Cleared on a copy: the script needs a handle to follow the music, while its own settings
    // keep the flags.
    info.flags &= ~(SND_FLAG_NO_HANDLE | SND_FLAG_NO_HANDLE_INTERNAL);
    c->music = SndMusicCreate(path.c_str(), info, c->pluginValues);
}

void Play(CScriptContext* c, int32_t n) {
    if ((c->info.flags & SND_FLAG_TYPE_MASK) == SND_TYPE_MUSIC) {
        c->info.flags |= SND_FLAG_MUSIC_FILE;
        PlayMusic(c, n, 0, 0, 0);
    } else {
        if (c->mode3d == 3) {
            // Without a category set by the script, the default category decides.
            const SndCategory* category =
                SndCategoryLookup((c->info.flags & SND_FLAG_CATEGORY) ? c->info.categoryId : SND_CATEGORY_DEFAULT);
            c->mode3d = category ? category->mode3d : 0;
        }
        static const uint32_t s_mode3dFlags[3] = {0, SND_FLAG_3D | SND_FLAG_DISTANCE,
                                                   SND_FLAG_3D | SND_FLAG_DISTANCE | SND_FLAG_MOVING};
        // An explicit pan excludes 3D placement, so the category's mode is ignored for such a
        // sound.
        if (!(c->info.flags & SND_FLAG_PAN))
            c->info.flags |= s_mode3dFlags[c->mode3d < 3 ? c->mode3d : 0];
        std::u16string path;
        if (ResolveName(c->code, n, &path)) {
            SndInfo info = c->info;
            // The sound keeps a handle so the script can follow it.
            info.flags &= ~(SND_FLAG_NO_HANDLE | SND_FLAG_NO_HANDLE_INTERNAL);
            // A failed create adds nothing to the list, and the script carries on as if the sound
            // had already ended.
            if (HSound sound = SndCreate(path.c_str(), &info))
                c->sounds.push_back(sound);
        }
    }
    // Runs even when the name was refused or the create failed, so settings meant for this sound
    // do not leak into the next.
    ResetAfterPlay(c);
}

uint32_t DrawBetween(int32_t a, int32_t b) {
    // Sorting the bounds lets the script push them in either order.
    return uint32_t(RandomMinStdRange(&g_snd.random, std::min(a, b), std::max(a, b)));
}

// Instruction 39: a random value in [lo, hi] other than x where there is
// another; all in 64 bits and wrapped, as the values come from the script.
int32_t RandomOther(int32_t x, int32_t lo, int32_t hi) {
    if (lo > hi)
        std::swap(lo, hi);
    int64_t v = RandomMinStdRange(&g_snd.random, lo, hi);
    if (v == x) {
        // For 1 to 5 with x 3, the span is 3: the first draw 3 moves on to 4, 5 or 6, and 6 wraps
        // round to 1. When lo equals hi, the span is held at 1 and the wrap returns that same
        // value.
        const int64_t span = std::max<int64_t>(int64_t(hi) - int64_t(lo) - 1, 1);
        // The span may pass 2^31: the draw is taken back as unsigned.
        v += int64_t(uint32_t(RandomMinStdRange(&g_snd.random, 1, int32_t(uint32_t(span)))));
        if (v > hi)
            v += int64_t(lo) - int64_t(hi) - 1;
    }
    return Wrap(v);
}

// Executes one instruction at the program counter. Returns true to go on;
// false with *wait set when the run ends with a wait, with *wait 0 when the
// script halted.
bool Step(CScriptContext* c, bool* waited, uint32_t* wait) {
    const std::vector<uint8_t>& code = c->code->code;
    // The caller has checked that pc lies inside the code, so the opcode can be read without
    // another test.
    const uint32_t pc = uint32_t(c->pc);
    const uint8_t op = code[pc];
    if (op >= SND_OP_COUNT) {
        c->pc = -1;
        return false;
    }
    const uint32_t length = s_lengths[op];
    // Operands that run past the code (as the file has it) are never read.
    if (length > 1 && pc + length > c->code->fileCodeBytes) {
        c->pc = -1;
        return false;
    }
    const uint8_t* at = code.data() + pc + 1;
    // Jumps replace this; the instructions that wait or halt return before it is stored at the
    // end.
    uint32_t next = pc + length;
    int32_t a = 0, b = 0;
    SndInfo& info = c->info;
    switch (op) {
    case SND_OP_PUSH_REG:
        Push(c, Register(c, at[0]));
        break;
    case SND_OP_SET_REG:
        // Copies the top value and leaves it on the stack; a separate POP drops it.
        Register(c, at[0]) = Top(c);
        break;
    case SND_OP_PUSH: {
        uint32_t v = 0;
        // The value can sit at any byte offset, so it is copied instead of read through a possibly
        // misaligned pointer.
        std::memcpy(&v, at, 4);
        Push(c, int32_t(v));
        break;
    }
    case SND_OP_POP:
        Pop(c);
        break;
    case SND_OP_ADD:
        a = Pop(c);
        // Added as unsigned because script values may overflow, which is undefined for signed
        // integers.
        Top(c) = int32_t(uint32_t(Top(c)) + uint32_t(a));
        break;
    case SND_OP_SUB:
        a = Pop(c);
        // Subtracts the top from the value under it: pushing 10 and then 3 leaves 7. LESS uses the
        // same order and asks whether 10 < 3.
        Top(c) = int32_t(uint32_t(Top(c)) - uint32_t(a));
        break;
    case SND_OP_LESS:
        a = Pop(c);
        Top(c) = Top(c) < a ? 1 : 0;
        break;
    case SND_OP_JUMP_ZERO:
    case SND_OP_JUMP_NONZERO:
    case SND_OP_JUMP: {
        // An absolute offset from the start of the code, low byte first: bytes 0x10 0x01 give
        // 0x110, or 272.
        const uint32_t target = uint32_t(at[0]) | uint32_t(at[1]) << 8;
        // The conditional jumps consume their value whether or not they are taken; the plain jump
        // leaves the stack alone.
        const bool jump = op == SND_OP_JUMP || ((Pop(c) == 0) == (op == SND_OP_JUMP_ZERO));
        if (jump)
            next = target;
        break;
    }
    case SND_OP_HALT:
        c->pc = -1;
        return false;
    case SND_OP_WAIT:
        // Stored before returning, so the next run resumes behind the wait. The time is at least 1
        // because SndScriptRun returns 0 for a script with nothing left; zero, negative and
        // overlong waits all become 1 ms.
        c->pc = int32_t(next);
        *waited = true;
        *wait = uint32_t(PopIn(c, 1, int32_t(SND_SCRIPT_WAIT_MAX_MS)));
        return false;
    case SND_OP_RANDOM:
        a = Pop(c);
        b = Pop(c);
        Push(c, int32_t(DrawBetween(a, b)));
        break;
    case SND_OP_PLAY:
        Play(c, Pop(c));
        break;
    case SND_OP_PAN:
        info.pan = PopHundredthsIn(c, -100, 100);
        info.flags |= SND_FLAG_PAN;
        break;
    case SND_OP_VOLUME:
        info.volume = SndVolumeToAttenuation(PopHundredthsIn(c, 0, 100));
        info.flags |= SND_FLAG_VOLUME;
        break;
    case SND_OP_FREQUENCY:
        info.frequencyRatio = PopHundredthsIn(c, 20, 200);
        info.flags |= SND_FLAG_FREQUENCY;
        break;
    case SND_OP_MODE3D:
        a = Pop(c);
        // Adds flags without removing any, and does nothing once a pan is set. For other values
        // the category's mode still applies in Play.
        if ((a == 1 || a == 2) && !(info.flags & SND_FLAG_PAN))
            info.flags |= a == 1 ? SND_FLAG_3D | SND_FLAG_DISTANCE : SND_FLAG_3D | SND_FLAG_DISTANCE | SND_FLAG_MOVING;
        break;
    case SND_OP_PRIORITY:
        // The value is popped to keep the stack balanced and has no further effect.
        PopIn(c, 0, 4);
        break;
    case SND_OP_LIFETIME:
        a = Pop(c);
        info.lifetime = uint32_t(a);
        // Zero means no time limit, so the sound loops, unless the context was created with the
        // internal no-handle flag.
        if (a)
            info.flags |= SND_FLAG_TIMED;
        else if (!(c->initialFlags & SND_FLAG_NO_HANDLE_INTERNAL))
            info.flags |= SND_FLAG_LOOPING;
        break;
    case SND_OP_VOLUME_KEY:
        // The key's value is on top and its time beneath it; the other two key instructions pop in
        // the same order.
        a = PopIn(c, SND_ATTENUATION_SILENT, 0);
        b = Pop(c);
        SndEnvelopeAddKey(&info.volumeEnvelope, a, uint32_t(b));
        info.flags |= SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_VOLUME;
        break;
    case SND_OP_PAN_KEY: {
        const float v = PopHundredthsIn(c, -100, 100);
        SndEnvelopeAddKey(&info.panEnvelope, v, uint32_t(Pop(c)));
        info.flags |= SND_FLAG_PAN_ENVELOPE | SND_FLAG_PAN;
        break;
    }
    case SND_OP_FREQUENCY_KEY: {
        const float v = PopHundredthsIn(c, 20, 200);
        SndEnvelopeAddKey(&info.frequencyEnvelope, v, uint32_t(Pop(c)));
        info.flags |= SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_FREQUENCY;
        break;
    }
    case SND_OP_ATTENUATION:
        info.volume = PopIn(c, SND_ATTENUATION_SILENT, 0);
        info.flags |= SND_FLAG_VOLUME;
        break;
    case SND_OP_CATEGORY: {
        const uint32_t id = uint32_t(Pop(c));
        const SndCategory* category = SndCategoryLookup(id);
        // An unknown category still sets the flag and the id, but leaves the type bits at zero.
        info.flags = (info.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY |
                     (category ? category->soundType & SND_FLAG_TYPE_MASK : 0);
        info.categoryId = id;
        break;
    }
    case SND_OP_MUSIC_VALUE:
        Push(c, int32_t(SndGetMusicValue()));
        break;
    case SND_OP_PLAY_MUSIC: {
        // The name index is on top of the stack, followed by the three plugin values.
        const int32_t n = Pop(c);
        const int32_t va = Pop(c);
        const int32_t vb = Pop(c);
        const int32_t vc = Pop(c);
        PlayMusic(c, n, va, vb, vc);
        break;
    }
    case SND_OP_WAIT_PLAYING:
        if (AnyPlays(c)) {
            // Stays on this instruction, so the next run tests again and goes on only when nothing
            // plays.
            c->pc = int32_t(pc);
            *waited = true;
            *wait = SND_SCRIPT_BUSY_WAIT_MS;
            return false;
        }
        break;
    case SND_OP_EQUAL:
        a = Pop(c);
        Top(c) = Top(c) == a ? 1 : 0;
        break;
    case SND_OP_ENVIRONMENT:
        c->environmentIndex = Pop(c);
        c->environmentFlag = true;
        break;
    case SND_OP_MUSIC_PLAYING:
        Push(c, MusicPlays(c) ? 1 : 0);
        break;
    case SND_OP_STOP_MUSIC:
        // Acts on the engine's music as a whole, not just on this context's handle.
        SndMusicStopAll();
        break;
    case SND_OP_SET_MUSIC_VALUES:
        SndSetMusicValues(uint32_t(Pop(c)), 0);
        break;
    case SND_OP_IMPORTANT:
        // Pushes the masked flag bits, not 1, so a script should compare the result with zero.
        Push(c, int32_t(info.flags & SND_FLAG_IMPORTANT));
        break;
    case SND_OP_MUSIC_STATE:
        Push(c, int32_t(SndGetValue(SND_KEY_MUSIC_STATE)));
        break;
    case SND_OP_MUSIC_STATE_BIT:
        a = Pop(c);
        // The mask keeps the shift within 0 to 31, where it is defined. Asking for bit 3 pushes 8
        // or 0.
        Push(c, int32_t((1u << (uint32_t(a) & 31)) & SndGetValue(SND_KEY_MUSIC_STATE)));
        break;
    case SND_OP_METER:
        info.flags |= SND_FLAG_METER;
        break;
    case SND_OP_CALLBACK:
        SndInvokeCallback(uint32_t(Pop(c)));
        break;
    case SND_OP_FADE_MUSIC:
        // A negative time turns into a very large unsigned one and is cut to the maximum.
        SndMusicFadeAll(std::min(uint32_t(Pop(c)), SND_SCRIPT_MUSIC_FADE_MAX_MS));
        break;
    case SND_OP_RANDOM_OTHER: {
        // Popped in the order lo, hi, x, so the script pushes the value to avoid first.
        const int32_t lo = Pop(c);
        const int32_t hi = Pop(c);
        const int32_t x = Pop(c);
        Push(c, RandomOther(x, lo, hi));
        break;
    }
    case SND_OP_NOT_EQUAL:
        a = Pop(c);
        Top(c) = Top(c) != a ? 1 : 0;
        break;
    case SND_OP_TYPE_SCALE: {
        // All three operands are popped before the type is judged, so an unknown type does not
        // leave the stack out of step.
        const uint32_t type = uint32_t(Pop(c));
        const float scale = PopHundredthsIn(c, 0, 100);
        const uint32_t ms = uint32_t(Pop(c));
        // A type the engine does not have is no request at all.
        if (type < SND_NUM_TYPES)
            SndSetTypeScale(type, scale, ms);
        break;
    }
    case SND_OP_ENVIRONMENT_LEVEL: {
        const float level = PopHundredthsIn(c, 0, 100);
        const uint32_t ms = uint32_t(Pop(c));
        SndFadeStart(&g_snd.fades[SND_FADE_ENVIRONMENT], level, ms, g_snd.nowMs);
        break;
    }
    case SND_OP_DISTANCE:
        info.distanceFactor = float(Pop(c)) * 12.0f;
        break;
    case SND_OP_SET_LOCAL:
        // The key is on top and the value under it. SET_VALUE uses the same order.
        a = Pop(c);
        c->values[uint32_t(a)] = Pop(c);
        break;
    case SND_OP_GET_LOCAL: {
        auto it = c->values.find(uint32_t(Pop(c)));
        // A key that was never set reads as 0.
        Push(c, it == c->values.end() ? 0 : it->second);
        break;
    }
    case SND_OP_SET_VALUE:
        a = Pop(c);
        SndSetValue(uint32_t(a), uint32_t(Pop(c)));
        break;
    case SND_OP_GET_VALUE:
        Push(c, int32_t(SndGetValue(uint32_t(Pop(c)))));
        break;
    default:
        c->pc = -1;
        return false;
    }
    // Catches jump targets beyond the code. A target equal to the size passes here and is ended by
    // the bounds check in SndScriptRun.
    if (next > code.size()) {
        c->pc = -1;
        return false;
    }
    c->pc = int32_t(next);
    return true;
}

}  // namespace

uint32_t SndScriptOpLength(uint8_t op) { return op < SND_OP_COUNT ? s_lengths[op] : 0; }

bool SndScriptIsScript(const void* data, uint32_t bytes) {
    return data && RiffGetType(bytes, data) == SND_SCRIPT_FILE_TYPE;
}

// Copies names and code out of the file's bytes and returns a handle to the result, or null when
// the data is not a script. A missing chunk is tolerated: without code the script consists of the
// halt alone.
HSndScriptCode SndScriptCompile(const char16_t* path, const void* data, uint32_t bytes) {
    if (!SndScriptIsScript(data, bytes))
        return nullptr;
    auto* code = new CScriptCode();
    code->archive = ExtractArchiveFileId(path) != 0;
    if (!code->archive) {
        const std::u16string p(path);
        size_t slash = p.find_last_of(u"\\/");
        // The separator is kept: "a/b/c" gives the folder "a/b/". A bare drive path such as "c:x"
        // gives "c:".
        if (slash != std::u16string::npos)
            code->folder = p.substr(0, slash + 1);
        else if (p.size() > 1 && p[1] == u':')
            code->folder = p.substr(0, 2);
    }
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
    unsigned nameBytes = 0;
    if (const uint8_t* names = RiffChunkLock(riff, SND_SCRIPT_CHUNK_NAMES, &nameBytes)) {
        // Sizes are in bytes and characters take two, so an odd trailing byte is dropped.
        code->names.resize(nameBytes / 2);
        std::memcpy(code->names.data(), names, code->names.size() * 2);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_NAMES);
    }
    code->names.push_back(0);
    // Every 0 ends a name; the final one added ends the last.
    uint32_t start = 0;
    for (uint32_t i = 0; i < code->names.size(); ++i) {
        if (code->names[i] == 0) {
            // For "a", 0, "b" plus the added 0, names start at 0 and 2. If the file already ended
            // with a 0, the added one closes an empty stretch and is not counted; empty names
            // elsewhere keep their number.
            if (i + 1 < code->names.size() || start < i)
                code->starts.push_back(start);
            start = i + 1;
        }
    }
    unsigned codeBytes = 0;
    if (const uint8_t* bytesOfCode = RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &codeBytes)) {
        code->code.assign(bytesOfCode, bytesOfCode + codeBytes);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    }
    HandleClose(riff);
    // Taken before the halt is appended, as the operand check in Step depends on the file's own
    // length.
    code->fileCodeBytes = uint32_t(code->code.size());
    code->code.push_back(SND_OP_HALT);
    return HandleCreate(code, "HSndScriptCode", SND_SCRIPT_CODE_TAG, nullptr, nullptr);
}

uint32_t SndScriptNameCount(HSndScriptCode code) { return uint32_t(Code(code)->starts.size()); }

// Points into the code object, so it is valid while that lives. An index past the last name gives
// null.
const char16_t* SndScriptName(HSndScriptCode code, uint32_t n) {
    CScriptCode* c = Code(code);
    return n < c->starts.size() ? c->names.c_str() + c->starts[n] : nullptr;
}

// Counts the appended halt, so it is one more than the file's code chunk holds.
uint32_t SndScriptCodeBytes(HSndScriptCode code) { return uint32_t(Code(code)->code.size()); }

HSndScriptContext SndScriptCreateContext(HSndScriptCode code, const CVector3& position, float distanceFactor,
                                         uint32_t flags) {
    auto* c = new CScriptContext();
    // The context's own handle lets the caller close theirs while the script still runs.
    c->codeHandle = HandleDuplicate(code);
    c->code = Code(code);
    c->info.flags = (flags & SND_SCRIPT_KEPT_FLAGS) | SND_TYPE_EFFECTS;
    c->info.position = position;
    c->info.distanceFactor = distanceFactor;
    // Taken after masking and with the effects type included, so each reset returns to an effect
    // sound.
    c->initialFlags = c->info.flags;
    return HandleCreate(c, "HSndScriptContext", SND_SCRIPT_CONTEXT_TAG, nullptr, nullptr);
}

// Advances the script until it waits, halts or uses up its steps, and returns the milliseconds
// until it wants to run again. Zero means that the script is done and nothing it started is still
// held.
uint32_t SndScriptRun(HSndScriptContext context) {
    CScriptContext* c = Context(context);
    // Sounds that ended are let go.
    std::vector<HSound> kept;
    // Swept before executing, so the list does not grow with ended sounds in a script that plays
    // repeatedly.
    for (HSound sound : c->sounds) {
        if (SndIsPlaying(sound))
            kept.push_back(sound);
        else
            HandleClose(sound);
    }
    c->sounds.swap(kept);
    if (c->music && !SndMusicIsPlaying(c->music))
        CloseMusic(c);

    const uint32_t size = uint32_t(c->code->code.size());
    for (uint32_t steps = 0; c->pc >= 0;) {
        if (uint32_t(c->pc) >= size) {
            c->pc = -1;
            break;
        }
        bool waited = false;
        uint32_t wait = 0;
        if (!Step(c, &waited, &wait)) {
            if (waited)
                return wait;
            break;
        }
        // The count starts anew with each run, so a loop containing a wait can go on for ever
        // while one without is halted instead of hanging the caller.
        if (++steps >= SND_SCRIPT_MAX_STEPS) {
            c->pc = -1;
            break;
        }
    }
    // A halted script still asks to be called while it holds sounds or music, so that a later run
    // can close their handles.
    return !c->sounds.empty() || c->music ? SND_SCRIPT_PLAYING_MS : 0;
}

void SndScriptStop(HSndScriptContext context, uint32_t fadeMs) {
    CScriptContext* c = Context(context);
    // Prevents later runs from executing anything; SndScriptRestart can start the script again.
    c->pc = -1;
    for (HSound sound : c->sounds) {
        // The stop needs the handle and so precedes the close. The music below is just closed,
        // without using fadeMs.
        SndStop(sound, fadeMs);
        HandleClose(sound);
    }
    c->sounds.clear();
    CloseMusic(c);
}

void SndScriptSetPosition(HSndScriptContext context, const CVector3& position) {
    CScriptContext* c = Context(context);
    // Kept in info as well, so sounds started later begin at the new place.
    c->info.position = position;
    for (HSound sound : c->sounds)
        SndSetHandlePosition(sound, &position);
}

void SndScriptSetVolume(HSndScriptContext context, float volume) {
    CScriptContext* c = Context(context);
    // Reaches what is playing now. It is not stored in info, so later sounds start with the
    // script's own volume.
    for (HSound sound : c->sounds)
        SndSetHandleVolume(sound, volume);
    if (c->music)
        SndMusicSetVolume(c->music, volume);
}

float SndScriptLevel(HSndScriptContext context) {
    CScriptContext* c = Context(context);
    // The first sound with a non-zero level answers for the whole script; music is not considered.
    for (HSound sound : c->sounds)
        if (const float level = SndGetHandleLevel(sound))
            return level;
    return 0.0f;
}

int32_t SndScriptEnvironmentIndex(HSndScriptContext context) { return Context(context)->environmentIndex; }

// Reading clears the flag, so one environment instruction is reported once. The index itself
// remains readable.
bool SndScriptTakeEnvironmentFlag(HSndScriptContext context) {
    CScriptContext* c = Context(context);
    const bool raised = c->environmentFlag;
    c->environmentFlag = false;
    return raised;
}

// Returns the interpreter to its start. The info settings, the local values, the cached 3D mode
// and the environment index are carried over.
void SndScriptRestart(HSndScriptContext context) {
    CScriptContext* c = Context(context);
    CloseSounds(c);
    CloseMusic(c);
    c->pc = 0;
    c->depth = 0;
    std::fill(std::begin(c->stack), std::end(c->stack), 0);
    std::fill(std::begin(c->registers), std::end(c->registers), 0);
}

void SndScriptSetValue(HSndScriptContext context, uint32_t key, int32_t value) {
    Context(context)->values[key] = value;
}

int32_t SndScriptProgramCounter(HSndScriptContext context) { return Context(context)->pc; }

uint32_t SndScriptStack(HSndScriptContext context, int32_t* values) {
    CScriptContext* c = Context(context);
    // The caller's array needs room for the current depth, which can reach SND_SCRIPT_STACK. The
    // oldest entry comes first.
    std::copy(c->stack, c->stack + c->depth, values);
    return c->depth;
}

int32_t SndScriptRegister(HSndScriptContext context, uint32_t index) {
    return Context(context)->registers[index < SND_SCRIPT_REGISTERS ? index : 0];
}

// Includes sounds that have ended since the last run, because their handles are dropped there.
uint32_t SndScriptSoundCount(HSndScriptContext context) { return uint32_t(Context(context)->sounds.size()); }
bool SndScriptHasMusic(HSndScriptContext context) { return Context(context)->music != nullptr; }
