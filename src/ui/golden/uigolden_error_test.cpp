// The error box as a player sees it: a long message that wraps over several
// lines, the code printed after it in three digits, a server's name given as
// a literal that holds markup (shown as it stands) and the OK button, in the
// game's dialog over a dark backdrop, drawn through the real front end and
// the Direct3D 9 back end on the OpenGL renderer with generated art and the
// real fonts, compared with a golden image.
#include "testing/zv_test.h"
#include "ui/controls/uictlskin.h"
#include "ui/error/uierror.h"
#include "ui/golden/uigolden_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace uigolden {

constexpr uint32_t ERROR_IMAGE_W = 512, ERROR_IMAGE_H = 400;
constexpr TextStringId TEXT_REFUSED = 1277;

class UiGoldenErrorTest : public UiGoldenTest {
protected:
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {
            {UI_ERROR_TEXT_WITH_CODE, u"%str1%<br><br>Error code: %str2%"},
            {TEXT_REFUSED,
             u"This account cannot log in right now (%str1%). Wait until the other session has ended, then "
             u"try again."},
            {1241, u"%str1%<br>Server: %str2%"},
            {UI_ERROR_TEXT_OK, u"OK"},
        };
    }
};

TEST_F(UiGoldenErrorTest, AnErrorBoxWithALongTextAndItsCode) {
    // A backdrop the size of the picture; the box fills it and centres its
    // dialog.
    FrameId backdrop = Make(0, FrameDefProc, 0, {0, SCREEN_H - float(ERROR_IMAGE_H)},
                            {float(ERROR_IMAGE_W), float(ERROR_IMAGE_H)});
    FrameAddClass(backdrop, UiCtlBackgroundProc, UI_BACKGROUND_FLAG_DARK);
    s_inTurn.push_back([backdrop] {
        // A login refused with code 21, the server's reason as a literal
        // with markup characters and its address in the record.
        std::vector<uint8_t> record(UI_ERROR_LOGIN_RECORD_BYTES);
        record[0] = 21;
        const std::u16string reason = u"<b>busy</b>";
        for (size_t i = 0; i < reason.size(); ++i) {
            record[4 + 2 * i] = uint8_t(reason[i]);
            record[5 + 2 * i] = uint8_t(reason[i] >> 8);
        }
        const uint8_t address[8] = {2, 0, 0x17, 0xE8, 10, 0, 0, 7};
        std::copy(std::begin(address), std::end(address), record.begin() + 212);
        UiErrorShowRecord(backdrop, 1, UI_ERROR_EVENT_LOGIN, record.data(), uint32_t(record.size()));
    });
    for (int i = 0; i < 4; ++i)
        Step();
    // Art files load in the background and are polled every few frames.
    for (int i = 0; i < 40; ++i)
        Step();
    const GlImage image = NextFrame(ERROR_IMAGE_W, ERROR_IMAGE_H);
    GlExpectGolden("ui_error_box", image);
}

}  // namespace uigolden
