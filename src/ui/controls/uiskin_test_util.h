// What the tests of the game's dialog and skins share: the control harness
// with the preferences loaded and a string table, and the content log of a
// frame read back from the recording graphics: each drawn model's art file
// id (or image-list image), rectangle and text.
#pragma once

#include "base/file/file.h"
#include "base/rtl/str/str.h"
#include "base/rtl/str/strfile_testing.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/text/text_testing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace uiskintest {

// One model of the content log.
struct Drawn {
    uint32_t layer;
    uint32_t artId;        // 0: no art file (a solid quad, text)
    GrReadbackRect rect;       // screen rect, UI units
    uint32_t color;        // a solid material's colour
    uint32_t drawnColor;   // as last drawn: the model's colour or first texel
    std::u16string text;
    float minU;            // the smallest texture coordinate u of the model
    uint32_t alpha = 0;    // as last drawn
};

class SkinTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        StrFileFakeInstall();
        ParamTestingParse(u"zv");
        PrefTestingReset();
        CtlTest::SetUp();
        PrefLoad();
        m_strings.SetFallback(u"Text");
        m_strings.SetString(8, u"%str1%");
    }
    void TearDown() override {
        CtlTest::TearDown();
        PrefTestingReset();
        ParamTestingReset();
        StrFileFakeUninstall();
    }

    // The frame's content now, layer by layer: art, rect (UI units), text
    // and, for the models drawn in the last frame, colour and alpha.
    std::vector<Drawn> Content(FrameId frameId) {
        std::vector<Drawn> out;
        for (const frametest::ContentModel& content : frametest::ContentModels(frameId)) {
            Drawn d{content.layer, 0, GrReadbackModelRect(content.model), 0, 0, GrReadbackModelText(content.model), 0};
            const GrReadbackMaterialInfo material = GrReadbackModelMaterial(content.model);
            d.color = material.color;
            if (!material.textureNames.empty() && !material.textureNames[0].empty()) {
                char16_t wide[8] = {};
                StrFromUtf8(wide, material.textureNames[0].c_str(), 8);
                d.artId = ExtractArchiveFileId(wide);
            }
            if (!GrReadbackFrames().empty())
                for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
                    if (drawn.object == GrReadbackModelObject(content.model)) {
                        d.drawnColor = drawn.color;
                        d.alpha = drawn.alpha;
                    }
            float minU = 1e9f;
            for (const GrVertexXyzUv& v : GrReadbackModelVertices(content.model))
                minU = std::min(minU, v.u);
            d.minU = minU == 1e9f ? 0 : minU;
            out.push_back(d);
        }
        return out;
    }
    std::vector<uint32_t> ArtIds(FrameId frameId) {
        std::vector<uint32_t> ids;
        for (const Drawn& d : Content(frameId))
            if (d.artId)
                ids.push_back(d.artId);
        return ids;
    }
    std::vector<std::u16string> Texts(FrameId frameId) {
        std::vector<std::u16string> texts;
        for (const Drawn& d : Content(frameId))
            if (!d.text.empty())
                texts.push_back(d.text);
        return texts;
    }
    // The image of a list whose images lie side by side in one row of
    // artWidth pixels, read from the model's left texture coordinate.
    static uint32_t ImageIndex(const Drawn& d, float imageWidth, float artWidth) {
        return uint32_t(std::floor(d.minU * artWidth / imageWidth + 0.01f));
    }

    CTextSourceFake m_strings;
};

}  // namespace uiskintest
