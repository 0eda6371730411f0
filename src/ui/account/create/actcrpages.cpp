// The account creation wizard's pages: the start panel, the postal address
// page and the e-mail and password page. The pages check their input on
// every change and tell the wizard whether it is complete and valid.
#include "ui/account/create/actcreate.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctldroplistitem.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/account.h"
#include "ui/account/elements/actelements.h"
#include "ui/account/screens/actscreens.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t HEADING_TEXT_STYLE = 8;
constexpr uint32_t ERROR_TEXT_STYLES = 0x2000;
constexpr uint32_t INDICATOR_STYLES = 0x300;
constexpr uint32_t INDICATOR_ART = 157942;
constexpr uint32_t INDICATOR_IMAGES = 4;
constexpr uint32_t INDICATOR_KIND = 17;
constexpr uint32_t INDICATOR_TEX_OP = 7;
constexpr uint32_t INDICATOR_FLAGS = 18;

// Returns nothing, so a caller that wants to style the label finds it again through its child
// code.
void Label(FrameId page, int32_t code, uint32_t textId, const char16_t* name, uint32_t styles = 0) {
    const CtlTextCreateParam text{TextEncodeId(textId)};
    FrameCreate(page, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(&text), name);
}

FrameId Edit(FrameId page, int32_t code, uint32_t maxChars, const char16_t* name, uint32_t styles = 0) {
    const FrameId edit = FrameCreate(page, styles, code, UiCtlEditProc, 0, name);
    // Callers count characters without the terminator, and the control is given one more: a name
    // of 28 characters sets a limit of 29.
    CtlEditSetMaxChars(edit, maxChars + 1);
    return edit;
}

// The border covers the whole page in each form, so it gets no mouse flags and a priority of -1 to
// stay out of the way of the controls that lie on it.
FrameId Border(FrameId page, int32_t code) {
    const FrameId border = FrameCreate(page, 0, code, UiArtPanelProc, 0, u"Border");
    FrameSetMouseFlags(border, 0, ~0u);
    FrameSetPriority(border, -1);
    return border;
}

// Gives an empty string for a control that does not exist, and cuts text that is longer than the
// buffer. The result may be a password, so the caller has to clear its own copy, as
// CActCrEmail::Validate does.
std::u16string TextOf(FrameId edit) {
    char16_t buffer[ACT_EMAIL_RECORD_PASSWORD_CHARS + 1] = {};
    if (edit)
        CtlEditGetText(edit, buffer, ACT_EMAIL_RECORD_PASSWORD_CHARS + 1);
    std::u16string text = buffer;
    std::fill(std::begin(buffer), std::end(buffer), u'\0');
    return text;
}

// The four indicator images every page shares: loaded when the first page
// class registers, released when the last unregisters.
HFrameImageList s_indicators = nullptr;
// Counts the registered page classes that use the images, not the pages on screen. The list is
// loaded while this is above zero.
uint32_t s_indicatorUsers = 0;

void IndicatorsRegister() {
    // The test sees the count before it is raised: the first class finds 0 and goes on to load,
    // the second finds 1 and returns.
    if (s_indicatorUsers++)
        return;
    ASSERT_MSG(!s_indicators, "!sm_imageList");
    // An area of 64 by 64 holds two images of 32 by 32 in each direction, which gives the four of
    // INDICATOR_IMAGES.
    s_indicators = FrameImageListCreate(INDICATOR_KIND, INDICATOR_TEX_OP, INDICATOR_FLAGS, {32, 32}, {64, 64},
                                        UiArtName(INDICATOR_ART), INDICATOR_IMAGES);
}

void IndicatorsUnregister() {
    // With two users the count drops to 1 and the images stay; the last user brings it to 0 and
    // releases them. A call at 0 stops at the first condition, so the unsigned count cannot wrap
    // around.
    if (!s_indicatorUsers || --s_indicatorUsers)
        return;
    HandleCloseSafe(s_indicators);
    // Cleared so that a class registering later passes the assertion in IndicatorsRegister and
    // loads the images anew.
    s_indicators = nullptr;
}

// Starts out as failed, since a new page has no input yet. The image list is read here, so the
// page's class must have been registered before a page is created.
FrameId Indicator(FrameId page, int32_t code, const char16_t* name) {
    const CtlImageListImage image{s_indicators, ACT_INDICATOR_FAILED};
    return FrameCreate(page, INDICATOR_STYLES, code, CtlImageListProc, reinterpret_cast<uintptr_t>(&image), name);
}

