// The markup text control.
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/quote.h"

#include <algorithm>

namespace {

constexpr uint32_t MASK_TEXT = 1u << FRAME_LAYER_TEXT;
// The child codes also tell how a child's user data is to be read: a link image stores the anchor
// id itself, a link button an index into m_linkParams.
constexpr int32_t CHILD_IMAGE = 0;
constexpr int32_t CHILD_LINK_IMAGE = 1;
constexpr int32_t CHILD_LINK_BUTTON = 2;
// Left button and hover: an image inside a link hears presses.
constexpr uint32_t LINK_IMAGE_MOUSE_FLAGS = 17;
constexpr uint32_t IMAGE_LAYER_FLAGS = 410;

// The decoded text is read as markup, and literal arguments (other players'
// names and words) must never be: each goes to the decoder quoted.
void DecodeMarkup(FrameId frameId, const char16_t* codedText, uint32_t cookie) {
    // The result comes back as FRAME_MSG_TEXT_DECODED and is handled in OnDecoded, so setting text
    // doesn't by itself make it available to the layout passes.
    TArray<char16_t> quoted;
    TextCodedQuoteLiterals(codedText, &quoted);
    FrameDecodeText(frameId, quoted.Ptr(), cookie);
}

// What one layout pass does with the runs and images.
enum LayoutMode : uint32_t { MODE_DRAW, MODE_MEASURE, MODE_CHILDREN, MODE_COLLECT };

// Holds an offset instead of a pointer because m_linkTexts can move while it grows. OnDecoded
// turns offsets into pointers once collecting is done.
struct CollectedLink {
    int32_t anchorId;
    uint32_t textStart;   // in the collected texts
};

// State of one control. Coded text goes to the decoder, OnDecoded stores the result behind it, and
// the frame's measure, size and paint messages then run Lay in different modes over that same
// decoded text. The object owns its image handles and link parameters, while the visible links and
// images are child frames rebuilt on each size message.
class CTextMl : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

    // The arrays hold raw handles and pointers, so what they refer to must be released by hand
    // before the arrays go.
    ~CTextMl() override {
        ReleaseLinkParams();
        ReleaseImages();
    }

    // m_decodedStart is -1 while there is no decoded text. Callers test the result for null before
    // they start a layout.
    const char16_t* Decoded() const { return CtlCodedTextShown(m_text, uint32_t(m_decodedStart)); }

    // Resets the decoded offset as well, since it referred to the text just replaced, and then
    // asks for a new decode.
    void SetCoded(const char16_t* codedText) {
        CtlCopyText(codedText, &m_text);
        m_decodedStart = -1;
        DecodeMarkup(m_frameId, m_text.Ptr(), 0);
    }

    // Cuts the decoded part and resets its offset together, as the two must agree. The coded text
    // stays, so it can be decoded again.
    void DropDecoded() {
        CtlCodedTextDropDecoded(&m_text);
        m_decodedStart = -1;
    }

    void ReleaseImages() {
        for (HGrMaterial image : m_images)
            HandleCloseSafe(image);
        m_images.SetCount(0);
    }
    // Link buttons refer to these entries by index, so while the frame lives on, the buttons must
    // be destroyed first, as MakeChildren does.
    void ReleaseLinkParams() {
        for (CtlTextMl::AnchorParam* param : m_linkParams)
            delete param;
        m_linkParams.SetCount(0);
    }

    void OnDecoded(const FrameMsgTextDecoded* decoded);
    void Lay(LayoutMode mode, float width, float height, FrameRect* bounds);
    void MakeChildren(float width, float height);
    void LinkText(const CtlTextMlLinkTextMsg* msg, char16_t* buffer, bool param);
    // New text or style can change the children, the measured size and the picture, so all three
    // are marked stale.
    void Invalidate() {
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
        FrameInvalidate(m_frameId);
    }
    // Returns early on an equal value to spare a new layout. On a change a repaint alone wouldn't
    // do: MakeLinkButton hands link colours and flags to the buttons when it creates them.
    template <class T>
    void Set(T* field, T value) {
        if (*field == value)
            return;
        *field = value;
        Invalidate();
    }

