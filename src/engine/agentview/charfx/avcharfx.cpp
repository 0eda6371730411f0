// The character views' footsteps, voice, lip sync, followed sounds and the
// sounds of their fights, and the install that connects them.
#include "engine/agentview/charfx/avcharfx.h"

#include "base/rtl/log/log.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/avcharclient.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avworld.h"
#include "engine/agentview/player/avequip.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/agentview/charfx/avcharfx_internal.h"

#include <cmath>

namespace {

// Turns what happens to a character view into sound: steps, voices, hits and effects come in
// through the hook and call tables that AvCharFxInstall fills, and go out to the sound engine from
// the view's position. The sounds a view must move or stop later stay with it as handles, in
// m_voiceSound, m_soundList and the lip sync sound. The update hook moves the voice and the
// followed sounds and drops those that have ended, and the end hook lets go of whatever is left.
constexpr uint32_t SOUND_FLAG_LIP_SYNC = 0x10000;
constexpr uint32_t SOUND_FLAG_NO_HANDLE = 0x40;
constexpr uint32_t SOUND_FLAG_IMPORTANT = 0x2000;
constexpr uint32_t SURFACE_WATER = 32;
constexpr uint32_t SURFACE_DEEP_WATER = 36;
constexpr uint32_t SURFACE_GROUND = 4;
constexpr uint32_t SURFACE_RAISED = 12;
constexpr uint32_t BODY_SLOT_CHEST = 2;
constexpr uint32_t BODY_SLOT_LEGS = 3;

bool Focus(const CCharView* view) { return view && (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS); }

// Views store their handles as plain integers, so these two casts must stay exact inverses; 0 is
// the null handle and means no sound is held.
HSound Sound(uintptr_t value) { return reinterpret_cast<HSound>(value); }
uintptr_t Value(HSound sound) { return reinterpret_cast<uintptr_t>(sound); }

// ---- the views' sound questions --------------------------------------------

bool SoundIsPlaying(uintptr_t sound) { return SndIsPlaying(Sound(sound)) != 0; }
float SoundGetLevel(uintptr_t sound) { return SndGetHandleLevel(Sound(sound)); }
void SoundClose(uintptr_t sound) {
    if (sound)
        HandleClose(Sound(sound));
}

// ---- the actions' sound calls ----------------------------------------------

void ImpactSound(CCharView* attacker, CCharView* target, uint32_t weaponClass, bool critical, bool dead) {
    // The target is required, as the sound is placed at it and its chest armour picks the
    // material. The attacker may be null: the impact then plays without a model, and only the
    // target can give it the focus.
    if (!target)
        return;
    AvSoundPlayImpact(attacker ? attacker->Model() : nullptr, weaponClass, AvSlotSoundFlags(target, BODY_SLOT_CHEST),
                      target->Position(), 0.0f, critical, dead, Focus(attacker) || Focus(target));
}

void HitScriptSound(CCharView* attacker, CCharView* target, uint32_t outcome) {
    // Here the attacker is needed too, because the weapon sound is read from it.
    if (!attacker || !target)
        return;
    AvSoundPlayHitScript(attacker->m_weaponSound, AvSlotSoundFlags(target, BODY_SLOT_CHEST), outcome,
                         target->Position(), Focus(attacker) || Focus(target));
}

void ModelSound(CCharView* view, uint32_t kind) {
    // Nothing here moves or stops a model sound later, so its handle is given up at once.
    if (HSound sound = AvSoundPlayModelSound(view->Model(), kind, view->Position(), Focus(view)))
        HandleClose(sound);
}

void EffectSound(CCharView* view, uint32_t effect) {
    // A number at or past SOUND_EFFECTS is logged and dropped before it reaches the sound code.
    if (effect >= SOUND_EFFECTS) {
        LogMsg(LOG_SEVERITY_WARNING, "Agent %u: no effect sound %u", view->AgentIdOf(), effect);
        return;
    }
    AvSoundPlayEffect(effect, view->Position(), Focus(view));
}

// ---- hooks -------------------------------------------------------------------

void EffectsUpdate(CCharView* view, float) {
    MoveFollowedSounds(view);
    CharFxTrail(view);
}

void EffectsEnd(CCharView* view) {
    // The lip sync holds a duplicate handle of its own, so it is released apart from the voice's.
    // StopLipSync also stops a sound that still plays, so a voice that moves the mouth is cut off
    // when its view goes.
    StopLipSync(view);
    SoundClose(view->m_voiceSound);
    view->m_voiceSound = 0;
    for (uint32_t i = 0; i < view->m_soundList.Count(); ++i)
        SoundClose(view->m_soundList[i]);
    view->m_soundList.Free();
    CharFxViewGone(view);
}

void MusicUpdate(float seconds) { AvMusicUpdate(seconds); }

}  // namespace