// Accepts 0 for an indicator that does not exist and then does nothing.
void SetIndicator(FrameId indicator, bool passed) {
    if (indicator)
        CtlImageListSetImageIndex(indicator, passed ? ACT_INDICATOR_PASSED : ACT_INDICATOR_FAILED);
}

// The address and e-mail classes both pass their class messages through here, so each counts as
// one user of the images. The start panel shows no indicators and stays out of the count.
uint32_t ClassMessage(const FrameMsgHdr* hdr) {
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER)
        IndicatorsRegister();
    else if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER)
        IndicatorsUnregister();
    return 0;
}

// ---- The start panel ----------------------------------------------------------

constexpr uint32_t TEXT_START_CREATE = 162;
constexpr uint32_t TEXT_START_HEADER = 160;
constexpr uint32_t START_BUTTON_STYLES = 0x40000;
constexpr uint32_t START_BANNER_ART = 192400;
// The wizard's test clicks the create button by its number 3, so a change of that code has to be
// made there too.
constexpr int32_t START_CHILD_BORDER = 1, START_CHILD_CREATE = 3, START_CHILD_BANNER = 4, START_CHILD_HEADER = 6;

// Each row places one child by its code, then left, top, width and height. The button is centred
// on the panel's 512: 156 + 200 + 156. The header keeps 16 free on both sides: 16 + 480 + 16.
const FrameFormControl s_startForm[] = {
    {START_CHILD_BANNER, 0, 0, 512, 64, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {START_CHILD_HEADER, 16, 76, 480, 60, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {START_CHILD_CREATE, 156, 150, 200, 32, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {START_CHILD_BORDER, 0, 0, 512, 200, FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
};

// Shows a banner, a header and one button, and keeps no state. It only passes the click on; what
// happens next is the wizard's decision.
class CActCreateStart : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        Border(m_frameId, START_CHILD_BORDER);
        const CtlBtnCreateParam create{TextEncodeId(TEXT_START_CREATE)};
        FrameCreate(m_frameId, START_BUTTON_STYLES, START_CHILD_CREATE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(&create), u"BtnCreate");
        Label(m_frameId, START_CHILD_HEADER, TEXT_START_HEADER, u"Header");
        FrameSetTextStyle(FrameGetChild(m_frameId, START_CHILD_HEADER), HEADING_TEXT_STYLE);
        const FrameId banner = FrameCreate(m_frameId, 0, START_CHILD_BANNER, CtlImgProc, 0, u"ImgBanner");
        HGrMaterial material = UiArtMaterialFromFile(START_BANNER_ART, true);
        // The size equals the banner's place in the form, 512 by 64, so the picture is drawn at
        // its own size.
        const CtlImgImage image{material, {1, 1}, {0, 0}, 512, 64};
        CtlImgSetImage(banner, &image);
        // The local handle is given up only after the control has been handed the image that
        // refers to it.
        HandleCloseSafe(material);
        // Places the banner ahead of the border, which has priority -1.
        FrameSetPriority(banner, 1);
        FrameRegisterForm(m_frameId, u"ActCreate-CreateLogin", 512, 200, uint32_t(std::size(s_startForm)),
                          s_startForm);
    }
    // Turns the button's click into the panel's own notification, so the wizard need not know the
    // button's code. Other notifications end here.
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify->childCode == START_CHILD_CREATE && notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, ACT_CREATE_START_NOTIFY_CREATE, 1, nullptr);
    }
};

// ---- The address page ---------------------------------------------------------

constexpr uint32_t ADDRESS_BANNER_STYLE = 5;
constexpr uint32_t TEXT_ADDRESS_EXPLAIN = 44;
constexpr uint32_t TEXT_NO_COUNTRY = 79;
constexpr uint32_t TEXT_ADDRESS_ERROR = 43;
constexpr uint32_t COUNTRY_LIST_STYLES = 0x1000;
constexpr float COUNTRY_LIST_HEIGHT = 160;
// These widths serve twice, as limits of the edits and as field sizes in the address record.
// Changing one therefore changes both what can be typed and where the record's fields must lie.
constexpr uint32_t NAME_CHARS = 28, LINE_CHARS = 32, POSTAL_CHARS = 12, CITY_CHARS = 28, COUNTRY_CHARS = 28;