    uint32_t m_styles = 0;
    // The coded text with its terminator, then the decoded text.
    TArray<char16_t> m_text{128};
    // Index of the decoded text within m_text, or -1 while there is none.
    int32_t m_decodedStart = -1;
    uint32_t m_parentEdits = 0;
    // The starting style that Lay hands to Markup. The colour and flag messages change it in place
    // through Set.
    CtlTextMl::Style m_baseStyle{0, 0xFF64BEEB, CtlTextMl::TEXT_FLAG_UNDERLINE, 0xFF78D2FF, 0, 0, -1, 0, 0, {}};
    TArray<CollectedLink> m_links{32};
    TArray<char16_t> m_linkTexts{128};
    // Entries point into m_linkTexts, so they hold only until the next decode refills that array.
    TArray<CtlTextMlLink> m_linkView{32};
    // Owned entries, one per link button. The button's user data is its index here.
    TArray<CtlTextMl::AnchorParam*> m_linkParams{64};
    TArray<HGrMaterial> m_images{64};
};

// Travels through Markup as the untyped callback argument, telling ChildImage and Snippet which
// control and which pass they serve.
struct Pass {
    CTextMl* ctl;
    LayoutMode mode;
};

uint32_t LayoutFlags(const CTextMl* ctl) {
    return (ctl->m_styles & CTL_TEXTML_STYLE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
}
// Without this style, link text is measured and drawn like ordinary text, no buttons are made, and
// the parent gets no list of links.
bool LinksLive(const CTextMl* ctl) { return ctl->m_styles & CTL_TEXTML_STYLE_LINKS; }

// Stands in during drawing and measuring, because images are child frames made in the
// MODE_CHILDREN pass.
void NoImage(const CtlTextMl::Style*, HGrMaterial, FramePoint, FramePoint, FramePoint, FramePoint, FramePoint,
             void*) {}

void ChildImage(const CtlTextMl::Style* style, HGrMaterial material, FramePoint position, FramePoint size,
                FramePoint artSize, FramePoint viewPos, FramePoint viewSize, void* param) {
    ASSERT_MSG(material, "material");
    const CTextMl* ctl = static_cast<Pass*>(param)->ctl;
    const bool inLink = style->inLink;
    FrameId child =
        FrameCreate(ctl->m_frameId, 0, inLink ? CHILD_LINK_IMAGE : CHILD_IMAGE, CtlImgProc, 0, nullptr);
    FrameSetRect(child, position, {size.x, size.y});
    // The view rectangle is turned into fractions of the whole art: with art of 64 by 64, a view
    // at (32, 0) sized 32 by 32 gives a size of (0.5, 0.5) and an offset of (0.5, 0).
    CtlImgImage image{material,
                      {viewSize.x / artSize.x, viewSize.y / artSize.y},
                      {viewPos.x / artSize.x, viewPos.y / artSize.y},
                      size.x,
                      size.y};
    CtlImgSetImage(child, &image);
    if (inLink) {
        FrameSetMouseFlags(child, LINK_IMAGE_MOUSE_FLAGS, 0);
        // Stores the anchor id itself, cast to unsigned. The click handler casts it back, so
        // negative ids survive.
        FrameSetUserData(child, uint32_t(style->anchorId));
    }
}

// One line piece of a link becomes a button that draws it.
void MakeLinkButton(CTextMl* ctl, const CtlTextMl::Style* style, const FrameTextLine& line) {
    // A link that wraps over two lines gets two buttons with the same anchor id and a copy of the
    // link parameter each. LinkText puts their texts together again.
    const uint32_t styles = (ctl->m_styles & CTL_TEXTML_STYLE_LINKS_ON_PRESS) ? CTL_TEXT_BTN_STYLE_NOTIFY_ON_PRESS : 0;
    FrameId button = FrameCreate(ctl->m_frameId, styles, CHILD_LINK_BUTTON, CtlTextBtnProc, 0, nullptr);
    auto* anchor = new CtlTextMl::AnchorParam{style->anchorId, {}};
    StrCopy(anchor->linkText, style->linkText, CtlTextMl::LINK_TEXT_CHARS);
    // Add returns the new entry's index, which the click handler and LinkText later use to find
    // the anchor.
    FrameSetUserData(button, ctl->m_linkParams.Add(anchor));
    // -1 means the markup chose no text style, so the button keeps the one it has.
    if (style->textStyle != -1)
        FrameSetTextStyle(button, uint32_t(style->textStyle));
    CtlTextBtnSetText(button, line.text, line.drawn);
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_SET_COLOR, const_cast<uint32_t*>(&style->linkColor), nullptr);
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_SET_HOVER_COLOR, const_cast<uint32_t*>(&style->linkHoverColor), nullptr);
    CtlTextBtnSetTextFlags(button, style->linkTextFlags);
    // Heights grow upwards, so bottom is the smaller value and the position is the lower left
    // corner. Left 10, bottom 20, right 70, top 32 gives a button at (10, 20) of 60 by 12.
    const FrameRect& r = line.rect;
    FrameSetRect(button, {r.left, r.bottom}, {r.right - r.left, r.top - r.bottom});
}

