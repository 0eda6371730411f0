// The pregame tests' model engine: the real engine on the graphics front
// end over the recording back end, a property context (the idle animation
// picks at random), and the scene's content and the placeholder body in an
// archive of the test's own. A composite double stands in for the player
// composites and records what the character models ask of it.
#pragma once

#include "base/file/file.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/log/log_testing.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/model.h"
#include "testing/zv_test.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/pgcomposite.h"
#include "ui/pregame/pgcontent_testing.h"

#include <memory>
#include <string>
#include <vector>

namespace pgtest {

struct CompositeLog {
    uint32_t created = 0, deleted = 0;
    bool acceptInPlace = true;
    bool fail = false;
    std::vector<std::string> calls;
};
inline CompositeLog* s_compositeLog = nullptr;

class CFakeComposite : public CPgComposite {
public:
    ~CFakeComposite() override { ++s_compositeLog->deleted; }
    bool SetAppearance(uint32_t appearance) override {
        s_compositeLog->calls.push_back("appearance " + std::to_string(appearance));
        return s_compositeLog->acceptInPlace;
    }
    void AddPart(uint32_t id, uint32_t color, uint32_t flags) override {
        s_compositeLog->calls.push_back("part " + std::to_string(id) + " " + std::to_string(color) + " " +
                                        std::to_string(flags));
    }
    void ClearParts() override { s_compositeLog->calls.push_back("clear"); }
    float GetBodyScale(uint32_t appearance) override { return 1.0f + 0.05f * float(PgAppearanceHeight(appearance)); }
};

inline CPgComposite* FakeCompositeCreate(uint32_t appearance, const GrVector3* position, HModel* body) {
    if (s_compositeLog->fail)
        return nullptr;
    ++s_compositeLog->created;
    s_compositeLog->calls.push_back("create " + std::to_string(appearance));
    char16_t path[3];
    FormatArchiveFileId(PG_BODY_FILE_ID, path);
    *body = ModelCreate(path, position, MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_SHOW_AT_ONCE, nullptr);
    return new CFakeComposite;
}

class PgModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GrRegisterAll();
        ImgRegisterAll();
        GrTestReset();
        GrTestingStartFileLayer();
        ModelShutdown();
        if (!m_withScene) {
            // The scene's tests run in the game context, which has its own.
            m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
            PropContextSet(m_context);
            // The model engine's clock reads the context's real time.
            const uint64_t start = TimeSecondsToFileTime(3600);
            TimeSetRealTime(uint32_t(start), uint32_t(start >> 32), 1000);
        }
        ASSERT_TRUE(m_archive.IsOpen()) << m_archive.Error();
        std::vector<PgContentFile> files = PgContentBody();
        if (m_withScene) {
            std::vector<PgContentFile> scene = PgContentScene();
            files.insert(files.end(), scene.begin(), scene.end());
        }
        for (const PgContentFile& file : files)
            ASSERT_TRUE(m_archive.Put(file.fileId, file.model ? MDL_STREAM_FULL : 0, file.bytes)) << file.fileId;
        s_compositeLog = &m_composites;
        PgCompositeSetFactory(FakeCompositeCreate);
        m_log = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        PgCompositeSetFactory(nullptr);
        s_compositeLog = nullptr;
        ModelShutdown();
        if (m_context) {
            TimeUseRealClock();
            PropContextDestroy(m_context);
            PropContextSet(nullptr);
        }
        m_log.reset();
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    PropContext* m_context = nullptr;
    CompositeLog m_composites;
    std::unique_ptr<LogCapture> m_log;
    bool m_withScene = false;
};

}  // namespace pgtest