// The address record's fields: {offset, characters}.
struct RecordField {
    uint32_t offset, chars;
};
// The fields follow each other without gaps at two bytes per character: 4 + 2 * 28 = 60, 60 + 56 =
// 116, 116 + 64 = 180, 180 + 64 = 244, 244 + 24 = 268 and 268 + 56 = 324. A field that changes its
// size moves all those after it, and the offsets must keep to the layout that ActAddressWrite
// produces.
constexpr RecordField FIELD_FIRST{4, NAME_CHARS}, FIELD_LAST{60, NAME_CHARS}, FIELD_LINE1{116, LINE_CHARS},
    FIELD_LINE2{180, LINE_CHARS}, FIELD_POSTAL{244, POSTAL_CHARS}, FIELD_CITY{268, CITY_CHARS},
    FIELD_COUNTRY{324, COUNTRY_CHARS};

// Reads up to the first zero character or the full width, so a field filled to its last character
// needs no terminator. Character 3 of the city, for example, lies at 268 + 2 * 3 = 274.
std::u16string ReadField(const uint8_t* record, RecordField field) {
    std::u16string text;
    for (uint32_t i = 0; i < field.chars; ++i) {
        char16_t ch;
        // Copied bytewise, because the record is a plain byte pointer with no promise of alignment
        // for two-byte characters.
        std::memcpy(&ch, record + field.offset + 2 * i, sizeof ch);
        if (!ch)
            break;
        text.push_back(ch);
    }
    return text;
}

// The country entries' data: 0 for "none", else the game table's index + 1.
std::u16string CountryCode(uint32_t data) {
    // Handled before the subtraction below, which would wrap around for 0.
    if (!data)
        return u"__";
    const char16_t* code = ConstCountryGetCode(data - 1);
    // An index without a code gives an empty string, which differs from the "__" of the entry for
    // no country.
    return code ? code : u"";
}

// Answers 1 if the first entry belongs before the second and 0 otherwise, also for equal entries;
// it is not a three-way comparison. The order itself, with no country and the favoured ones in
// front, comes from ActCountryLess. A null text is compared as an empty one.
int CountrySort(const char16_t* textA, uint32_t dataA, const char16_t* textB, uint32_t dataB) {
    return ActCountryLess({textA ? textA : u"", CountryCode(dataA)}, {textB ? textB : u"", CountryCode(dataB)}) ? 1
                                                                                                               : 0;
}

// Describes one line of the page, a label with its edit. The codes must be those used in
// s_addressForm, which gives both their place.
struct AddressRow {
    int32_t labelCode;
    const char16_t* labelName;
    uint32_t labelText;
    int32_t editCode;
    const char16_t* editName;
    uint32_t maxChars;
};
// A row added here creates its controls, but the value also has to be placed in s_addressForm,
// read in Address and set in Fill. The country is not in the table because it is a list and not an
// edit.
constexpr AddressRow s_addressRows[] = {
    {0, u"NameFirstText", 45, ACT_ADDRESS_CHILD_FIRST_EDIT, u"NameFirstEdit", NAME_CHARS},
    {2, u"NameLastText", 46, ACT_ADDRESS_CHILD_LAST_EDIT, u"NameLastEdit", NAME_CHARS},
    {5, u"Address1Text", 47, ACT_ADDRESS_CHILD_LINE1_EDIT, u"Address1Edit", LINE_CHARS},
    {7, u"Address2Text", 48, ACT_ADDRESS_CHILD_LINE2_EDIT, u"Address2Edit", LINE_CHARS},
    {9, u"CityText", 49, ACT_ADDRESS_CHILD_CITY_EDIT, u"CityEdit", CITY_CHARS},
    {11, u"PostalText", 50, ACT_ADDRESS_CHILD_POSTAL_EDIT, u"PostalEdit", POSTAL_CHARS},
};