// Called by Markup for a run of text. On entry *snippetCharCount is the length offered, and on
// return it is how much was taken, never more than was offered. bounds and offset carry the extent
// and the text cursor back to Markup.
void Snippet(const CtlTextMl::Style* style, const FrameRect* rect, FramePoint* offset, FrameRect* bounds,
             uint32_t* snippetCharCount, const char16_t* text, void* param) {
    ASSERT_MSG(snippetCharCount, "snippetCharCount");
    ASSERT_MSG(offset, "offset");
    ASSERT_MSG(bounds, "bounds");
    Pass* pass = static_cast<Pass*>(param);
    CTextMl* ctl = pass->ctl;
    if (pass->mode == MODE_COLLECT) {
        if (style->inLink) {
            // The count before the characters are added is this link's start. After "shop" and its
            // terminator, the next link begins at 5.
            ctl->m_links.Add({style->anchorId, ctl->m_linkTexts.Count()});
            for (uint32_t i = 0; i < *snippetCharCount; ++i)
                ctl->m_linkTexts.Add(text[i]);
            ctl->m_linkTexts.Add(0);
        }
        *bounds = {1, 1, 0, 0};
        // The bounds are inverted, so they enclose nothing, and the count is left alone, which
        // reports the whole run as taken.
        return;
    }
    // Live link text is drawn by its buttons. In the draw pass such a run is therefore only
    // measured, so that the cursor still moves on for the text after it.
    const bool linkRun = style->inLink && LinksLive(ctl);
    uint32_t consumed = 0;
    TArray<FrameTextLine> lines;
    FrameTextParams params{FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CONSUMED | FRAME_TEXT_PARAM_CURSOR, bounds,
                           &consumed, nullptr, offset};
    const uint32_t textStyle = uint32_t(style->textStyle);
    if (pass->mode == MODE_DRAW && !linkRun) {
        TArray<HGrModel> models;
        FrameDrawText(ctl->m_frameId, text, *snippetCharCount, rect, LayoutFlags(ctl), textStyle, style->textFlags,
                      style->textColor, &params, &models);
        FrameSetContentModels(ctl->m_frameId, models.Count(), models.Ptr(), FRAME_LAYER_TEXT);
        // The handles returned by FrameDrawText are this function's to close, once the frame has
        // been given the models.
        for (HGrModel model : models)
            HandleClose(model);
    } else {
        // Line pieces are requested only when buttons are to be made. In other passes lines stays
        // empty and the loop below does nothing.
        if (pass->mode == MODE_CHILDREN && linkRun) {
            params.flags |= FRAME_TEXT_PARAM_LINES;
            params.lines = &lines;
        }
        // Link runs are measured with the flags their buttons will use, so the room reserved
        // matches what is drawn.
        const uint32_t flags = linkRun ? style->linkTextFlags : style->textFlags;
        FrameSize size{};
        FrameMeasureText(&size, ctl->m_frameId, text, *snippetCharCount, rect, LayoutFlags(ctl), textStyle, flags,
                         &params);
        // Lines with no drawn characters get no button.
        for (const FrameTextLine& line : lines)
            if (line.drawn)
                MakeLinkButton(ctl, style, line);
    }
    *snippetCharCount = std::min(*snippetCharCount, consumed);
}

