// What the markup's own files share.
#pragma once

#include <cstdint>

namespace CtlTextMl {

bool IsBlank(char16_t c);
// Logs one markup problem. context (may be null) is quoted up to its first
// ">" as the format's "%s".
void MarkupReport(const char16_t* format, const char16_t* context);
// For formats whose count "%u" (1 to 3) come before the "%s".
void MarkupReportNumbers(const char16_t* format, uint32_t count, uint32_t a, uint32_t b, uint32_t c,
                         const char16_t* context);

}  // namespace CtlTextMl