constexpr uint32_t LEFT_TOP = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP;
// The input lines are 30 apart, from 76 for the first name to 256 for the country, with labels at
// 16 and controls at 180. Label 13 belongs to the country and is created outside the row table.
// The border is anchored on all four sides, so it follows the page's size.
const FrameFormControl s_addressForm[] = {
    {ACT_ADDRESS_CHILD_EXPLAIN, 16, 16, 568, 48, LEFT_TOP, 0, 0},
    {0, 16, 76, 160, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_FIRST_EDIT, 180, 76, 300, 24, LEFT_TOP, 0, 0},
    {2, 16, 106, 160, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_LAST_EDIT, 180, 106, 300, 24, LEFT_TOP, 0, 0},
    {5, 16, 136, 160, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_LINE1_EDIT, 180, 136, 300, 24, LEFT_TOP, 0, 0},
    {7, 16, 166, 160, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_LINE2_EDIT, 180, 166, 300, 24, LEFT_TOP, 0, 0},
    {9, 16, 196, 160, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_CITY_EDIT, 180, 196, 300, 24, LEFT_TOP, 0, 0},
    {11, 16, 226, 160, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_POSTAL_EDIT, 180, 226, 300, 24, LEFT_TOP, 0, 0},
    {13, 16, 256, 160, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_COUNTRY, 180, 256, 300, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_INDICATOR, 16, 296, 32, 32, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_ERROR, 56, 300, 500, 24, LEFT_TOP, 0, 0},
    {ACT_ADDRESS_CHILD_BORDER, 0, 0, 600, 340, LEFT_TOP | FRAME_FORM_ANCHOR_BOTTOM | FRAME_FORM_ANCHOR_RIGHT, 0, 0},
};

// Holds no copy of the address: the child controls are the only place where it lives. Address
// collects it from them, Validate judges it after each change, and Read and Fill carry it between
// the controls and a record.
class CActCrAddress : public CUiFrame {
public:
    void OnCreate(uintptr_t) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void Read(uint8_t* record) const;
    void Fill(const uint8_t* record);

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    // Reads the controls afresh on each call, so checking and writing out work on the same current
    // values.
    ActAddress Address() const;
    void Validate();
};

// The edits are created before the country list, and the indicator comes after both. Validate
// relies on the last two to tell whether the page is complete, so a new control that the check
// needs must be created before the indicator.
void CActCrAddress::OnCreate(uintptr_t) {
    Label(m_frameId, ACT_ADDRESS_CHILD_EXPLAIN, TEXT_ADDRESS_EXPLAIN, u"AddressExplainText");
    FrameSetTextStyle(Child(ACT_ADDRESS_CHILD_EXPLAIN), HEADING_TEXT_STYLE);
    Border(m_frameId, ACT_ADDRESS_CHILD_BORDER);
    for (const AddressRow& row : s_addressRows) {
        Label(m_frameId, row.labelCode, row.labelText, row.labelName);
        Edit(m_frameId, row.editCode, row.maxChars, row.editName);
    }
    Label(m_frameId, 13, 51, u"CountryText");
    const FrameId countries =
        FrameCreate(m_frameId, COUNTRY_LIST_STYLES, ACT_ADDRESS_CHILD_COUNTRY, UiCtlDropListProc, 0, u"CountryDroplist");
    CtlDropListSetListHeight(countries, COUNTRY_LIST_HEIGHT);
    // Set before the first entry is added, so the whole list is put in order by it.
    CtlDropListSetSortFunc(countries, CountrySort);
    // Data 0 marks the entry for no country. The loop below stores the table index plus one, so no
    // real country can have 0, and it ends at the first index without a name.
    CtlDropListAddCodedItem(countries, TextEncodeId(TEXT_NO_COUNTRY), 0);
    // Rows of the table without a code are not countries one can live in.
    for (uint32_t i = 0; const char16_t* name = ConstCountryGetName(i); ++i)
        if (const char16_t* code = ConstCountryGetCode(i); code && *code)
            CtlDropListAddCodedItem(countries, name, i + 1);
    // The page starts without a country and so cannot be valid until the user picks one.
    CtlDropListSetSelection(countries, 0);
    Label(m_frameId, ACT_ADDRESS_CHILD_ERROR, TEXT_ADDRESS_ERROR, u"ErrorAddress", ERROR_TEXT_STYLES);
    Indicator(m_frameId, ACT_ADDRESS_CHILD_INDICATOR, u"ErrorAddressImg");
    FrameRegisterForm(m_frameId, u"ActCrAddress", 600, 340, uint32_t(std::size(s_addressForm)), s_addressForm);
    ActTitleBannerAdd(m_frameId, ADDRESS_BANNER_STYLE);
}