// Runs Markup once over the decoded text, with the callbacks suited to the mode. The caller must
// have checked that decoded text exists. bounds may be null, and only the measuring pass asks for
// it.
void CTextMl::Lay(LayoutMode mode, float width, float height, FrameRect* bounds) {
    const char16_t* text = Decoded();
    ASSERT(text);
    // Negative sizes are raised to zero, so the rectangle is never inverted.
    Pass pass{this, mode};
    FrameRect rect{0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
    // Collecting takes every run whole, however much room the frame has.
    if (mode == MODE_COLLECT)
        rect.top = 1e30f;
    const float baseHeight = FrameGetTextStyleHeight(m_frameId);
    CtlTextMl::ImageCallback image = mode == MODE_COLLECT ? nullptr : mode == MODE_CHILDREN ? ChildImage : NoImage;
    CtlTextMl::Markup(&m_baseStyle, baseHeight, &rect, bounds, text, m_images.Ptr(), m_images.Count(), image, Snippet,
                      &pass);
}

// Everything is rebuilt because a new width can break lines elsewhere. The buttons go before the
// parameters they index, and without decoded text the control simply ends up with no children.
void CTextMl::MakeChildren(float width, float height) {
    FrameDestroyChildren(m_frameId);
    ReleaseLinkParams();
    if (Decoded())
        Lay(MODE_CHILDREN, width, height, nullptr);
}

void CTextMl::OnDecoded(const FrameMsgTextDecoded* decoded) {
    // Copied to a local because the parent may destroy this frame, and this object with it, during
    // any notification below. After such a call only the local may be read until FrameIsValid has
    // confirmed the frame.
    const FrameId frameId = m_frameId;
    // Removes an earlier result first, so repeated decodes don't pile up behind the coded text.
    DropDecoded();
    if (!m_text.Count())
        return;
    const uint32_t start = CtlCodedTextAddDecoded(&m_text, decoded->string);
    m_decodedStart = int32_t(start);
    if (m_parentEdits) {
        // The parent edits a separate array, which it may resize freely without disturbing m_text.
        TArray<char16_t> copy;
        CtlCopyText(Decoded(), &copy);
        FrameNotifyParent(frameId, CTL_TEXTML_NOTIFY_PARENT_EDIT, 0, &copy);
        if (!FrameIsValid(frameId))
            return;
        // The parent's array, terminated or not, becomes the decoded text.
        uint32_t edited = 0;
        while (edited < copy.Count() && copy[edited])
            ++edited;
        // Makes room for the edited text and its terminator: with start 6 and "hi", the count
        // becomes 9, the characters go to 6 and 7, and the terminator to 8.
        m_text.SetCountAlloc(start + edited + 1, start + edited + 1);
        std::copy(copy.Ptr(), copy.Ptr() + edited, m_text.Ptr() + start);
        m_text[start + edited] = 0;
    }
    Invalidate();
    FrameNotifyParent(frameId, CTL_TEXTML_NOTIFY_DECODED, decoded->cookie, nullptr);
    // The parent may have destroyed the frame or set new text while handling the notice, so all is
    // tested again. Validity comes first because the other tests read this object.
    if (!FrameIsValid(frameId) || !LinksLive(this) || !Decoded())
        return;
    m_links.SetCount(0);
    m_linkTexts.SetCount(0);
    FrameSize size{};
    FrameGetRects(frameId, nullptr, &size, nullptr, nullptr);
    Lay(MODE_COLLECT, size.width, size.height, nullptr);
    // Pointers are taken only now that m_linkTexts has stopped growing.
    m_linkView.SetCount(0);
    for (const CollectedLink& link : m_links)
        m_linkView.Add({link.anchorId, m_linkTexts.Ptr() + link.textStart});
    // The notice is sent even when no link was found, with a null list and a count of zero, so the
    // parent can drop its old one.
    CtlTextMlLinks links{m_linkView.Count() ? m_linkView.Ptr() : nullptr, m_linkView.Count()};
    FrameNotifyParent(frameId, CTL_TEXTML_NOTIFY_LINKS, 0, &links);
}

// With param set it copies the link's parameter text, otherwise the text its buttons show, joined.
// maxUnits includes the terminator. An unknown anchor leaves an empty string, and a maxUnits of
// zero leaves the buffer untouched.
void CTextMl::LinkText(const CtlTextMlLinkTextMsg* msg, char16_t* buffer, bool param) {
    ASSERT_MSG(msg, "msg");
    ASSERT_MSG(buffer, "buffer");
    if (!msg->maxUnits)
        return;
    buffer[0] = 0;
    uint32_t used = 0;
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
        // Must come before the user data is used as an index, since link images keep an anchor id
        // there.
        if (FrameGetCode(child) != CHILD_LINK_BUTTON)
            continue;
        uint32_t index = FrameGetUserData(child);
        if (index >= m_linkParams.Count() || m_linkParams[index]->anchorId != msg->anchorId)
            continue;
        // Every button of a link carries the same parameter text, so the first match is enough.
        if (param) {
            StrCopy(buffer, m_linkParams[index]->linkText, msg->maxUnits);
            return;
        }
        // used leaves out the terminator, so the next piece overwrites it. With maxUnits of 16 and
        // "Iron " copied, the second piece starts at 5 and has 11 units.
        CtlTextBtnGetText(child, buffer + used, msg->maxUnits - used);
        used += StrLen(buffer + used);
        // Stops when only the terminator's place is left.
        if (used + 1 >= msg->maxUnits)
            return;
    }
}

