// The player's saved build templates: one text file per template (its code)
// under "Templates/Skills" or "Templates/Equipment" of the user data folder,
// sub-folders allowed. The store lists folders and templates, reads a
// template's data when first asked, and saves, renames and deletes them,
// telling the windows of each change. It lives in the account client's
// context.
//
// Names are sanitised before use; the file of a name always lies inside its
// type's folder, and a save never writes over a file it did not mean to.
//
// Game context only. Ids handed in must be valid (fatal otherwise).
#pragma once

#include "base/rtl/mem/array.h"
#include "game/account/templatecode.h"

#include <cstdint>

constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_SKILL = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_EQUIP = 1;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPES = 2;

constexpr uint32_t ACCOUNT_TEMPLATE_STORE_LOCAL = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_STORES = 1;

constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_DATA = 0;   // not a valid code of the type, or a build no code holds
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_NAME = 1;   // empty after sanitising
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_FILE = 2;   // cannot be read, written, created or deleted
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_NONE = 3;

constexpr uint32_t UI_MSG_TEMPLATE_ADDED = 0x10000002;     // template id
constexpr uint32_t UI_MSG_TEMPLATE_REMOVED = 0x10000003;   // template id
constexpr uint32_t UI_MSG_TEMPLATES_READY = 0x10000004;    // type
constexpr uint32_t UI_MSG_TEMPLATE_CHANGED = 0x10000005;   // template id

constexpr uint32_t ACCOUNT_TEMPLATE_NAME_CHARS = 260;

// Scans the type's folder once (no file is read); UI_MSG_TEMPLATES_READY.
void AccountCliTemplateLoad(uint32_t type);
bool AccountCliTemplateIsReady(uint32_t type);
// Drops the type's folders and templates (UI_MSG_TEMPLATE_REMOVED each).
void AccountCliTemplateUnload(uint32_t type);

// The next id after *id (0: from the start) whose name holds filterPath with
// no "\" after it; false and *id 0 at the end.
bool AccountCliTemplateEnum(uint32_t type, const char16_t* filterPath, uint32_t* id);
bool AccountCliTemplateDirEnum(uint32_t type, const char16_t* filterPath, uint32_t* id);
// After the name's last "\".
const char16_t* AccountCliTemplateGetName(uint32_t templateId);
const char16_t* AccountCliTemplateDirGetName(uint32_t dirId);
uint32_t AccountCliTemplateGetStore(uint32_t templateId);
uint32_t AccountCliTemplateGetType(uint32_t templateId);
// The type's folder (empty when the user data folder is unknown).
void AccountCliTemplateGetFolder(uint32_t type, char16_t* path, uint32_t chars);

// error may be null in these.
bool AccountCliTemplateGetSkills(uint32_t templateId, TemplateSkillData* data, uint32_t* error);
bool AccountCliTemplateGetEquip(uint32_t templateId, TemplateEquipData* data, uint32_t* error);
bool AccountCliTemplateSaveSkills(uint32_t store, const char16_t* name, const TemplateSkillData& data,
                                  uint32_t* error);
bool AccountCliTemplateSaveEquip(uint32_t store, const char16_t* name, const TemplateEquipData& data,
                                 uint32_t* error);
void AccountCliTemplateRename(uint32_t templateId, const char16_t* newName, uint32_t* error);
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t* error);

// TEMPLATE_READ_SKILL, _EQUIPMENT or _INVALID.
uint32_t AccountCliTemplateCodeGetType(const char16_t* code);
void AccountCliTemplateSkillsToCode(const TemplateSkillData& data, TArray<char16_t>* code);
// False (and the empty code) for an item the code cannot name.
bool AccountCliTemplateEquipToCode(const TemplateEquipData& data, TArray<char16_t>* code);
bool AccountCliTemplateSkillsFromCode(const char16_t* code, TemplateSkillData* data, uint32_t* error);
bool AccountCliTemplateEquipFromCode(const char16_t* code, TemplateEquipData* data, uint32_t* error);
void AccountCliTemplateSkillsClearUnusedSecondary(TemplateSkillData* data);
bool AccountCliTemplateSkillsUsesSecondary(const TemplateSkillData& data);

// The name as the store keys and files it: control characters and
// . * : / < > | " ? dropped, leading blanks and full stops and trailing
// blanks removed, and the "\" between sub-folders kept only between
// non-empty parts (no leading, repeated or trailing one), so that the name
// can only lead into the type's folder. False when nothing is left.
bool AccountTemplateSanitizeName(const char16_t* name, char16_t* out, uint32_t chars);