// The country list must exist already, as the assertion demands. Validate makes sure of it before
// calling.
ActAddress CActCrAddress::Address() const {
    ActAddress address;
    address.firstName = TextOf(Child(ACT_ADDRESS_CHILD_FIRST_EDIT));
    address.lastName = TextOf(Child(ACT_ADDRESS_CHILD_LAST_EDIT));
    address.line1 = TextOf(Child(ACT_ADDRESS_CHILD_LINE1_EDIT));
    address.line2 = TextOf(Child(ACT_ADDRESS_CHILD_LINE2_EDIT));
    address.city = TextOf(Child(ACT_ADDRESS_CHILD_CITY_EDIT));
    address.postalCode = TextOf(Child(ACT_ADDRESS_CHILD_POSTAL_EDIT));
    const FrameId countries = Child(ACT_ADDRESS_CHILD_COUNTRY);
    ASSERT_MSG(countries, "dropList");
    const uint32_t selected = CtlDropListGetSelection(countries);
    // Without a selection inside the list both country fields stay empty, and no entry is read.
    if (selected < CtlDropListGetCount(countries)) {
        char16_t name[COUNTRY_CHARS + 1] = {};
        CtlDropListGetItemText(countries, selected, COUNTRY_CHARS + 1, name);
        address.country = name;
        // The code comes from the entry's data, while the name is the text as shown. The record
        // keeps the name, which is why Fill has to search by it.
        address.countryCode = CountryCode(CtlDropListGetItemData(countries, selected));
    }
    return address;
}

// Runs after each change and tells the wizard the result each time, also when it is the same as
// before, so the wizard can simply set its button from the latest notification.
void CActCrAddress::Validate() {
    // The edits tell of changes while the page is still being made.
    if (!Child(ACT_ADDRESS_CHILD_COUNTRY) || !Child(ACT_ADDRESS_CHILD_INDICATOR))
        return;
    const bool valid = ActAddressIsValid(Address());
    SetIndicator(Child(ACT_ADDRESS_CHILD_INDICATOR), valid);
    FrameNotifyParent(m_frameId, valid ? ACT_CREATE_PAGE_NOTIFY_VALID : ACT_CREATE_PAGE_NOTIFY_INVALID, 0, nullptr);
}

// Writes the current input as it is, valid or not. Whether the address is complete is known to the
// caller from the page's last notification.
void CActCrAddress::Read(uint8_t* record) const { ActAddressWrite(Address(), record); }

// The reverse of Read: sets the edits, then the country, then checks the result. With an empty
// country list it returns after the edits, without the final check.
void CActCrAddress::Fill(const uint8_t* record) {
    // The offsets differ in order from the page: the postal code lies before the city in the
    // record. Each code is paired with its field here, so the order of the rows does not matter.
    const std::pair<int32_t, RecordField> fields[] = {
        {ACT_ADDRESS_CHILD_FIRST_EDIT, FIELD_FIRST}, {ACT_ADDRESS_CHILD_LAST_EDIT, FIELD_LAST},
        {ACT_ADDRESS_CHILD_LINE1_EDIT, FIELD_LINE1}, {ACT_ADDRESS_CHILD_LINE2_EDIT, FIELD_LINE2},
        {ACT_ADDRESS_CHILD_POSTAL_EDIT, FIELD_POSTAL}, {ACT_ADDRESS_CHILD_CITY_EDIT, FIELD_CITY},
    };
    for (const auto& [code, field] : fields)
        CtlEditSetText(Child(code), ReadField(record, field).c_str());
    // The stored country is a shown name: the entry of that name, else the
    // last entry.
    const FrameId countries = Child(ACT_ADDRESS_CHILD_COUNTRY);
    const uint32_t count = CtlDropListGetCount(countries);
    if (!count)
        return;
    // Built in the order of the list, so the index that ActCountryFind returns can be used
    // directly as the selection.
    std::vector<ActCountry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        // The same limit as in Address, so a long name is cut alike when it is stored and when it
        // is looked for.
        char16_t name[COUNTRY_CHARS + 1] = {};
        CtlDropListGetItemText(countries, i, COUNTRY_CHARS + 1, name);
        entries.push_back({name, CountryCode(CtlDropListGetItemData(countries, i))});
    }
    CtlDropListSetSelection(countries, uint32_t(ActCountryFind(entries, ReadField(record, FIELD_COUNTRY))));
    // Brings the indicator and the wizard in line with the new values, whether or not the controls
    // reported being set by code.
    Validate();
}