void OnControlMsg(const FrameMsgHdr* hdr, CTextMl* obj, void* msg, void* out) {
    switch (hdr->msgId) {
    // Acts only when the parent edits the text. It decodes the kept coded text again, which gives
    // the parent another chance to edit.
    case CTL_TEXTML_MSG_REDECODE:
        if (obj->m_parentEdits && obj->m_text.Count()) {
            obj->DropDecoded();
            DecodeMarkup(hdr->frameId, obj->m_text.Ptr(), 0);
        }
        break;
    case CTL_TEXTML_MSG_GET_LINK_TEXT:
    case CTL_TEXTML_MSG_GET_LINK_PARAM_TEXT:
        obj->LinkText(static_cast<const CtlTextMlLinkTextMsg*>(msg), static_cast<char16_t*>(out),
                      hdr->msgId == CTL_TEXTML_MSG_GET_LINK_PARAM_TEXT);
        break;
    case CTL_TEXTML_MSG_GET_TEXT:
        ASSERT_MSG(out, "decodedText");
        CtlCopyText(obj->Decoded(), static_cast<TArray<char16_t>*>(out));
        break;
    case CTL_TEXTML_MSG_GET_CODED_TEXT:
        ASSERT_MSG(out, "codedText");
        CtlCopyText(obj->m_text.Count() ? obj->m_text.Ptr() : nullptr, static_cast<TArray<char16_t>*>(out));
        break;
    // Colours arrive as a pointer to the value, flags as the value itself. The sending functions
    // at the end use the matching form, so change both sides together.
    case CTL_TEXTML_MSG_SET_LINK_COLOR:
        obj->Set(&obj->m_baseStyle.linkColor, *static_cast<const uint32_t*>(msg));
        break;
    case CTL_TEXTML_MSG_SET_LINK_FLAGS:
        obj->Set(&obj->m_baseStyle.linkTextFlags, CtlMsgValue(msg));
        break;
    case CTL_TEXTML_MSG_SET_LINK_HOVER_COLOR:
        obj->Set(&obj->m_baseStyle.linkHoverColor, *static_cast<const uint32_t*>(msg));
        break;
    case CTL_TEXTML_MSG_SET_TEXT_COLOR:
        obj->Set(&obj->m_baseStyle.textColor, *static_cast<const uint32_t*>(msg));
        break;
    // Read only when a decode finishes, so text already shown stays as it is until the next one.
    case CTL_TEXTML_MSG_SET_PARENT_EDITS:
        obj->m_parentEdits = CtlMsgValue(msg) ? 1 : 0;
        break;
    case CTL_TEXTML_MSG_SET_TEXT_FLAGS:
        obj->Set(&obj->m_baseStyle.textFlags, CtlMsgValue(msg));
        break;
    case CTL_TEXTML_MSG_SET_CODED_TEXT:
        ASSERT_MSG(msg, "codedText");
        obj->ReleaseImages();
        obj->SetCoded(static_cast<const char16_t*>(msg));
        break;
    case CTL_TEXTML_MSG_SET_CODED_TEXT_IMAGES: {
        const auto* set = static_cast<const CtlTextMlCodedTextImages*>(msg);
        ASSERT_MSG(set && set->codedText, "msg.codedText");
        ASSERT_MSG(!(set->imageCount && !set->imageFilenames), "!(msg.imageCount && !msg.imageFilenames)");
        obj->ReleaseImages();
        // Materials keep the order of the file names, as Markup receives them as a plain array.
        // They are in place before SetCoded starts the decode.
        for (uint32_t i = 0; i < set->imageCount; ++i) {
            ASSERT_MSG(set->imageFilenames[i], "filename");
            obj->m_images.Add(CtlTextMlCreateImageMaterial(set->imageFilenames[i], IMAGE_LAYER_FLAGS));
        }
        obj->SetCoded(set->codedText);
        break;
    }
    default:
        break;
    }
}

