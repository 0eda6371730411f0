// The formatter, one conversion at a time with an argument of the right
// type built from the input: numbers must match the C library's snprintf
// in both format widths; strings must stay within their precision and the
// output within the room.
#include "base/rtl/str/str.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Aborting, unlike assert, still stops the fuzzer when NDEBUG is defined, so a failed comparison
// counts in each build.
void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Hands out the input front to back. Past the end it yields zeros, so OneConversion can read its
// fields without length checks; a truncated input simply ends in zero fields.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    uint8_t Byte() { return p < end ? *p++ : 0; }
    // The first byte read ends up most significant: bytes 01 02 followed by the end of the input
    // give 0x0102000000000000.
    uint64_t Word() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | Byte();
        return v;
    }
    bool Done() const { return p >= end; }
};

// Converts unit by unit without decoding, which is enough for formats and number output because
// both are ASCII.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Formats the same arguments narrow, wide and into a small room, each against one snprintf result.
// The formats are built at run time, so the compiler can't check them: the caller must pass
// exactly the types and the number of arguments that the conversion takes.
template <typename... A>
void Compare(const std::string& conversion, const std::string& cConversion, A... args) {
    // The longest output is a fixed-point double: 309 digits, a point, 119 decimals and a sign, so
    // 2048 never cuts the model.
    char model[2048];
    char ours[2048];
    int modelLen = std::snprintf(model, sizeof(model), cConversion.c_str(), args...);
    int n = StrPrintf(ours, sizeof(ours), conversion.c_str(), args...);
    Check(n == modelLen && !strcmp(ours, model));
    std::u16string wideConversion = Widen(conversion);
    char16_t wide[2048];
    n = StrPrintf(wide, 2048, wideConversion.c_str(), args...);
    Check(n == modelLen && Widen(model) == std::u16string(wide));
    // The same into a small room: a cut copy of the whole.
    unsigned room = 1 + unsigned(modelLen) % 7;
    // The room is 1 to 7. Results of up to 6 characters get exactly their length plus the
    // terminator; longer ones are cut.
    char small[8];
    n = StrPrintf(small, room, conversion.c_str(), args...);
    // A cut result must return the characters written, not the full length as snprintf does. For a
    // length of 10 the room is 1 + 10 % 7 = 4, so n must be 3 with the terminator at small[3].
    Check(n == std::min(modelLen, int(room) - 1) && !strncmp(small, model, n) && small[n] == 0);
}