// A press on the error text takes the user to the first edit. For the other children only a real
// change of input leads to a check.
void CActCrAddress::OnChildNotify(const FrameNotifyMsg* notify) {
    if (notify->childCode == ACT_ADDRESS_CHILD_ERROR) {
        if (notify->notifyId == FRAME_NOTIFY_MOUSE_DOWN)
            FrameSetFocus(Child(ACT_ADDRESS_CHILD_FIRST_EDIT));
        return;
    }
    // The child is looked at before the id, because the list and the edits each have their own
    // notification for a change. A selection counts only from the country list, a text change only
    // from the others.
    if (notify->childCode == ACT_ADDRESS_CHILD_COUNTRY ? notify->notifyId == CTL_DROP_LIST_NOTIFY_SELECTION
                                                       : notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
        Validate();
}

// ---- The e-mail page ----------------------------------------------------------

constexpr uint32_t EMAIL_BANNER_STYLE = 4;
constexpr uint32_t TEXT_EMAIL_POLICY = 54;
constexpr uint32_t TEXT_EMAIL_EXPLAIN = 31429;
constexpr uint32_t EMAIL_CHARS = 64;

// Like the address rows, with a style added so that the two password edits can hide their text.
struct EmailRow {
    int32_t labelCode;
    const char16_t* labelName;
    uint32_t labelText;
    int32_t editCode;
    const char16_t* editName;
    uint32_t editStyles;
    uint32_t maxChars;
};
// The position in this table is also the number of the check: row i belongs to indicator i, error
// text i and passed[i], so the order must stay the same everywhere. The password rows take one off
// the record's size because Edit adds one again, which makes the control's limit equal to the
// record's field.
constexpr EmailRow s_emailRows[ACT_EMAIL_CHECKS] = {
    {2, u"EmailText", 55, ACT_EMAIL_CHILD_EMAIL_EDIT, u"EmailEdit", 0, EMAIL_CHARS},
    {4, u"EmailVerifyText", 56, ACT_EMAIL_CHILD_EMAIL_AGAIN_EDIT, u"EmailVerifyEdit", 0, EMAIL_CHARS},
    {6, u"PasswordText", 172, ACT_EMAIL_CHILD_PASSWORD_EDIT, u"PasswordEdit", CTL_EDIT_STYLE_PASSWORD,
     ACT_EMAIL_RECORD_PASSWORD_CHARS - 1},
    {8, u"PasswordVerifyText", 57, ACT_EMAIL_CHILD_PASSWORD_AGAIN_EDIT, u"PasswordVerifyEdit",
     CTL_EDIT_STYLE_PASSWORD, ACT_EMAIL_RECORD_PASSWORD_CHARS - 1},
};
constexpr const char16_t* s_emailErrorNames[ACT_EMAIL_CHECKS] = {u"ErrorEmail", u"ErrorEmailVerify",
                                                                 u"ErrorPassword", u"ErrorPasswordVerify"};
constexpr const char16_t* s_emailIndicatorNames[ACT_EMAIL_CHECKS] = {
    u"ErrorEmailImg", u"ErrorEmailVerifyImg", u"ErrorPasswordImg", u"ErrorPasswordVerifyImg"};
// Parallel to s_emailRows. The entry at index 2 is the one whose text takes a number, and OnCreate
// singles it out by that index.
constexpr uint32_t s_emailErrorTexts[ACT_EMAIL_CHECKS] = {52, 129, 297, 53};

// Each indicator stands 10 to the right of its edit, 180 + 300 + 10 = 490, and starts 4 higher, so
// that its height of 32 is centred on the edit's 24: 106 + 16 = 110 + 12. The error texts follow
// below in steps of 22.
const FrameFormControl s_emailForm[] = {
    {1, 16, 16, 568, 40, LEFT_TOP, 0, 0},
    {0, 16, 60, 568, 40, LEFT_TOP, 0, 0},
    {2, 16, 110, 160, 24, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_EMAIL_EDIT, 180, 110, 300, 24, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_INDICATOR, 490, 106, 32, 32, LEFT_TOP, 0, 0},
    {4, 16, 140, 160, 24, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_EMAIL_AGAIN_EDIT, 180, 140, 300, 24, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_INDICATOR + 1, 490, 136, 32, 32, LEFT_TOP, 0, 0},
    {6, 16, 170, 160, 24, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_PASSWORD_EDIT, 180, 170, 300, 24, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_INDICATOR + 2, 490, 166, 32, 32, LEFT_TOP, 0, 0},
    {8, 16, 200, 160, 24, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_PASSWORD_AGAIN_EDIT, 180, 200, 300, 24, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_INDICATOR + 3, 490, 196, 32, 32, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_ERROR, 16, 236, 568, 20, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_ERROR + 1, 16, 258, 568, 20, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_ERROR + 2, 16, 280, 568, 20, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_ERROR + 3, 16, 302, 568, 20, LEFT_TOP, 0, 0},
    {ACT_EMAIL_CHILD_BORDER, 0, 0, 600, 340, LEFT_TOP | FRAME_FORM_ANCHOR_BOTTOM | FRAME_FORM_ANCHOR_RIGHT, 0, 0},
};

// Takes the address and the password, each typed twice, and shows one indicator and one error text
// for each of the four checks. The input lives only in the edits, which is why clearing them is
// enough to make the page forget the passwords.
class CActCrEmail : public CUiFrame {
public:
    void OnCreate(uintptr_t) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void Read(ActEmailRecord* record) const;
    // Empties the repeated password as well, since it holds the same secret. The e-mail addresses
    // stay. The method can be const because it changes only the child controls.
    void ClearPasswords() const {
        CtlEditSetText(Child(ACT_EMAIL_CHILD_PASSWORD_EDIT), u"");
        CtlEditSetText(Child(ACT_EMAIL_CHILD_PASSWORD_AGAIN_EDIT), u"");
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void Validate();
};

void CActCrEmail::OnCreate(uintptr_t) {
    Label(m_frameId, 1, TEXT_EMAIL_POLICY, u"EmailPolicyText");
    FrameSetTextStyle(Child(1), HEADING_TEXT_STYLE);
    Label(m_frameId, 0, TEXT_EMAIL_EXPLAIN, u"EmailExplain");
    for (const EmailRow& row : s_emailRows) {
        Label(m_frameId, row.labelCode, row.labelText, row.labelName);
        Edit(m_frameId, row.editCode, row.maxChars, row.editName, row.editStyles);
    }
    Border(m_frameId, ACT_EMAIL_CHILD_BORDER);
    // Error texts and indicators get consecutive codes from their base, so check i is found by
    // adding i. The indicators are made after all the edits, and the last one marks the page as
    // complete for Validate.
    for (uint32_t i = 0; i < ACT_EMAIL_CHECKS; ++i) {
        const int32_t code = ACT_EMAIL_CHILD_ERROR + int32_t(i);
        // The password's rule names its length.
        const CtlTextCreateParam text{i == 2 ? TextEncode(s_emailErrorTexts[i], TEXT_PARAM_NUMBER_FIRST,
                                                          ACT_PASSWORD_MIN_CHARS, 0)
                                             : TextEncodeId(s_emailErrorTexts[i])};
        FrameCreate(m_frameId, ERROR_TEXT_STYLES, code, CtlTextProc, reinterpret_cast<uintptr_t>(&text),
                    s_emailErrorNames[i]);
        Indicator(m_frameId, ACT_EMAIL_CHILD_INDICATOR + int32_t(i), s_emailIndicatorNames[i]);
    }
    FrameRegisterForm(m_frameId, u"ActCrEmail", 600, 340, uint32_t(std::size(s_emailForm)), s_emailForm);
    ActTitleBannerAdd(m_frameId, EMAIL_BANNER_STYLE);
}

void CActCrEmail::Validate() {
    // The edits may report changes while OnCreate is still running. The last indicator is created
    // after everything the check needs, so its presence alone is enough to go on.
    if (!Child(ACT_EMAIL_CHILD_INDICATOR + int32_t(ACT_EMAIL_CHECKS) - 1))
        return;
    // Both passwords are kept in named strings, so that they can be overwritten once the check is
    // done. The addresses need no such care and are passed as temporaries.
    std::u16string password = TextOf(Child(ACT_EMAIL_CHILD_PASSWORD_EDIT));
    std::u16string again = TextOf(Child(ACT_EMAIL_CHILD_PASSWORD_AGAIN_EDIT));
    // The arguments are in the order of the rows, and so are the results in passed.
    const ActEmailChecks checks = ActEmailCheck(TextOf(Child(ACT_EMAIL_CHILD_EMAIL_EDIT)),
                                                TextOf(Child(ACT_EMAIL_CHILD_EMAIL_AGAIN_EDIT)), password, again);
    std::fill(password.begin(), password.end(), u'\0');
    std::fill(again.begin(), again.end(), u'\0');
    for (uint32_t i = 0; i < ACT_EMAIL_CHECKS; ++i)
        SetIndicator(Child(ACT_EMAIL_CHILD_INDICATOR + int32_t(i)), checks.passed[i]);
    // The indicators show each check by itself, but the wizard hears only one answer: valid when
    // all four pass.
    FrameNotifyParent(m_frameId, checks.All() ? ACT_CREATE_PAGE_NOTIFY_VALID : ACT_CREATE_PAGE_NOTIFY_INVALID, 0,
                      nullptr);
}

// Fills a record that the caller owns and has to wipe after use. The repeated entries are not
// copied, as they matter only for the checks.
void CActCrEmail::Read(ActEmailRecord* record) const {
    // Clears what an earlier use left behind, so that the bytes after a shorter text are zero too.
    ActEmailRecordWipe(record);
    CtlEditGetText(Child(ACT_EMAIL_CHILD_EMAIL_EDIT), record->email, ACT_EMAIL_RECORD_EMAIL_CHARS);
    CtlEditGetText(Child(ACT_EMAIL_CHILD_PASSWORD_EDIT), record->password, ACT_EMAIL_RECORD_PASSWORD_CHARS);
}

// The child code less the base gives the number of the check: base + 2 gives 2, which sends the
// focus to the password edit. Codes below the base turn negative and fall through to the edits.
void CActCrEmail::OnChildNotify(const FrameNotifyMsg* notify) {
    const int32_t error = notify->childCode - ACT_EMAIL_CHILD_ERROR;
    if (error >= 0 && error < int32_t(ACT_EMAIL_CHECKS)) {
        if (notify->notifyId == FRAME_NOTIFY_MOUSE_DOWN)
            FrameSetFocus(Child(s_emailRows[error].editCode));
        // Whatever an error text reports ends here, so it cannot set off a check.
        return;
    }
    for (const EmailRow& row : s_emailRows)
        if (notify->childCode == row.editCode && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Validate();
}

}  // namespace

// The writes go through a volatile pointer, so the compiler has to carry them out even if the
// record is not read again, as is usual just before it goes out of scope. All bytes are covered,
// padding included. The pointer must not be null.
void ActEmailRecordWipe(ActEmailRecord* record) {
    volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(record);
    for (size_t i = 0; i < sizeof *record; ++i)
        bytes[i] = 0;
}

// The panel has no page messages and no shared images, so everything goes straight to the
// instance.
int32_t ActCreateStartProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActCreateStart>::Proc(hdr, msg, out);
}

// Answers the class messages and the wizard's page messages here and leaves the rest to the
// instance.
int32_t ActCrAddressProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlDefDlgProc);
        return 0;
    // These concern the class and not a single page, so they are handled without looking for an
    // instance.
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return int32_t(ClassMessage(hdr));
    // Does nothing if there is no buffer or the frame has no instance yet. The buffer comes as a
    // plain pointer without a size, so the caller must provide room for a whole address record.
    case ACT_CREATE_PAGE_MSG_READ:
        if (msg && hdr->param && *hdr->param)
            UiCtlInstance<CActCrAddress>::Ptr(hdr)->Read(static_cast<uint8_t*>(msg));
        return 0;
    // The record is only read. Its last field, the country, ends at 324 + 2 * 28 = 380, so the
    // caller must provide at least that many bytes.
    case ACT_CREATE_PAGE_MSG_FILL:
        if (msg && hdr->param && *hdr->param)
            UiCtlInstance<CActCrAddress>::Ptr(hdr)->Fill(static_cast<const uint8_t*>(msg));
        return 0;
    default:
        return UiCtlInstance<CActCrAddress>::Proc(hdr, msg, out);
    }
}

// Built like the address page's procedure, but with a message to clear the passwords in place of
// one to fill the page: nothing puts a stored password back into the edits.
int32_t ActCrEmailProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlDefDlgProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return int32_t(ClassMessage(hdr));
    // The message must point to an ActEmailRecord, which is wiped and then filled. From then on
    // the password also exists in the caller's record, and clearing the edits does not touch that
    // copy.
    case ACT_CREATE_PAGE_MSG_READ:
        if (msg && hdr->param && *hdr->param)
            UiCtlInstance<CActCrEmail>::Ptr(hdr)->Read(static_cast<ActEmailRecord*>(msg));
        return 0;
    // Carries no data, so only the instance is checked. The page can be cleared more than once
    // without harm.
    case ACT_CREATE_EMAIL_MSG_CLEAR_PASSWORDS:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CActCrEmail>::Ptr(hdr)->ClearPasswords();
        return 0;
    default:
        return UiCtlInstance<CActCrEmail>::Proc(hdr, msg, out);
    }
}