void OnFrameMsg(const FrameMsgHdr* hdr, CTextMl* obj, void* msg, void* out) {
    (void)out;
    const FrameId frameId = hdr->frameId;
    // Refreshed with each frame message, because LayoutFlags, LinksLive and MakeLinkButton read
    // the styles from the object.
    obj->m_styles = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS: {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if ((paint->layers & MASK_TEXT) && obj->Decoded())
            obj->Lay(MODE_DRAW, paint->width, paint->height, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {0, 0};
        if (!obj->Decoded())
            break;
        FrameRect bounds{};
        // The size is the extent of the bounds. Without decoded text the zero size set above
        // stands.
        obj->Lay(MODE_MEASURE, measure->width, measure->height, &bounds);
        *measure->size = {bounds.right - bounds.left, bounds.top - bounds.bottom};
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        obj->MakeChildren(size->width, size->height);
        break;
    }
    case FRAME_MSG_TEXT_DECODED:
        obj->OnDecoded(static_cast<const FrameMsgTextDecoded*>(msg));
        break;
    case FRAME_MSG_LANGUAGE_CHANGED:
        // The coded text is kept for this moment. The old decoded text is dropped at once, so
        // nothing in the former language is laid out while the new result is pending.
        if (obj->m_text.Count()) {
            obj->DropDecoded();
            DecodeMarkup(frameId, obj->m_text.Ptr(), static_cast<const FrameMsgLanguageChanged*>(msg)->flag);
        }
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(frameId);
        FrameInvalidateSize(frameId);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(msg);
        int32_t anchorId = 0;
        if (note->childCode == CHILD_LINK_BUTTON && note->notifyId == CTL_TEXT_BTN_NOTIFY_CLICK) {
            uint32_t index = FrameGetUserData(note->childId);
            // An index outside the current list is ignored, and the parent hears nothing.
            if (index >= obj->m_linkParams.Count())
                break;
            anchorId = obj->m_linkParams[index]->anchorId;
        } else if (note->childCode == CHILD_LINK_IMAGE && note->notifyId == CTL_IMG_NOTIFY_MOUSE_DOWN) {
            anchorId = int32_t(FrameGetUserData(note->childId));
        } else {
            break;
        }
        // The cast through uint32_t prevents sign extension where pointers are 64 bits wide: -1 is
        // sent as 0xFFFFFFFF.
        FrameNotifyParent(frameId, CTL_TEXTML_NOTIFY_LINK_CLICK, uintptr_t(uint32_t(anchorId)), nullptr);
        break;
    }
    default:
        break;
    }
}

