/*
 * Joins the input-method layer to the input queue by converting records between the two sides'
 * types. Window messages pass through Filter on their way into the queue and through the translate
 * functions on their way out, while records the layer makes itself enter through Post.
 */
#include "engine/event/imeglue.h"

#include "base/os/ime/imelayer.h"
#include "engine/event/osinput.h"

namespace {

// The layer's layouts are copies of the queue's: copy field by field.
ImeMsgRecord ToIme(const OsMessageRecord& m) { return {m.window, m.message, m.wParam, m.lParam, m.data}; }

void FromIme(const ImeInputRecord& r, OsInputRecord* out) {
    *out = {r.type, r.x, r.y, r.code, r.extra, r.data};
}

void Post(const ImeMsgRecord* r) {
    const OsMessageRecord record = {r->window, r->message, r->wParam, r->lParam, r->data};
    OsInputPostRecord(&record);
}

uint32_t Filter(OsMessageRecord* record) {
    ImeMsgRecord m = ToIme(*record);
    const uint32_t handled = ImeFilterMessage(&m);
    // Only data goes back; other changes the filter makes to its copy don't reach the queue.
    record->data = m.data;
    return handled;
}

uint32_t Translate(const OsMessageRecord* message, OsInputRecord* record) {
    const ImeMsgRecord m = ToIme(*message);
    ImeInputRecord r = {};
    if (!ImeTranslateMessage(&m, &r))
        return 0;
    FromIme(r, record);
    return 1;
}

uint32_t TranslateProgram(const OsMessageRecord* message, OsInputRecord* record) {
    const ImeMsgRecord m = ToIme(*message);
    ImeInputRecord r = {};
    if (!ImeTranslateProgramMessage(&m, &r))
        return 0;
    FromIme(r, record);
    return 1;
}

const OsInputImeHooks s_hooks = {
    Filter,        Translate,
    TranslateProgram, ImePeekMessage,
    ImeGetMessage, ImeFocusLost,
    ImeFocusGained, ImePageDown,
    ImePageUp,     ImeSetText,
    ImeSetCaretRect, ImeSetSelection,
};

}  // namespace

void ImeInstall() {
    // The poster is set before the hooks and cleared after them, so the layer has it whenever the
    // queue can call in.
    ImeSetPoster(Post);
    OsInputSetImeHooks(&s_hooks);
}

void ImeUninstall() {
    OsInputSetImeHooks(nullptr);
    ImeSetPoster(nullptr);
}