uint32_t AvSlotSoundFlags(CCharView* view, uint32_t slot) { return AvEquipSlotSoundFlags(view, slot); }

uint32_t AvFootstepSurface(CCharView* view) {
    const uint32_t flags = view->ViewFlags();
    const AvCharActCalls& calls = AvCharActs();
    // Water replaces the map's surface unless the mission is a dry water one; without a
    // missionType call it counts as wet. With the map answering 44, a view in water gets 32, or 36
    // when deep, and 44 again in mission 677. A 0 from the map is returned as it is.
    if ((flags & CHAR_VIEW_IN_WATER) && !(calls.missionType && calls.missionType() == AV_MISSION_DRY_WATER))
        return (flags & CHAR_VIEW_DEEP_WATER) ? SURFACE_DEEP_WATER : SURFACE_WATER;
    const CVector3& p = view->Position();
    return AvSurfaceKind(p.x, p.y, view->Plane());
}

void PlayFootstep(CCharView* view, uint32_t foot) {
    foot &= 1;
    const bool focus = Focus(view);
    const CVector3& p = view->Position();
    uint32_t surface = AvFootstepSurface(view);
    // The dust gets the surface before 0 is replaced below, so it can still see a plain 0.
    if (focus)
        CharFxStepDust(view, surface);
    // A plain 0 becomes 4 on plane 0 and 12 on the others, which the division by 4 turns into
    // tiles 1 and 3; water's 32 and 36 give tiles 8 and 9.
    if (!surface)
        surface = view->Plane() == 0 ? SURFACE_GROUND : SURFACE_RAISED;
    AvSoundPlayFootstep(view->Model(), foot, view->Profession(0), surface / 4, p, focus);
    AvSoundPlayArmourStep(AvSlotSoundFlags(view, BODY_SLOT_LEGS) | AvSlotSoundFlags(view, BODY_SLOT_CHEST), p,
                          focus);
    CharFxStepPrint(view, foot);
}

void PlayVoice(CCharView* view, const char16_t* path, uint32_t flags) {
    if (!path)
        return;
    // A voice that still plays wins: the new one is dropped, not queued.
    if (view->m_voiceSound && SndIsPlaying(Sound(view->m_voiceSound)))
        return;
    // The last voice has ended but its handle may still be held, so it is closed before the field
    // is overwritten.
    SoundClose(view->m_voiceSound);
    view->m_voiceSound = 0;
    // The view needs a handle to move the voice and to drive the mouth, so a caller's wish for
    // none is taken out.
    uint32_t play = flags & ~SOUND_FLAG_NO_HANDLE;
    if (view->PlayerId())
        play |= SOUND_FLAG_IMPORTANT;
    // The flags come with the server's voice lines: those the sound engine
    // keeps for itself are not the caller's to pass.
    if (play & SND_PLAY3D_NOT_ALLOWED) {
        LogMsg(LOG_SEVERITY_WARNING, "Agent %u: voice flags %#x dropped", view->AgentIdOf(),
               play & SND_PLAY3D_NOT_ALLOWED);
        play &= ~SND_PLAY3D_NOT_ALLOWED;
    }
    const CVector3 at = view->Position();
    // Distance 0: the engine's default distances.
    HSound sound = SndPlay3d(path, play, &at, 0.0f);
    view->m_voiceSound = Value(sound);
    // The caller's flags are asked here, not play, which has been changed above. A failed start
    // leaves m_voiceSound at 0, and the next voice is free to play.
    if (sound && (flags & SOUND_FLAG_LIP_SYNC))
        StartLipSync(view, sound);
}

void StartLipSync(CCharView* view, HSound sound) {
    // One mouth follows one sound, so the earlier sound is stopped and released first, even if the
    // new one is null.
    if (view->LipSyncSound())
        StopLipSync(view);
    if (!sound)
        return;
    // Duplicated because the caller keeps its own handle: PlayVoice's copy and this one are each
    // closed by their own holder.
    view->SetLipSyncSound(Value(HandleDuplicate(sound)));
    view->PlayOverlay(LIP_SYNC_OVERLAY, false);
    view->SetOverlayWeight(LIP_SYNC_OVERLAY, 1.0f);
}