void CTextMl::OnCreate(void* createMsg) {
    // Read here because OnFrameMsg, which normally refreshes the styles, hasn't necessarily run
    // yet. The mask of all ones asks for every style bit.
    m_styles = FrameTestStyles(m_frameId, ~0u);
    // createMsg points to a word that itself holds the address of the creation parameters. If
    // either is null the control starts empty.
    uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
    if (const auto* create = reinterpret_cast<const CtlTextMlCreateParam*>(param); create && create->codedText)
        SetCoded(create->codedText);
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    // Needed for the language case in OnFrameMsg, which decodes the text anew.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
}

int32_t CTextMl::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    // No base class: nothing is passed on.
    *passOn = false;
    // Ids from FRAME_MSG_EX upwards are the control's own messages, and lower ones come from the
    // frame system.
    if (hdr->msgId >= FRAME_MSG_EX)
        OnControlMsg(hdr, this, msg, out);
    else
        OnFrameMsg(hdr, this, msg, out);
    return 0;
}

}  // namespace

int32_t CtlTextMlProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CTextMl, nullptr>(hdr, msg, out);
}

void CtlTextMlRedecode(FrameId frameId) { CtlSendCommand(frameId, CTL_TEXTML_MSG_REDECODE); }

// maxUnits counts 16-bit units including the terminator. The buffer travels as the message's
// output argument, straight to LinkText.
void CtlTextMlGetLinkText(FrameId frameId, int32_t anchorId, char16_t* buffer, uint32_t maxUnits) {
    CtlTextMlLinkTextMsg msg{anchorId, maxUnits};
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_LINK_TEXT, &msg, buffer);
}

void CtlTextMlGetLinkParamText(FrameId frameId, int32_t anchorId, char16_t* buffer, uint32_t maxUnits) {
    CtlTextMlLinkTextMsg msg{anchorId, maxUnits};
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_LINK_PARAM_TEXT, &msg, buffer);
}

void CtlTextMlGetText(FrameId frameId, TArray<char16_t>* decodedText) {
    ASSERT_MSG(decodedText, "decodedText");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_TEXT, nullptr, decodedText);
}

void CtlTextMlGetCodedText(FrameId frameId, TArray<char16_t>* codedText) {
    ASSERT_MSG(codedText, "codedText");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, codedText);
}

void CtlTextMlSetLinkColor(FrameId frameId, uint32_t argb) {
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_LINK_COLOR, &argb, nullptr);
}

void CtlTextMlSetLinkFlags(FrameId frameId, uint32_t textFlags) {
    CtlSendValue(frameId, CTL_TEXTML_MSG_SET_LINK_FLAGS, textFlags);
}

void CtlTextMlSetLinkHoverColor(FrameId frameId, uint32_t argb) {
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_LINK_HOVER_COLOR, &argb, nullptr);
}

void CtlTextMlSetTextColor(FrameId frameId, uint32_t argb) {
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_TEXT_COLOR, &argb, nullptr);
}

// Any nonzero value turns editing on. To apply it to text already decoded, call CtlTextMlRedecode
// afterwards.
void CtlTextMlSetParentEdits(FrameId frameId, uint32_t parentEdits) {
    CtlSendValue(frameId, CTL_TEXTML_MSG_SET_PARENT_EDITS, parentEdits);
}

void CtlTextMlSetTextFlags(FrameId frameId, uint32_t textFlags) {
    CtlSendValue(frameId, CTL_TEXTML_MSG_SET_TEXT_FLAGS, textFlags);
}

void CtlTextMlSetCodedText(FrameId frameId, const char16_t* codedText) {
    ASSERT_MSG(codedText, "codedText");
    CtlSendPointer(frameId, CTL_TEXTML_MSG_SET_CODED_TEXT, codedText);
}

// imageFilenames may be null only when imageCount is zero, and each name in it must be non-null.
void CtlTextMlSetCodedTextImages(FrameId frameId, const char16_t* codedText, uint32_t imageCount,
                                 const char16_t* const* imageFilenames) {
    CtlTextMlCodedTextImages msg{codedText, imageCount, imageFilenames};
    CtlSendPointer(frameId, CTL_TEXTML_MSG_SET_CODED_TEXT_IMAGES, &msg);
}
