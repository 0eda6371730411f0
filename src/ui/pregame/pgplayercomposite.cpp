/*
 * Wraps an engine player composite as a pregame figure. Creation and each successful change are
 * followed at once by CompositeUpdate, so the body does not wait for the frame's update to be
 * rebuilt. The install call connects this factory and update to the pregame, while start-up and
 * shutdown bracket the composite system itself.
 */
#include "ui/pregame/pgplayercomposite.h"

#include "engine/agentview/avhooks.h"
#include "engine/agentview/player/avplayermodel.h"
#include "engine/agentview/player/compplayer.h"

namespace {

// Owns the composite handle and closes it on deletion; the body's reference stays with the caller.
class CPgPlayerComposite : public CPgComposite {
public:
    explicit CPgPlayerComposite(HComposite composite) : m_composite(composite) {}
    ~CPgPlayerComposite() override { HandleClose(m_composite); }

    bool SetAppearance(uint32_t appearance) override {
        float scale = 1.0f;
        // False means that this composite can't take the new looks, and the caller has to make
        // another figure.
        if (!CompositeSetAppearance(m_composite, appearance, &scale))
            return false;
        CompositeUpdate();
        return true;
    }
    void AddPart(uint32_t compositeId, uint32_t color, uint32_t flags) override {
        if (!compositeId)
            return;
        if (CICompositePlayer* player = CompositePlayerFromHandle(m_composite))
            player->SetItem(compositeId, color, flags, 0);
        CompositeUpdate();
    }
    void ClearParts() override {
        CompositeClearItems(m_composite);
        CompositeUpdate();
    }
    float GetBodyScale(uint32_t appearance) override {
        const CICompositePlayer* player = CompositePlayerFromHandle(m_composite);
        // Profession and sex come from the existing composite; only appearance comes from the
        // argument.
        return player ? CICompositePlayer::GetScale(appearance, player->Profession(), player->Sex()) : 1.0f;
    }

private:
    HComposite m_composite;
};

}  // namespace

CPgComposite* PgPlayerCompositeCreate(uint32_t appearance, const GrVector3* position, HModel* body) {
    *body = nullptr;
    HComposite composite = CompositeCreatePlayer(0, 0, appearance, position, body, nullptr);
    if (!composite)
        return nullptr;
    // The body is built at once: the scene shows it from its first frame.
    CompositeUpdate();
    return new CPgPlayerComposite(composite);
}

void PgPlayerCompositesInstall() {
    PgCompositeSetFactory(PgPlayerCompositeCreate);
    PgCompositeSetUpdate(CompositeUpdate);
}

// In the game the agent views' draw pass builds the characters' composites.
void PgPlayerCompositesStartup() {
    CompositeInitialize();
    g_avHooks.compositeUpdate = CompositeUpdate;
}

void PgPlayerCompositesShutdown() {
    // The hook is removed first, so that the draw pass can't call into composites that are shut
    // down.
    g_avHooks.compositeUpdate = nullptr;
    AvPlayerModelsShutdown();
    CompositeShutdown();
}