void StopLipSync(CCharView* view) {
    const uintptr_t sound = view->LipSyncSound();
    if (!sound)
        return;
    if (SndIsPlaying(Sound(sound)))
        SndStop(Sound(sound), 0);
    SoundClose(sound);
    view->SetLipSyncSound(0);
    view->StopOverlay(LIP_SYNC_OVERLAY);
}

void MoveFollowedSounds(CCharView* view) {
    const CVector3 at = view->Position();
    // The index moves on only past a sound that is kept. An ended one is replaced by the last
    // entry, which is then checked at the same index: with A ended, A B C becomes C B and C is
    // next. Order in the list is therefore not kept.
    for (uint32_t i = 0; i < view->m_soundList.Count();) {
        const uintptr_t sound = view->m_soundList[i];
        if (SndIsPlaying(Sound(sound)) && SndSetHandlePosition(Sound(sound), &at)) {
            ++i;
            continue;
        }
        SoundClose(sound);
        const uint32_t last = view->m_soundList.Count() - 1;
        view->m_soundList[i] = view->m_soundList[last];
        view->m_soundList.SetCount(last);
    }
    if (view->m_voiceSound) {
        if (SndIsPlaying(Sound(view->m_voiceSound))) {
            // Unlike a followed sound, a voice that cannot be moved is kept until it ends.
            SndSetHandlePosition(Sound(view->m_voiceSound), &at);
        } else {
            SoundClose(view->m_voiceSound);
            view->m_voiceSound = 0;
        }
    }
}

void FollowSound(CCharView* view, HSound sound) {
    // Null is left out, so the list holds real handles only; MoveFollowedSounds or EffectsEnd
    // closes them.
    if (sound)
        view->m_soundList.Add(Value(sound));
}

void AvCharFxStart() {
    AvSoundInit();
    AvMusicInit();
    CharFxModulesStart();
}

void AvCharFxShutdown() {
    // The reverse of the start order: modules, music, then sound.
    CharFxModulesShutdown();
    AvMusicShutdown();
    AvSoundShutdown();
}

void AvCharFxInstall() {
    g_avHooks.effectsStart = AvCharFxStart;
    g_avHooks.effectsShutdown = AvCharFxShutdown;
    g_avHooks.musicUpdate = MusicUpdate;
    g_avHooks.charFootstep = PlayFootstep;
    g_avHooks.charViewEffectsUpdate = EffectsUpdate;
    g_avHooks.charViewEffectsEnd = EffectsEnd;
    CharFxModulesInstall();

    // Both tables are copied, changed and set again, so entries that others filled survive. An
    // install that sets a whole new table afterwards would wipe these.
    AvCharClient client = AvGetCharClient();
    client.soundIsPlaying = SoundIsPlaying;
    client.soundGetLevel = SoundGetLevel;
    client.soundClose = SoundClose;
    AvSetCharClient(&client);

    AvCharActCalls calls = AvCharActs();
    calls.impactSound = ImpactSound;
    calls.hitScriptSound = HitScriptSound;
    calls.modelSound = ModelSound;
    calls.effectSound = EffectSound;
    calls.hostileMusic = AvMusicHostileAction;
    CharFxModulesCalls(&calls);
    AvSetCharActCalls(&calls);
}

void AvCharFxRemove() {
    g_avHooks.effectsStart = nullptr;
    g_avHooks.effectsShutdown = nullptr;
    g_avHooks.musicUpdate = nullptr;
    g_avHooks.charFootstep = nullptr;
    g_avHooks.charViewEffectsUpdate = nullptr;
    g_avHooks.charViewEffectsEnd = nullptr;
    // These three hooks are filled by CharFxModulesInstall, and the last four calls below by
    // CharFxModulesCalls; an entry added there must be emptied here as well.
    g_avHooks.drawBeforeViews = nullptr;
    g_avHooks.drawAfterViews = nullptr;
    g_avHooks.pendingGhostsUpdate = nullptr;

    AvCharClient client = AvGetCharClient();
    client.soundIsPlaying = nullptr;
    client.soundGetLevel = nullptr;
    client.soundClose = nullptr;
    AvSetCharClient(&client);

    AvCharActCalls calls = AvCharActs();
    calls.impactSound = nullptr;
    calls.hitScriptSound = nullptr;
    calls.modelSound = nullptr;
    calls.effectSound = nullptr;
    calls.hostileMusic = nullptr;
    calls.queueGhost = nullptr;
    calls.showImpact = nullptr;
    calls.launchProjectile = nullptr;
    calls.weaponStreak = nullptr;
    AvSetCharActCalls(&calls);
}
