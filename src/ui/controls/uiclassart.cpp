/*
 * Creates and closes image lists as control classes come and go, counting users for shared lists,
 * and turns art file ids into UTF-8 names.
 */
#include "ui/controls/uiclassart.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"

#include <string>

UiArtName::UiArtName(uint32_t fileId) {
    char16_t wide[3];
    FormatArchiveFileId(fileId, wide);
    // The wide name has at most two characters before its terminator, at up to three bytes each in
    // UTF-8, so 7 of the 8 bytes suffice.
    StrToUtf8(m_name, wide, sizeof(m_name));
}

void UiClassArtRegister(UiClassArt* art) {
    // The old count is tested: the first user sees 0 and goes on to create the list, later ones
    // only add themselves.
    if (art->shared && art->users++)
        return;
    if (!art->shared)
        ASSERT_MSG(!art->list, (std::string("!") + art->name).c_str());
    art->list = FrameImageListCreate(art->kind, art->texOp, art->flags, art->imgDims, art->artDims,
                                     UiArtName(art->artId), art->imageCount);
}

void UiClassArtUnregister(UiClassArt* art) {
    if (art->shared) {
        // A count already at 0 is left alone, so it cannot wrap.
        if (!art->users || --art->users)
            return;
    }
    if (art->list)
        HandleClose(art->list);
    art->list = nullptr;
}

bool UiClassArtHandle(uint32_t msgId, UiClassArt* const* arts, uint32_t count) {
    if (msgId != FRAME_MSG_CLASS_REGISTER && msgId != FRAME_MSG_CLASS_UNREGISTER)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (msgId == FRAME_MSG_CLASS_REGISTER)
            UiClassArtRegister(arts[i]);
        else
            UiClassArtUnregister(arts[i]);
    }
    return true;
}
