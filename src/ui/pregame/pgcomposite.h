// The figure behind a pregame character model: a player composite (race,
// sex and profession base with item parts on it) that builds the body
// model. Until the agents' player composites exist, the figure is a
// placeholder body read through the model engine from one content file
// (PG_BODY_FILE_ID), shaped only by the body height of the appearance; a
// test installs its own double through PgCompositeSetFactory.
#pragma once

#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <cstdint>

// The placeholder body: any model with the 0x9A20 action point serves.
constexpr uint32_t PG_BODY_FILE_ID = 301080;

class CPgComposite {
public:
    virtual ~CPgComposite() = default;
    // Takes appearance without a new body; false when only a new composite
    // can show it.
    virtual bool SetAppearance(uint32_t appearance) = 0;
    virtual void AddPart(uint32_t compositeId, uint32_t color, uint32_t flags) = 0;
    virtual void ClearParts() = 0;
    // The scale of the body of an appearance.
    virtual float GetBodyScale(uint32_t appearance) = 0;
};

// A new composite for appearance at position and its body model (a new
// reference the caller owns); null (and *body null) when none can be made.
using PgCompositeFactory = CPgComposite* (*)(uint32_t appearance, const GrVector3* position, HModel* body);
// null puts the placeholder back.
void PgCompositeSetFactory(PgCompositeFactory factory);
// What runs the figures' pending work in the scene's frame (null: none).
void PgCompositeSetUpdate(void (*update)());
void PgCompositeUpdate();
CPgComposite* PgCompositeCreate(uint32_t appearance, const GrVector3* position, HModel* body);
// The placeholder figure whatever the factory.
CPgComposite* PgCompositeCreatePlaceholder(uint32_t appearance, const GrVector3* position, HModel* body);

// The controlled player's composite (null: none).
void PgCompositeSetControlled(CPgComposite* composite);
CPgComposite* PgCompositeGetControlled();

// The appearance word's properties, as the character client packs them.
uint32_t PgAppearanceGet(uint32_t appearance, uint32_t property);
uint32_t PgAppearanceSet(uint32_t appearance, uint32_t property, uint32_t value);
// The body height (-8..7) of an appearance.
int32_t PgAppearanceHeight(uint32_t appearance);
// The word with profession, chapter, face, hair style and hair colour
// brought into their tables' ranges: the words come from the server's
// summaries, and a composite must only ever see choices that exist.
uint32_t PgAppearanceClamp(uint32_t appearance);
