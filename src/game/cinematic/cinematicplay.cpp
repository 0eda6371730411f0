// The playback of a started script: groups become camera keyframes and
// scheduled events, every frame advances them, interpolates the camera and
// carries out the events that are due.
#include "base/rtl/log/log.h"
#include "engine/text/text.h"
#include "game/cinematic/cinematic_internal.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float FOV_MIN = 0.5235988f;
// A key may go up to 180 degrees although the shown angle stops at 135. Key values are checked in
// ShownKeyFov, the interpolated result in CinePlayUpdate.
constexpr float FOV_MAX_KEY = 3.1415927f;
constexpr float FOV_MAX_SHOWN = 2.3561945f;
// Where a cinematic starts when the game camera does not answer or looks
// straight down: a look from above and to the side.
constexpr CineAngle CINE_DEFAULT_ANGLE = {1000.0f, 0.0f, -0.5f, 0};
// Text id whose first two segments take the speaker's name and the spoken text.
constexpr uint32_t CINE_TEXT_SPEAKER = 754;
constexpr uint32_t CINE_SPEAKER_MS = 10000;

// Colour presets: red, green, blue, alpha, mode.
struct Preset {
    uint8_t r, g, b, a;
    uint32_t mode;
};
constexpr Preset s_presets[] = {
    {0, 0, 0, 255, 7},   {0, 24, 3, 140, 7},  {0, 0, 0, 85, 7},       {40, 140, 255, 35, 4},
    {0, 5, 30, 70, 7},   {255, 85, 0, 20, 4}, {240, 0, 80, 90, 4},    {94, 38, 18, 255, 7},
    {255, 255, 255, 240, 4}, {255, 255, 255, 255, 4},
};
// Also passed as an index by event 11: being one past the last preset, it makes Fade keep its
// plain black.
constexpr uint32_t CINE_PRESETS = std::size(s_presets);
// Sound categories of event 13 and the sound types they scale.
constexpr uint32_t s_categoryTypes[] = {0, 1, 3, 4};
// A category is an index into the table, not a sound type: category 2 scales type 3, and type 2
// cannot be reached by event 13.
constexpr uint32_t CINE_SOUND_CATEGORIES = std::size(s_categoryTypes);

// The text the sound callback shows again (event 41); process-wide, as the
// sound engine's callback has no script.
std::u16string s_repeatText;