// Takes the reader by reference, so the next conversion continues where this one stopped. The
// order of the reads is the input layout; changing it gives saved inputs another meaning.
void OneConversion(Reader& in) {
    static const char conversions[] = "diuoxXcfFeEgGaAsS%";
    // The - 1 keeps out the string's own terminator, which strchr below would find in every list
    // and so class as an integer conversion.
    char conv = conversions[in.Byte() % (sizeof(conversions) - 1)];
    uint8_t flags = in.Byte();
    uint8_t widthByte = in.Byte();
    uint8_t precisionByte = in.Byte();
    uint8_t lengthByte = in.Byte();
    uint64_t word = in.Word();

    std::string conversion = "%";
    if (flags & 1) conversion += '-';
    if (flags & 2) conversion += '+';
    if (flags & 4) conversion += ' ';
    if (flags & 8) conversion += '#';
    if (flags & 16) conversion += '0';
    int width = widthByte % 200;
    // A starred width needs the high bit set and a multiple of 3: 129 gives "*", while 130 gives a
    // literal 130.
    if (widthByte & 0x80 && widthByte % 3 == 0)
        conversion += "*";
    else if (width)
        conversion += std::to_string(width);
    bool starWidth = conversion.back() == '*';
    int precision = precisionByte % 120;
    bool starPrecision = false;
    // Bytes below 120 mean no precision, 120 to 239 a literal one (125 gives ".5"), and 240
    // upwards a starred one.
    if (precisionByte >= 240) {
        conversion += ".*";
        starPrecision = true;
    } else if (precisionByte >= 120) {
        conversion += "." + std::to_string(precision);
    } else {
        precision = -1;
    }
    // Flags that the C library leaves undefined for a conversion are left out
    // where the two could differ by design ('#' on d/i/u/c/s, '0' on c/s).
    bool isInt = strchr("diuoxX", conv) != nullptr;
    bool isFloat = strchr("fFeEgGaA", conv) != nullptr;
    if (!isInt && !isFloat && (flags & 24))
        return;
    if ((conv == 'd' || conv == 'i' || conv == 'u') && (flags & 8))
        return;
    if (conv == '%') {
        // Only the bare "%%" is defined in C, so any flag, width or precision ends the case here.
        if (conversion != "%")
            return;
        Compare("%%", "%%", 0);
        return;
    }
    std::string length, clength;
    if (isInt) {
        static const char* lengths[] = {"", "h", "hh", "l", "ll", "z", "j", "I64"};
        length = lengths[lengthByte % 8];
        // I64 is the Microsoft spelling of ll, so the C library is given ll for the same value.
        clength = length == "I64" ? "ll" : length;
    }
    std::string ours = conversion + length + conv;
    std::string model = conversion + clength + conv;
    // Runs from -128 to 127. A negative starred width means left-justified in its absolute value.
    int w = int(int8_t(widthByte)) % 150;
    // A starred precision comes from bytes 240 to 255, which are -16 to -1 as int8_t, so p is
    // negative there and counts as no precision.
    int p = starPrecision ? int(int8_t(precisionByte)) % 100 : 0;

    if (isInt) {
        // Treating l, z and j like ll matches the C library only where long and size_t have 64
        // bits.
        bool wide64 = length == "l" || length == "ll" || length == "z" || length == "j" || length == "I64";
        if (starWidth && starPrecision) {
            if (wide64) Compare(ours, model, w, p, (long long)word);
            else Compare(ours, model, w, p, int(word));
        } else if (starWidth) {
            if (wide64) Compare(ours, model, w, (long long)word);
            else Compare(ours, model, w, int(word));
        } else if (starPrecision) {
            if (wide64) Compare(ours, model, p, (long long)word);
            else Compare(ours, model, p, int(word));
        } else {
            if (wide64) Compare(ours, model, (long long)word);
            else Compare(ours, model, int(word));
        }
    } else if (isFloat) {
        double value;
        // Copying raw bits also reaches NaNs, infinities and subnormals.
        memcpy(&value, &word, sizeof(value));
        if (starWidth && starPrecision) Compare(ours, model, w, p, value);
        else if (starWidth) Compare(ours, model, w, value);
        else if (starPrecision) Compare(ours, model, p, value);
        else Compare(ours, model, value);
    } else if (conv == 'c') {
        int ch = 0x20 + int(word % 0x5F);  // printable ASCII: the same in both widths
        if (starPrecision)
            return;  // a precision means nothing to %c
        if (starWidth) Compare(ours, model, w, ch);
        else Compare(ours, model, ch);
    } else {
        // Strings: text from the input, read no further than the precision.
        size_t take = in.Byte() % 40;
        std::string narrow;
        std::u16string wide;
        for (size_t i = 0; i < take && !in.Done(); ++i) {
            uint8_t b = in.Byte();
            // Zero bytes become 'z', so the text can't end early and its length stays known.
            narrow += char(b ? b : 'z');
            // Bytes from 0x80 map to 0x3100 up to 0x611F, below the surrogates.
            wide += char16_t(b ? (b < 0x80 ? b : 0x80 + b * 97) : 'z');
        }
        int limit = precision < 0 ? 1 << 20 : precision;
        if (starPrecision)
            limit = p < 0 ? 1 << 20 : p;
        // Unterminated copies of exactly the precision, where there is one.
        std::vector<char> nbuf(narrow.begin(), narrow.end());
        std::vector<char16_t> wbuf(wide.begin(), wide.end());
        // With precision 3, "hello" becomes three units without a terminator, and a formatter
        // looking for one would run past the vector. With precision 9 the terminator is needed and
        // added.
        bool bounded = limit <= int(narrow.size());
        if (!bounded) {
            nbuf.push_back(0);
            wbuf.push_back(0);
        } else {
            // A precision of 0 still keeps one element, so data() has something to point to.
            nbuf.resize(limit ? limit : 1);
            wbuf.resize(limit ? limit : 1);
        }
        char out[512];
        char16_t wout[512];
        std::string narrowFormat = ours;  // narrow format: %s narrow, %S wide
        // In a wide format the roles swap: %s reads wbuf and %S reads nbuf.
        std::u16string wideConversion = Widen(ours);
        int n1, n2;
        if (starWidth && starPrecision) {
            n1 = conv == 's' ? StrPrintf(out, 512, narrowFormat.c_str(), w, p, nbuf.data()) : StrPrintf(out, 512, narrowFormat.c_str(), w, p, wbuf.data());
            n2 = conv == 's' ? StrPrintf(wout, 512, wideConversion.c_str(), w, p, wbuf.data()) : StrPrintf(wout, 512, wideConversion.c_str(), w, p, nbuf.data());
        } else if (starWidth) {
            n1 = conv == 's' ? StrPrintf(out, 512, narrowFormat.c_str(), w, nbuf.data()) : StrPrintf(out, 512, narrowFormat.c_str(), w, wbuf.data());
            n2 = conv == 's' ? StrPrintf(wout, 512, wideConversion.c_str(), w, wbuf.data()) : StrPrintf(wout, 512, wideConversion.c_str(), w, nbuf.data());
        } else if (starPrecision) {
            n1 = conv == 's' ? StrPrintf(out, 512, narrowFormat.c_str(), p, nbuf.data()) : StrPrintf(out, 512, narrowFormat.c_str(), p, wbuf.data());
            n2 = conv == 's' ? StrPrintf(wout, 512, wideConversion.c_str(), p, wbuf.data()) : StrPrintf(wout, 512, wideConversion.c_str(), p, nbuf.data());
        } else {
            n1 = conv == 's' ? StrPrintf(out, 512, narrowFormat.c_str(), nbuf.data()) : StrPrintf(out, 512, narrowFormat.c_str(), wbuf.data());
            n2 = conv == 's' ? StrPrintf(wout, 512, wideConversion.c_str(), wbuf.data()) : StrPrintf(wout, 512, wideConversion.c_str(), nbuf.data());
        }
        Check(n1 >= 0 && n1 < 512 && out[n1] == 0);
        Check(n2 >= 0 && n2 < 512 && wout[n2] == 0);
        // Only the narrow %s text is compared; the other outputs are checked for length and
        // terminator alone.
        if (conv == 's') {
            // The format's own width: a plain copy, padded; the model is snprintf.
            // The C library's checker reads the whole string whatever the
            // precision: the model gets a terminated copy.
            std::string copy(nbuf.begin(), nbuf.end());
            const char* text = copy.c_str();
            char expect[512];
            if (starWidth && starPrecision) std::snprintf(expect, 512, model.c_str(), w, p, text);
            else if (starWidth) std::snprintf(expect, 512, model.c_str(), w, text);
            else if (starPrecision) std::snprintf(expect, 512, model.c_str(), p, text);
            else std::snprintf(expect, 512, model.c_str(), text);
            Check(!strcmp(out, expect));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, data + size};
    // A conversion uses 13 bytes, and strings up to 40 more, so 16 rounds read at most 848 bytes.
    for (int i = 0; i < 16 && !in.Done(); ++i)
        OneConversion(in);
    return 0;
}
