// Animating the listed props every frame, and fading a large prop that
// stands between the camera and the point it looks at.
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/props/prtypes.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// PropsAnimateFirst starts at frame % 7 and moves one factor on per listed prop, so neighbours
// advance by different amounts. A prop that keeps its place in the list meets all seven factors in
// seven consecutive frames, and their mean is 1.03 for each such prop.
constexpr float TIME_JITTER[7] = {1.00f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
constexpr uint32_t POST_TEXTURE_INDEX = 3;
constexpr uint32_t SLOT_POST_TEXTURE = 5;
constexpr uint32_t ANIMATE_MAIN = 0;
constexpr uint32_t ANIMATE_REFLECTION = MODEL_ANIMATE_KEEP_DETAIL;

// Cheap tests come first: flags and height, then a flat circle against the view segment, and only
// then rays against the prop's models. Those models are the grIndex/grCount range that
// PropsAnimateFirst has just filled.
bool Blocked(const Props* props, const IProps::Prop* prop) {
    const PropsModelData* data = prop->modelData;
    if (props->fadingOff || (data->flags & PROPS_MODEL_DATA_FILE_FLAG) || !(data->bound1 > PROPS_FADE_MIN_HEIGHT))
        return false;
    const CVector3& u = props->cameraUnit;
    const float length2 = u.x * u.x + u.y * u.y + u.z * u.z;
    // The negated form also rejects NaN. A unit vector gives 1, while a zero vector gives 0 and
    // ends here.
    if (!(length2 >= 0.8f && length2 <= 1.2f)) {
        // A camera that looks nowhere (its eye on its target) hides nothing.
        LogMsg(LOG_SEVERITY_ERROR, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", double(u.x), double(u.y),
               double(u.z), double(props->cameraPos.x), double(props->cameraPos.y), double(props->cameraPos.z),
               double(props->cameraLength));
        return false;
    }
    const CCircle circle = {prop->position.x, prop->position.y, data->radius};
    const CVector2 p = {props->cameraPos.x, props->cameraPos.y};
    const CVector2 d = {props->cameraVec.x, props->cameraVec.y};
    float t0 = 0, t1 = 0;
    if (!MathIntersectSegmentCircle(circle, p, d, &t0, &t1))
        return false;
    const GrVector3 origin = {props->cameraPos.x, props->cameraPos.y, props->cameraPos.z};
    const GrVector3 direction = {u.x, u.y, u.z};
    for (uint32_t i = 0; i < prop->grCount; ++i) {
        // Reset for each model because the call gets its address. It starts at the camera's
        // distance to its target, the stretch of view that matters here.
        float nearest = props->cameraLength;
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], &origin, &direction, 0, &nearest, 0))
            return true;
    }
    return false;
}

// The fade of one prop of the first list, each frame.
void UpdateOpacity(Props* props, float elapsed, IProps::Prop* prop) {
    const bool blocked = Blocked(props, prop);
    const float before = prop->opacity;
    if (blocked) {
        // The exact compare with 0 works because the countdown below clamps to 0.
        if (prop->fadeTimer == 0) {
            // In steps of 1/16 s at 2 a second, 0.25 would drop to 0.125 and is held at the floor
            // of 0.2.
            prop->opacity -= PROPS_FADE_OUT_RATE * elapsed;
            if (prop->opacity < PROPS_FADE_MIN_OPACITY)
                prop->opacity = PROPS_FADE_MIN_OPACITY;
        } else {
            prop->fadeTimer = prop->fadeTimer - elapsed > 0 ? prop->fadeTimer - elapsed : 0;
        }
    } else if (prop->fadeTimer < PROPS_FADE_REFILL_TIMER) {
        prop->fadeTimer = prop->fadeTimer + elapsed < PROPS_FADE_REFILL_TIMER ? prop->fadeTimer + elapsed
                                                                                : PROPS_FADE_REFILL_TIMER;
    } else {
        prop->opacity += PROPS_FADE_IN_RATE * elapsed;
        if (prop->opacity >= 1.0f) {
            prop->opacity = 1.0f;
            // An opaque prop with a clear view also gets here, so a partly used delay goes back to
            // its full length.
            prop->fadeTimer = PROPS_FADE_START_TIMER;
        }
    }
    if (prop->opacity != before && prop->model)
        PropsModel()->SetFade(prop->model, uint8_t(MathRoundToInt(prop->opacity * 255)));
}

}  // namespace

uint32_t PropsAnimateFirst(Props* props, float elapsed, uint32_t frame, TArray<HGrModel>* models,
                           TArray<HGrModel>* secondModels) {
    ASSERT_MSG(props, "props");
    ASSERT_MSG(models, "models");
    // Emptying grModels makes the ranges stored in earlier frames stale. The epoch written to each
    // listed prop below tells which ranges belong to this filling.
    ++props->frameEpoch;
    props->grModels.SetCount(0);
    uint32_t j = frame % 7;
    for (IProps::Prop* prop : props->lists[0]) {
        PropsBuildModel(props, prop);
        prop->grIndex = props->grModels.Count();
        if (prop->model) {
            // A repeated frame number advances nothing. PropsAnimateSecond shares lastFrame, so a
            // prop in both lists moves only in whichever pass comes first.
            const float dt = prop->lastFrame == frame ? 0 : elapsed * TIME_JITTER[j];
            PropsModel()->Animate(prop->model, dt, &props->grModels, ANIMATE_MAIN);
        }
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrame = frame;
        prop->epoch = props->frameEpoch;
        // Has to follow the grIndex and grCount updates, since Blocked casts its rays at that
        // range.
        UpdateOpacity(props, elapsed, prop);
        for (uint32_t i = 0; i < prop->grCount; ++i) {
            HGrModel model = props->grModels[prop->grIndex + i];
            models->Add(model);
            if (secondModels && (prop->flags & PROP_FLAG_POST_TEXTURE))
                secondModels->Add(model);
        }
        j = j == 6 ? 0 : j + 1;
    }
    return uint32_t(props->lists[0].size());
}

void PropsAnimateSecond(Props* props, float elapsed, uint32_t frame, TArray<HGrModel>* models) {
    ASSERT_MSG(props, "props");
    ASSERT_MSG(models, "models");
    for (IProps::Prop* prop : props->lists[1]) {
        PropsBuildModel(props, prop);
        // Models go straight to the caller's array, which leaves grModels and the ranges of the
        // first list untouched.
        if (prop->model)
            PropsModel()->Animate(prop->model, prop->lastFrame == frame ? 0 : elapsed, models, ANIMATE_REFLECTION);
        prop->lastFrame = frame;
    }
}

void PropsRender(Props* props, uint32_t pass, float elapsed, uint32_t frame, TArray<HGrModel>* models,
                 TArray<HGrModel>* secondModels) {
    ASSERT_MSG(props, "props");
    HGrTexture post = PropsModel()->GetPostTexture(POST_TEXTURE_INDEX);
    if (post != props->postTexture) {
        props->postTexture = post;
        // Goes through all props, not just the listed ones: the new texture is already remembered,
        // so a prop passed over now would not be caught by the next compare.
        for (auto& prop : props->propArray)
            if (prop->model && (prop->flags & PROP_FLAG_POST_TEXTURE))
                PropsModel()->SetBlitTexture(prop->model, SLOT_POST_TEXTURE, post);
    }
    if (pass == PROPS_PASS_MAIN)
        PropsAnimateFirst(props, elapsed, frame, models, secondModels);
    else
        PropsAnimateSecond(props, elapsed, frame, models);
}