// Folds an angle into -PI to PI; NaN and infinity become 0 so that they cannot spread into the
// camera.
float Wrap(float angle) {
    if (!std::isfinite(angle))
        return 0;
    // The remainder keeps its sign and lies within one full turn, so a single correction is
    // enough: 3.5 becomes about -2.783.
    angle = std::fmod(angle, 2 * PI);
    if (angle > PI)
        angle -= 2 * PI;
    else if (angle < -PI)
        angle += 2 * PI;
    return angle;
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// Turns an event's mode word into key flags. Zero means a cut; any other value interpolates, and
// 0x20, for example, does so without easing.
uint32_t ModeFrom(uint32_t x) {
    if (!x)
        return 0;
    uint32_t mode = CINE_MODE_INTERPOLATE;
    // With both easing bits set, ease out wins.
    const uint32_t ease = x & 0x18;
    if (ease == 0x08)
        mode |= CINE_MODE_EASE_IN;
    else if (ease == 0x10 || ease == 0x18)
        mode |= CINE_MODE_EASE_OUT;
    return mode;
}

// Adds the turning direction to the common flags. When bits 2 and 4 are both clear, no direction
// is set and UpdateAngle later picks the shorter way.
uint32_t AngleMode(uint32_t d) {
    uint32_t mode = ModeFrom(d);
    if ((d & 6) == 2)
        mode |= CINE_MODE_YAW_DOWN;
    else if ((d & 6) == 4 || (d & 6) == 6)
        mode |= CINE_MODE_YAW_UP;
    return mode;
}

// The interpolation factor at time between two keyframes, eased by k2's mode.
float Factor(float time, float t1, float t2, uint32_t mode) {
    // Two keys at the same time would divide by zero; the later key then counts as reached.
    float t = t2 == t1 ? 1.0f : (time - t1) / (t2 - t1);
    t = std::clamp(t, 0.0f, 1.0f);
    // Halfway, easing in gives 0.125 (slow start) and easing out about 0.794 (fast start).
    if (mode & CINE_MODE_EASE_IN)
        t = t * t * t;
    else if (mode & CINE_MODE_EASE_OUT)
        t = std::pow(t, 0.333f);
    return t;
}

template <class TKey>
void InsertByTime(std::deque<TKey>* list, const TKey& key) {
    // An entry goes behind those with the same time. Events due together thus run in the order
    // they were added, and a new key supersedes a hold key of the same moment.
    auto at = std::upper_bound(list->begin(), list->end(), key.time,
                               [](float time, const TKey& k) { return time < k.time; });
    list->insert(at, key);
}

template <class TKey>
void Advance(std::deque<TKey>* list, float time) {
    // Afterwards entry 0 is the key last reached and entry 1 the next one, which the Update
    // functions rely on. The last key stays in the list, so the camera holds its value.
    while (list->size() >= 2 && (*list)[1].time <= time)
        list->pop_front();
}

// On an unknown token the agent is left as it was, so callers must look at the result first.
bool CharacterAgent(const CinematicScript& script, uint32_t token, uint32_t* agent) {
    auto it = script.data.characters.find(token);
    if (it == script.data.characters.end())
        return false;
    *agent = it->second.agent;
    return true;
}

// The result points into the script's own table and must not be kept beyond it.
const CinePosition* Position(const CinematicScript& script, uint32_t token) {
    auto it = script.data.positions.find(token);
    return it == script.data.positions.end() ? nullptr : &it->second;
}

// A coded text of the script, null when it is not one (a script's strings
// come from the server and are checked before the text system reads them).
const char16_t* Coded(const CinematicScript& script, uint32_t index) {
    const char16_t* text = CinematicScriptString(script.data, index);
    if (!TextValidateCoded(text)) {
        LogMsg(LOG_SEVERITY_ERROR, "Cinematic text %u is not a coded text", index);
        return nullptr;
    }
    return text;
}

void Schedule(CinematicScript* script, const CineScheduled& event) {
    // A full schedule refuses the new event and keeps the old ones. The flag limits the log to one
    // line per script.
    if (script->scheduled.size() >= CINE_MAX_SCHEDULED) {
        if (!script->scheduleFull)
            LogMsg(LOG_SEVERITY_ERROR, "Cinematic events past %u dropped", CINE_MAX_SCHEDULED);
        script->scheduleFull = true;
        return;
    }
    InsertByTime(&script->scheduled, event);
}

// The camera kinds (23 to 26 and 29 to 33) are missing because CinePlayGroup makes keyframes of
// them. Kind 1 has no case in Run, but while it waits it still holds back the end. A new case in
// Run needs its kind here as well, or it is not scheduled.
bool IsScheduledKind(uint32_t kind) {
    return kind == 1 || (kind >= 10 && kind <= 22) || kind == 27 || kind == 28 || kind == 34 || kind == 37 ||
           kind == 40 || kind == 41 || kind == 44 || (kind >= 50 && kind <= 58) || kind == 76 ||
           (kind >= 82 && kind <= 86) || kind == 89 || kind == 90;
}

// The kinds a repeat copies. Sounds, volumes and camera shakes are left out; kind 90 is included,
// so that one round schedules the next.
bool IsRepeatedKind(uint32_t kind) {
    return kind == 1 || kind == 10 || kind == 11 || kind == 12 || kind == 34 || kind == 40 || kind == 41 ||
           kind == 50 || kind == 51 || (kind >= 54 && kind <= 58) || kind == 76 || kind == 89 || kind == 90;
}

void PlaySound(CinematicScript* script, uint32_t fileId, uint32_t volume, uint32_t flags, const float* position,
               bool character) {
    if (!fileId)
        return;
    // Of the flags used here for characters, 1 and 4, only 4 (the lip-synced kind 19) gets the
    // extra bit.
    if (character && !(flags & 3))
        flags |= 0x10000;
    flags |= 0x2000;
    const uintptr_t sound = CineServices().soundPlay(fileId, flags, position);
    if (!sound)
        return;
    // A volume of 100 or more leaves the sound at the level it started with.
    if (volume < 100)
        CineServices().soundSetHandleVolume(sound, float(volume) / 100.0f);
    // Kept so that CinePlayRelease can stop the sound.
    script->sounds.push_back(sound);
}

// A sound at a character token's view; at no point when the view is gone.
uintptr_t PlayAtCharacter(CinematicScript* script, uint32_t token, uint32_t fileId, uint32_t volume,
                          uint32_t flags) {
    uint32_t agent = 0;
    if (!CharacterAgent(*script, token, &agent))
        return 0;
    float point[3];
    const bool valid = CineServices().viewGetPosition(agent, point);
    // PlaySound returns nothing, so a grown list is the sign that a sound really started; its last
    // entry is then the new handle.
    const size_t before = script->sounds.size();
    PlaySound(script, fileId, volume, flags, valid ? point : nullptr, true);
    return script->sounds.size() > before ? script->sounds.back() : 0;
}

void Fade(float seconds, uint32_t preset) {
    // Opaque black, kept when the preset index is out of range.
    UiMsgCinematicFade fade = {seconds, 0xFF000000, 7};
    if (preset < CINE_PRESETS) {
        const Preset& p = s_presets[preset];
        // Preset 1 (0, 24, 3, alpha 140) packs to 0x8C001803.
        fade.argb = uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        fade.mode = p.mode;
    }
    CineBroadcast(UI_MSG_CINEMATIC_FADE, &fade);
}

// Joins a character's name and a line of text. Without keep it is shown at once; with keep it is
// only stored. An unbound token or a text that fails the check does nothing and leaves keep
// unchanged.
void Speaker(const CinematicScript& script, uint32_t token, uint32_t string, std::u16string* keep) {
    auto it = script.data.characters.find(token);
    if (it == script.data.characters.end())
        return;
    const char16_t* name = Coded(script, it->second.name);
    const char16_t* text = Coded(script, string);
    if (!name || !text)
        return;
    const char16_t* coded = TextEncode(CINE_TEXT_SPEAKER, TEXT_PARAM_SEGMENT_FIRST, name,
                                       TEXT_PARAM_SEGMENT_FIRST + 1, text, 0);
    if (keep) {
        *keep = coded;
        return;
    }
    UiMsgCinematicText ui = {coded, CINE_SPEAKER_MS};
    CineBroadcast(UI_MSG_CINEMATIC_TEXT, &ui);
}

// Schedules another round of the events with the same tag, timed from the moment the repeat fires.
// With events at 0 and 1 s and a repeat of 3 at 2 s in a group started at 0, rounds begin at 2, 4
// and 6 s; the repeat at 8 s carries 0 and stops.
void Repeat(CinematicScript* script, const CineScheduled& event) {
    if (!event.a)
        return;
    uint32_t& count = script->repeats[event.tag];
    // The count is kept per tag because two repeats under one tag copy each other and double with
    // every round. The extra step past the limit makes the log line appear once.
    if (count >= CINE_MAX_REPEATS) {
        if (count++ == CINE_MAX_REPEATS)
            LogMsg(LOG_SEVERITY_ERROR, "Cinematic repeats of tag %u past %u dropped", event.tag, CINE_MAX_REPEATS);
        return;
    }
    ++count;
    for (const CineEvent& e : script->data.events) {
        if (!IsRepeatedKind(e.kind) || e.tag != event.tag)
            continue;
        if (script->scheduled.size() >= CINE_MAX_SCHEDULED) {
            // Goes through Schedule only for its log line and flag; the empty event is not stored.
            Schedule(script, {});
            return;
        }
        CineScheduled copy = {event.time + e.time, e.kind, e.tag, e.a, e.b, e.c};
        // Counts down from the repeat that fired. Taking the script's own value again would start
        // every round with the full count.
        if (e.kind == 90)
            copy.a = event.a - 1;
        Schedule(script, copy);
    }
}

void Run(CinematicScript* script, const CineScheduled& e) {
    const CinematicCliServices& services = CineServices();
    uint32_t agent = 0;
    // Looked up for every kind, though for many of them a is not a token; only the cases that test
    // hasAgent use the result.
    const bool hasAgent = CharacterAgent(*script, e.a, &agent);
    switch (e.kind) {
    case 10: {
        float seconds = float(e.a) / 1000.0f;
        CineBroadcast(UI_MSG_CINEMATIC_FADE_IN, &seconds);
        break;
    }
    case 11: Fade(float(e.a) * 0.001f, CINE_PRESETS); break;
    case 12: Fade(float(e.a) * 0.001f, e.b); break;
    case 13:
        if (e.a >= CINE_SOUND_CATEGORIES || e.b > 100) {
            LogMsg(LOG_SEVERITY_ERROR, "Cinematic volume %u of category %u refused", e.b, e.a);
            break;
        }
        services.soundSetTypeScale(s_categoryTypes[e.a], float(e.b) / 100.0f, e.c);
        // Remembers that volumes were changed, so that they are set back at the end.
        script->flags |= CINE_FLAG_VOLUMES;
        break;
    case 14: PlaySound(script, e.a, e.b, 1, nullptr, false); break;
    case 16: PlaySound(script, e.a, e.b, 3, nullptr, false); break;
    case 18: PlaySound(script, e.a, e.b, 4, nullptr, false); break;
    case 15: PlayAtCharacter(script, e.a, e.b, e.c, 1); break;
    case 17:
        if (const CinePosition* p = Position(*script, e.a)) {
            const float point[3] = {p->x, p->y, p->z};
            PlaySound(script, e.b, e.c, 1, point, false);
        }
        break;
    case 19:
        // A sound handle here implies that the token was found, so agent is valid without testing
        // hasAgent.
        if (const uintptr_t sound = PlayAtCharacter(script, e.a, e.b, e.c, 4)) {
            services.charLipSyncStart(agent, sound);
            // Each agent is listed once, however many lines it speaks, and so gets one stop at the
            // release.
            if (std::find(script->lipSyncAgents.begin(), script->lipSyncAgents.end(), agent) ==
                script->lipSyncAgents.end())
                script->lipSyncAgents.push_back(agent);
        }
        break;
    case 20: services.mapEnvFade(e.a, e.b, float(e.c) / 1000.0f); break;
    case 21: {
        float shake[2] = {float(e.a) * 0.01f * 32.0f, float(e.b) / 1000.0f};
        CineBroadcast(UI_MSG_CAMERA_SHAKE, shake);
        break;
    }
    case 22: {
        float wave[3] = {float(e.a), float(e.b) * 0.01f, float(e.c) / 1000.0f};
        CineBroadcast(UI_MSG_CAMERA_SHAKE_WAVE, wave);
        break;
    }
    case 27: {
        float point[3];
        // The offset is what the character has above 80 units: a height of 100 gives 20, which
        // CinePlayUpdate takes off the eye's third coordinate. Without a view the old offset
        // stays.
        if (hasAgent && services.viewGetPosition(agent, point))
            script->heightOffset = services.viewGetHeight(agent) - 80.0f;
        else
            LogMsg(LOG_SEVERITY_ERROR, "Character token %d invalid agent", int(e.a));
        break;
    }
    case 28: script->heightOffset = 0; break;
    case 34:
        if (const char16_t* text = Coded(*script, e.a)) {
            // The event gives seconds, the window takes milliseconds.
            UiMsgCinematicText ui = {text, e.b * 1000};
            CineBroadcast(UI_MSG_CINEMATIC_TEXT, &ui);
        }
        break;
    case 37:
        if (hasAgent)
            services.charFadeTo(agent, float(e.b) / 100.0f, e.c);
        break;
    case 40: Speaker(*script, e.a, e.b, nullptr); break;
    case 41:
        Speaker(*script, e.a, e.b, nullptr);
        // The second text is not shown now; it waits for CinePlaySoundCallback.
        Speaker(*script, e.a, e.c, &s_repeatText);
        break;
    case 44:
        if (hasAgent)
            services.charCinematicAct(agent, e.b);
        break;
    case 50:
    case 51:
        if (hasAgent)
            services.charPlaySpecial(agent, e.b, e.kind == 51, 0);
        break;
    case 52:
    case 53:
        // An offset of 0 is logged but still passed on, as kinds 50 and 51 do without a message.
        if (!e.c)
            LogMsg(LOG_SEVERITY_ERROR, e.kind == 52 ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                                                    : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
        if (hasAgent)
            services.charPlaySpecial(agent, e.b, e.kind == 53, e.c);
        break;
    case 54:
        if (hasAgent)
            services.charEndSpecial(agent);
        break;
    case 55:
    case 58:
        if (hasAgent)
            services.charPlaySeq(agent, e.b, e.kind == 58);
        break;
    case 56:
        if (hasAgent)
            services.charStopSeq(agent, e.b);
        break;
    case 57:
        if (hasAgent)
            services.charSetSeqWeight(agent, e.b, float(e.c) / 100.0f);
        break;
    case 76: {
        const char16_t* title = Coded(*script, e.a);
        const char16_t* text = Coded(*script, e.b);
        if (title && text) {
            UiMsgCinematicTitle ui = {title, text, e.c};
            CineBroadcast(UI_MSG_CINEMATIC_TITLE, &ui);
        }
        break;
    }
    case 82: services.postFadeIn(float(e.a) / 1000.0f); break;
    case 83: services.postSetBlur(float(e.a) / 100.0f); break;
    case 84: services.postSetLevels(float(e.a) / 100.0f, float(e.b) / 100.0f); break;
    case 85: services.postFadeOut(float(e.a) / 1000.0f); break;
    case 86: {
        uint32_t color = 0;
        // An index past the presets leaves the tint black. The preset's alpha and mode are not
        // used here; the strength comes from the event.
        if (e.c < CINE_PRESETS) {
            const Preset& p = s_presets[e.c];
            color = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        }
        services.postSetTint(float(e.a) / 100.0f, color, float(e.b) / 100.0f);
        break;
    }
    case 89: services.mapEnableTerrainUpdates(e.a); break;
    case 90: Repeat(script, e); break;
    default: break;
    }
}

// The point a look-at keyframe names; false when its token is missing.
bool Resolve(const CinematicScript& script, const CineLookKey& key, float out[3]) {
    const CinematicCliServices& services = CineServices();
    uint32_t agent = 0;
    switch (key.kind) {
    case 29:
    case 33:
        if (!CharacterAgent(script, key.a, &agent) || !services.viewGetPosition(agent, out)) {
            LogMsg(LOG_SEVERITY_ERROR, "Character token %d unavailable for resolution", int(key.a));
            return false;
        }
        // Height is subtracted because the third axis falls as things rise: for a character 100
        // high the point lies 75 above its position.
        out[2] -= 0.75f * services.viewGetHeight(agent);
        return true;
    case 30:
    case 31: {
        const CinePosition* p = Position(script, key.a);
        if (!p) {
            LogMsg(LOG_SEVERITY_ERROR, "Position token %d unavailable for resolution", int(key.a));
            return false;
        }
        out[0] = p->x;
        out[1] = p->y;
        out[2] = p->z;
        if (key.kind == 31) {
            // The relative character's position is not needed; asking for it only tells whether
            // its view exists. Its full height then raises the named position.
            float ignored[3];
            if (!CharacterAgent(script, key.c, &agent) || !services.viewGetPosition(agent, ignored)) {
                LogMsg(LOG_SEVERITY_ERROR, "Relative token %d unavailable for resolution", int(key.c));
                return false;
            }
            out[2] -= services.viewGetHeight(agent);
        }
        return true;
    }
    // Kind 32 ends up here and looks at the point where the cinematic began.
    default: std::copy(script.startLookAt, script.startLookAt + 3, out); return true;
    }
}

// Both bits are needed. Kind 29 has only the character bit, so it keeps the place where the
// character stood when the key was first used.
bool Follows(const CineLookKey& key) {
    return (key.mode & (CINE_MODE_CHARACTER | CINE_MODE_FOLLOW)) == (CINE_MODE_CHARACTER | CINE_MODE_FOLLOW);
}

// The key's point, resolved once (or every time for a following key); a
// missing token keeps the point the camera looks at (fallback).
const float* KeyPoint(CinematicScript* script, CineLookKey* key, const float* fallback) {
    if (!(key->mode & CINE_MODE_RESOLVED) || Follows(*key)) {
        // A local point, since Resolve may have written part of its output before it fails.
        float point[3];
        if (Resolve(*script, *key, point))
            std::copy(point, point + 3, key->point);
        else if (!(key->mode & CINE_MODE_RESOLVED))
            std::copy(fallback, fallback + 3, key->point);
        // Set after a failure too, so a key that does not follow is not tried, and logged, again
        // each frame.
        key->mode |= CINE_MODE_RESOLVED;
    }
    return key->point;
}

void UpdateAngle(CinematicScript* script) {
    if (script->angles.empty())
        return;
    CineAngleKey& k1 = script->angles[0];
    if (script->time < k1.time)
        return;
    // Kind 24 stands for the start angle. Once reached it becomes an ordinary key holding those
    // values, with its own mode word kept.
    if (k1.kind == 24) {
        k1.angle = {script->startAngle.distance, script->startAngle.yaw, script->startAngle.pitch, k1.angle.modeWord};
        k1.kind = 23;
    }
    // With no next key, or one that is a cut, the current key holds until Advance drops it.
    if (script->angles.size() < 2 || !(script->angles[1].mode & CINE_MODE_INTERPOLATE)) {
        script->angle = k1.angle;
        return;
    }
    CineAngleKey& k2 = script->angles[1];
    const CineAngle a2 = k2.kind == 24 ? script->startAngle : k2.angle;
    const float y1 = Wrap(k1.angle.yaw);
    float y2 = Wrap(a2.yaw);
    // No direction was given, so the shorter way round is chosen and stored in the key for the
    // frames that follow.
    if (!(k2.mode & (CINE_MODE_YAW_UP | CINE_MODE_YAW_DOWN))) {
        const float d = y2 - y1;
        if (d >= 0)
            k2.mode |= d <= PI ? CINE_MODE_YAW_UP : CINE_MODE_YAW_DOWN;
        else
            k2.mode |= -d <= PI ? CINE_MODE_YAW_DOWN : CINE_MODE_YAW_UP;
    }
    // Moves the target by a full turn so that a plain interpolation goes the chosen way. From 3.0
    // up to -3.0 the target becomes 3.283, a turn of 0.283 instead of almost 6 back.
    if ((k2.mode & CINE_MODE_YAW_UP) && y1 > y2)
        y2 += 2 * PI;
    else if ((k2.mode & CINE_MODE_YAW_DOWN) && y1 < y2)
        y2 -= 2 * PI;
    const float t = Factor(script->time, k1.time, k2.time, k2.mode);
    script->angle = {Lerp(k1.angle.distance, a2.distance, t), Wrap(Lerp(y1, y2, t)), Lerp(k1.angle.pitch, a2.pitch, t),
                     k2.angle.modeWord};
}

float ShownKeyFov(const CinematicScript& script, const CineFovKey& key) {
    const float fov = key.kind == 26 ? script.startFov : key.fov;
    // A key outside the range falls back to the default field of view; it is not clamped to the
    // nearest limit.
    return std::isfinite(fov) && fov >= FOV_MIN && fov <= FOV_MAX_KEY ? fov : CINE_DEFAULT_FOV;
}

void UpdateFov(CinematicScript* script) {
    if (script->fovs.empty() || script->time < script->fovs[0].time)
        return;
    const CineFovKey& k1 = script->fovs[0];
    if (script->fovs.size() < 2 || !(script->fovs[1].mode & CINE_MODE_INTERPOLATE)) {
        script->fov = ShownKeyFov(*script, k1);
        return;
    }
    const CineFovKey& k2 = script->fovs[1];
    script->fov = Lerp(ShownKeyFov(*script, k1), ShownKeyFov(*script, k2),
                       Factor(script->time, k1.time, k2.time, k2.mode));
}

void UpdateLookAt(CinematicScript* script) {
    // Cleared every frame and set again only while the point glides between two keys.
    script->flags &= ~CINE_FLAG_LOOK_AT_MOVING;
    if (script->looks.empty() || script->time < script->looks[0].time)
        return;
    CineLookKey& k1 = script->looks[0];
    const float* p1 = KeyPoint(script, &k1, script->lookAt);
    // A following key does not blend into the next one; it stays on its character until the next
    // key's time is reached.
    if (Follows(k1) || script->looks.size() < 2 || !(script->looks[1].mode & CINE_MODE_INTERPOLATE)) {
        std::copy(p1, p1 + 3, script->lookAt);
        return;
    }
    CineLookKey& k2 = script->looks[1];
    const float from[3] = {p1[0], p1[1], p1[2]};
    // If the second key's token is missing, it takes the first key's point and the camera stays
    // where it is.
    const float* p2 = KeyPoint(script, &k2, from);
    const float t = Factor(script->time, k1.time, k2.time, k2.mode);
    for (int i = 0; i < 3; ++i)
        script->lookAt[i] = Lerp(from[i], p2[i], t);
    script->flags |= CINE_FLAG_LOOK_AT_MOVING;
}

}  // namespace

void CinePlayTakeCamera(CinematicScript* script) {
    // Infinity marks an eye that nobody filled in: the windows answer by writing through the
    // pointers in the query.
    float eye[3] = {float(HUGE_VAL), float(HUGE_VAL), float(HUGE_VAL)};
    float fov = CINE_DEFAULT_FOV;
    float lookAt[3] = {0, 0, 0};
    UiMsgCameraQuery query = {eye, &fov, lookAt};
    CineBroadcast(UI_MSG_CAMERA_QUERY, &query);
    CineAngle angle = CINE_DEFAULT_ANGLE;
    if (!std::isfinite(eye[0]) || !std::isfinite(eye[1]) || !std::isfinite(eye[2]) || !std::isfinite(lookAt[0]) ||
        !std::isfinite(lookAt[1]) || !std::isfinite(lookAt[2])) {
        LogMsg(LOG_SEVERITY_ERROR, "Cinematic camera: no game camera answered; starting from the default view");
        std::fill(lookAt, lookAt + 3, 0.0f);
    } else {
        const float v[3] = {eye[0] - lookAt[0], eye[1] - lookAt[1], eye[2] - lookAt[2]};
        // Without a horizontal part there is no yaw. The test also catches an eye on the look-at
        // point itself, so the distance divided by below is not zero.
        if (!v[0] && !v[1]) {
            LogMsg(LOG_SEVERITY_ERROR, "Cinematic camera: the game camera looks straight down; starting from the "
                                       "default view");
        } else {
            const float distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // The inverse of the eye formula in CinePlayUpdate. The clamp keeps rounding from
            // pushing the sine past 1, where asin gives NaN.
            angle = {distance, Wrap(std::atan2(v[1], v[0])), Wrap(std::asin(std::clamp(-v[2] / distance, -1.0f, 1.0f))),
                     0};
        }
    }
    script->angle = script->startAngle = angle;
    script->fov = script->startFov = CINE_DEFAULT_FOV;
    std::copy(lookAt, lookAt + 3, script->lookAt);
    std::copy(lookAt, lookAt + 3, script->startLookAt);
}

void CinePlayGroup(CinematicScript* script, uint32_t group) {
    if (group >= script->data.groups.size())
        return;
    // Group 1 restarts the clock and takes the game camera as the start view. Other groups add to
    // the running time.
    if (group == 1) {
        script->time = 0;
        CinePlayTakeCamera(script);
        script->flags |= CINE_FLAG_CAMERA_INIT;
    }
    const float now = script->time;
    // Pins the view shown now as keys, so that the group's first interpolated key starts from it.
    // For a group begun at 5 s, a key at 2 s glides from 5 to 7 s. Group 0 adds no such keys.
    if (group != 0) {
        InsertByTime(&script->angles, CineAngleKey{now, 23, 0, script->angle});
        InsertByTime(&script->fovs, CineFovKey{now, 25, 0, script->fov, 0});
        // Marked as resolved, so its position token 0 is not looked up and the copied point
        // stands.
        CineLookKey hold = {now, 30, CINE_MODE_RESOLVED, 0, 0, 0, {}};
        std::copy(script->lookAt, script->lookAt + 3, hold.point);
        InsertByTime(&script->looks, hold);
    }
    const CineGroup& g = script->data.groups[group];
    for (uint32_t i = g.first; i < g.first + g.count && i < script->data.events.size(); ++i) {
        const CineEvent& e = script->data.events[i];
        // The group's range may also hold events of other groups; these are passed over.
        if (e.group != group)
            continue;
        const float time = now + e.time;
        switch (e.kind) {
        case 23:
        case 24:
            InsertByTime(&script->angles,
                         CineAngleKey{time, e.kind, AngleMode(e.d), {CineFloat(e.a), CineFloat(e.b), CineFloat(e.c), e.d}});
            break;
        case 25:
        case 26: InsertByTime(&script->fovs, CineFovKey{time, e.kind, ModeFrom(e.b), CineFloat(e.a), e.b}); break;
        case 29:
        case 30:
        case 31:
        case 32:
        case 33: {
            uint32_t mode = ModeFrom(e.b);
            if (e.kind == 29)
                mode |= CINE_MODE_CHARACTER;
            else if (e.kind == 33)
                mode = CINE_MODE_CHARACTER | CINE_MODE_FOLLOW;
            InsertByTime(&script->looks, CineLookKey{time, e.kind, mode, e.a, e.b, e.c, {}});
            break;
        }
        default:
            if (IsScheduledKind(e.kind))
                Schedule(script, {time, e.kind, e.tag, e.a, e.b, e.c});
            break;
        }
    }
}

// Puts the view back to the start. The keys must go as well, or the next update would write their
// values over it; with the schedule empty, that update also reports the end.
void CinePlaySkip(CinematicScript* script) {
    script->flags |= CINE_FLAG_ENDING;
    script->angles.clear();
    script->fovs.clear();
    script->looks.clear();
    script->scheduled.clear();
    script->angle = script->startAngle;
    script->fov = script->startFov;
    std::copy(script->startLookAt, script->startLookAt + 3, script->lookAt);
}

bool CinePlayUpdate(CinematicScript* script, float elapsed, float eye[3], float lookAt[3], float* fov,
                    uint32_t* flags) {
    // A negative, NaN or infinite step leaves the clock alone, but whatever is already due still
    // runs.
    if (std::isfinite(elapsed) && elapsed > 0)
        script->time += elapsed;
    Advance(&script->angles, script->time);
    Advance(&script->fovs, script->time);
    Advance(&script->looks, script->time);
    // A repeat may add events that are due at once; they run in this same loop, which ends because
    // repeats count down and are capped per tag.
    while (!script->scheduled.empty() && script->scheduled.front().time <= script->time) {
        // Copied before the pop destroys it; Run may also insert into the same queue.
        const CineScheduled event = script->scheduled.front();
        script->scheduled.pop_front();
        Run(script, event);
    }

    UpdateAngle(script);
    UpdateFov(script);
    UpdateLookAt(script);

    float distance = script->angle.distance;
    if (distance == 0 || !std::isfinite(distance)) {
        LogMsg(LOG_SEVERITY_ERROR,
               "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) lookAtStart=(%g,%g,%g), flags=%x",
               int(CineServices().mapGetId()), double(script->time), double(script->lookAt[0]),
               double(script->lookAt[1]), double(script->lookAt[2]), double(script->angle.yaw),
               double(script->angle.pitch), int(script->angle.modeWord), double(script->startLookAt[0]),
               double(script->startLookAt[1]), double(script->startLookAt[2]), script->flags);
        // The eye stays one unit off the look-at point, so that the view
        // keeps a direction.
        distance = 1.0f;
    }
    const CineAngle& a = script->angle;
    std::copy(script->lookAt, script->lookAt + 3, lookAt);
    // Distance 1000, yaw 0 and pitch -0.5 put the eye about 877.6 along the first axis and 479.4
    // along the third. The height offset moves the eye only, not the look-at point.
    eye[0] = script->lookAt[0] + std::cos(a.yaw) * std::cos(a.pitch) * distance;
    eye[1] = script->lookAt[1] + std::sin(a.yaw) * std::cos(a.pitch) * distance;
    eye[2] = script->lookAt[2] - distance * std::sin(a.pitch) - script->heightOffset;
    *fov = script->fov < FOV_MIN || script->fov > FOV_MAX_SHOWN || !std::isfinite(script->fov) ? CINE_DEFAULT_FOV
                                                                                               : script->fov;
    *flags = script->flags & CINE_FLAG_LOOK_AT_MOVING ? CINEMATIC_UPDATE_LOOK_AT_MOVING : 0;
    // Only scheduled events hold back the end; camera keys still to come do not.
    return (script->flags & CINE_FLAG_ENDING) && script->scheduled.empty();
}

// Undoes what the script left running in the services. It reads the script's token table and
// lists, so it must run before the script is destroyed.
void CinePlayRelease(CinematicScript* script) {
    const CinematicCliServices& services = CineServices();
    for (uintptr_t sound : script->sounds)
        services.soundStop(sound, 500);
    services.soundSetValue(CINE_SOUND_VALUE_KEY, 0);
    services.soundUnregisterCallback(CINE_SOUND_CALLBACK_KEY);
    // A script may have faded its characters; those still bound return to full opacity at once.
    for (uint32_t token : script->boundTokens) {
        uint32_t agent = 0;
        if (CharacterAgent(*script, token, &agent))
            services.charFadeTo(agent, 1.0f, 0);
    }
    for (uint32_t agent : script->lipSyncAgents)
        services.charLipSyncStop(agent);
    // The text is process-wide and would otherwise outlive the script and be shown by a later
    // sound callback.
    CinePlayForgetRepeatText();
    services.postFadeOut(0);
    // Covers all sound types, whether or not event 13 changed them.
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type)
        services.soundSetTypeScale(type, 1.0f, 250);
}

void CinePlayForgetRepeatText() { s_repeatText.clear(); }

void CinePlaySoundCallback(uintptr_t) {
    // Empty until an event 41 has stored a text, and again after the release, so a late callback
    // shows nothing.
    if (s_repeatText.empty())
        return;
    UiMsgCinematicText ui = {s_repeatText.c_str(), CINE_SPEAKER_MS};
    CineBroadcast(UI_MSG_CINEMATIC_TEXT, &ui);
}
