/*
 * Pins the grammar pass by comparing display strings, with a few direct looks at its tag table.
 * Fix wraps a bare text as one literal segment and runs the pass on it; Check sends a table of
 * cases through Fix with the feminine setting off. The tables fix the rules language by language,
 * so a changed rule shows up as the exact text that differs. The last two tests guard the quick
 * copy instead: one requires the tags it shows by itself to have the same table entry everywhere,
 * the other compares its output with the span walk's on random texts.
 */
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/str.h"
#include "engine/text/textfixup.h"
#include "engine/text/text.h"
#include "engine/text/text_test_util.h"
#include "testing/zv_test.h"

#include <iterator>
#include <random>
#include <string>

namespace {

// The display string of one literal segment in a language.
std::u16string Fix(const std::u16string& text, uint32_t language, uint32_t feminine = 0) {
    // The pass takes coded text, so the bare text goes between CONCAT_LITERAL and
    // TERM_INTERMEDIATE, and c_str() supplies the 0 that ends the source. A 0 unit inside the text
    // would end it early.
    std::u16string source;
    source += CONCAT_LITERAL;
    source += text;
    source += TERM_INTERMEDIATE;
    TArray<char16_t> dest;
    TextFixupApply(source.c_str(), &dest, language, feminine);
    // Copies up to the first 0, so the comparison relies on the pass terminating dest and does not
    // look at the array's count.
    return std::u16string(dest.Ptr());
}

// One row of a rule table: text is the segment's content without its control units, which Fix
// adds.
struct Case {
    uint32_t language;
    std::u16string text;
    std::u16string shown;
};

// Runs the rows from begin up to, not including, end. There is no column for the feminine setting,
// so rows run with 0 and tests that need 1 call Fix themselves.
void Check(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        // Names the failing row, since a failure in this shared loop would otherwise point at the
        // same line for each row. Units are narrowed to char, so text beyond ASCII is garbled in
        // the label but not in the comparison.
        SCOPED_TRACE(std::string(c->text.begin(), c->text.end()));
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(Fix(c->text, c->language), c->shown);
    }
}

// Number tags, escapes and quoted tags. [sep] becomes the language's thousands mark, "," or "." in
// German, and an earlier [nosep] removes it. A quoted plural replaces the word before it only when
// a plural is in force: cat["cats"] gives "cats" after [pm] but stays "cat" without it.
TEST(Fixup, EveryLanguage) {
    const Case cases[] = {
        {LANG_ENGLISH, u"\\[x\\] [lbracket]y[rbracket][null][b]", u"[x] [y]"},
        {LANG_ENGLISH, u"1[sep]234[plur]", u"1,234"},
        {LANG_GERMAN, u"1[sep]234[plur]", u"1.234"},
        {LANG_KOREAN, u"1[sep]234[plur]", u"1,234"},
        {LANG_ENGLISH, u"[nosep]1[sep]234[plur]", u"1234"},
        {LANG_ENGLISH, u"<b>bold</b> [m]x", u"<b>bold</b> x"},
        {LANG_ENGLISH, u"swords:[p]", u"swords:"},
        {LANG_ENGLISH, u"Take [pm]cat[\"cats\"]", u"Take cats"},
        {LANG_ENGLISH, u"Take cat[\"cats\"]", u"Take cat"},
        {LANG_ENGLISH, u"Take 2[plur] cat[pl:\"cats\"]", u"Take 2 cats"},
        {LANG_ENGLISH, u"He[f:\"She\"] came", u"He came"},
        {LANG_ENGLISH, u"[spkf]He[f:\"She\"] came", u"She came"},
    };
    Check(std::begin(cases), std::end(cases));
    // The last table row reached "She" with the setting at 0 through [spkf]. These two cover the
    // other side: a setting of 1 picks the feminine form by itself, and [spkm] overrules it.
    EXPECT_EQ(Fix(u"He[f:\"She\"] came", LANG_ENGLISH, 1), u"She came");
    EXPECT_EQ(Fix(u"[spkm]He[f:\"She\"] came", LANG_ENGLISH, 1), u"He came");
}

// The article is settled by what follows it, so "8-ball" takes "an" and an article with nothing
// after it shows the open form "a(n)". [proper] and [u] remove the article together with its
// blank: "[the] [u]Ascalon" leaves no leading space.
TEST(Fixup, English) {
    const Case cases[] = {
        {LANG_ENGLISH, u"[an] apple", u"an apple"},
        {LANG_ENGLISH, u"[an] pear", u"a pear"},
        {LANG_ENGLISH, u"[an] 8-ball", u"an 8-ball"},
        {LANG_ENGLISH, u"take [an]", u"take a(n)"},
        {LANG_ENGLISH, u"[an] [proper]Rurik", u"Rurik"},
        {LANG_ENGLISH, u"[the] [u]Ascalon", u"Ascalon"},
        {LANG_ENGLISH, u"[the] gate", u"the gate"},
        {LANG_ENGLISH, u"3[plur] sword[s]", u"3 swords"},
        {LANG_ENGLISH, u"1[sing] sword[s]", u"1 sword"},
        {LANG_KOREAN, u"[an] apple", u"an apple"},   // falls back to English
    };
    Check(std::begin(cases), std::end(cases));
}

// The article takes gender and number from the marker after it, and without one shows both
// genders, as in "le(la)". Before a vowel it elides and the blank goes too: "[le] [m]arbre" gives
// "l'arbre". With [proper], [un] turns into the definite article. [al] is a replacement rather
// than an addition: in the plural "cheval" loses its "al" and becomes "chevaux".
TEST(Fixup, French) {
    const Case cases[] = {
        {LANG_FRENCH, u"[le] [f]porte", u"la porte"},
        {LANG_FRENCH, u"[le] [m]arbre", u"l'arbre"},
        {LANG_FRENCH, u"[le] [m]mur", u"le mur"},
        {LANG_FRENCH, u"[le] mur", u"le(la) mur"},
        {LANG_FRENCH, u"[le] [pm]murs", u"les murs"},
        {LANG_FRENCH, u"[un] [f]porte", u"une porte"},
        {LANG_FRENCH, u"[un] [m]mur", u"un mur"},
        {LANG_FRENCH, u"[un] mur", u"un(e) mur"},
        {LANG_FRENCH, u"[un] [pf]portes", u"des portes"},
        {LANG_FRENCH, u"[un] [proper][m]Rurik", u"le Rurik"},
        {LANG_FRENCH, u"[le] [u]Ascalon", u"Ascalon"},
        {LANG_FRENCH, u"2[plur] [pm]chou[x]", u"2 choux"},
        {LANG_FRENCH, u"2[plur] cheval[al]", u"2 chevaux"},
        {LANG_FRENCH, u"1[sing] cheval[al]", u"1 cheval"},
        {LANG_FRENCH, u"2[plur] porte[s]", u"2 portes"},
    };
    Check(std::begin(cases), std::end(cases));
}

// The tag names the case and the marker gives gender and number, so one tag has several results:
// [dem] before [f] is "der", and [des] before [pn] is "der" as well. [ein] has no plural, so
// "[ein] [pm]Hunde" drops the article and its blank.
TEST(Fixup, German) {
    const Case cases[] = {
        {LANG_GERMAN, u"[der] [n]Schwert", u"das Schwert"},
        {LANG_GERMAN, u"[der] [m]Hund", u"der Hund"},
        {LANG_GERMAN, u"[der] [pm]Hunde", u"die Hunde"},
        {LANG_GERMAN, u"[den] [m]Hund", u"den Hund"},
        {LANG_GERMAN, u"[dem] [f]Frau", u"der Frau"},
        {LANG_GERMAN, u"[des] [n]Schwert", u"des Schwert"},
        {LANG_GERMAN, u"[des] [pn]Schwerter", u"der Schwerter"},
        {LANG_GERMAN, u"[ein] [f]Frau", u"eine Frau"},
        {LANG_GERMAN, u"[einen] [n]Schwert", u"ein Schwert"},
        {LANG_GERMAN, u"[einem] [f]Frau", u"einer Frau"},
        {LANG_GERMAN, u"[eines] [m]Hund", u"eines Hund"},
        {LANG_GERMAN, u"[ein] [pm]Hunde", u"Hunde"},
        {LANG_GERMAN, u"[ein] [proper][m]Rurik", u"der Rurik"},
        {LANG_GERMAN, u"[der] [u]Ascalon", u"Ascalon"},
        {LANG_GERMAN, u"3[plur] Hund[e]", u"3 Hunde"},
        {LANG_GERMAN, u"3[plur] Frau[en]", u"3 Frauen"},
        {LANG_GERMAN, u"3[plur] Kind[er]", u"3 Kinder"},
        {LANG_GERMAN, u"3[plur] Tasche[n]", u"3 Taschen"},
        {LANG_GERMAN, u"1[sing] Tasche[n]", u"1 Tasche"},
    };
    Check(std::begin(cases), std::end(cases));
}

// Here the sound after the article matters as well as gender: "studente" takes "lo" but "sole"
// takes "il", and "iato" takes "lo" instead of eliding. [m][p] in a row act like [pm]. The endings
// [e] and [i] replace the word's last vowel, so "casa" becomes "case", and a singular count leaves
// the word as it was.
TEST(Fixup, Italian) {
    const Case cases[] = {
        {LANG_ITALIAN, u"[il] [m]zaino", u"lo zaino"},
        {LANG_ITALIAN, u"[il] [m]cane", u"il cane"},
        {LANG_ITALIAN, u"[il] [f]casa", u"la casa"},
        {LANG_ITALIAN, u"[il] [m]albero", u"l'albero"},
        {LANG_ITALIAN, u"[il] [pm]cani", u"i cani"},
        {LANG_ITALIAN, u"[il] [pm]alberi", u"gli alberi"},
        {LANG_ITALIAN, u"[il] [pf]case", u"le case"},
        {LANG_ITALIAN, u"[il] [m]iato", u"lo iato"},
        {LANG_ITALIAN, u"[il] [m]studente", u"lo studente"},
        {LANG_ITALIAN, u"[il] [m]sole", u"il sole"},
        {LANG_ITALIAN, u"prendi [il]", u"prendi "},
        {LANG_ITALIAN, u"[un] [f]ascia", u"un'ascia"},
        {LANG_ITALIAN, u"[un] [f]casa", u"una casa"},
        {LANG_ITALIAN, u"[un] [m]cane", u"un cane"},
        {LANG_ITALIAN, u"[un] [m]gnomo", u"uno gnomo"},
        {LANG_ITALIAN, u"[un] [pm]cani", u"dei cani"},
        {LANG_ITALIAN, u"[un] [pm]alberi", u"degli alberi"},
        {LANG_ITALIAN, u"[un] [pf]case", u"delle case"},
        {LANG_ITALIAN, u"[un] [m][p]cani", u"dei cani"},
        {LANG_ITALIAN, u"[un] [proper][m]Rurik", u"il Rurik"},
        {LANG_ITALIAN, u"[pf]casa[e]", u"case"},
        {LANG_ITALIAN, u"3[plur] cane[i]", u"3 cani"},
        {LANG_ITALIAN, u"1[sing] [f]casa[e]", u"1 casa"},
    };
    Check(std::begin(cases), std::end(cases));
}

// [n] with [un] gives the masculine "un", and separate [m][p] markers combine into "unos". As in
// French, [proper] turns [un] into the definite article: "la Ana".
TEST(Fixup, Spanish) {
    const Case cases[] = {
        {LANG_SPANISH, u"[el] [f]casa", u"la casa"},
        {LANG_SPANISH, u"[el] [pf]casas", u"las casas"},
        {LANG_SPANISH, u"[el] [pm]perros", u"los perros"},
        {LANG_SPANISH, u"[el] [m]perro", u"el perro"},
        {LANG_SPANISH, u"[un] [f]casa", u"una casa"},
        {LANG_SPANISH, u"[un] [pf]casas", u"unas casas"},
        {LANG_SPANISH, u"[un] [m][p]perros", u"unos perros"},
        {LANG_SPANISH, u"[un] [n]perro", u"un perro"},
        {LANG_SPANISH, u"[un] [proper][f]Ana", u"la Ana"},
        {LANG_SPANISH, u"3[plur] perro[s]", u"3 perros"},
        {LANG_SPANISH, u"3[plur] flor[es]", u"3 flores"},
    };
    Check(std::begin(cases), std::end(cases));
}

// A particle looks backwards, at the sound that ends the word before it. Digits count by their
// Korean reading: 2 is read with a final vowel, 3 with a final consonant. After "!" or at the
// start of the text there is no word to judge by, so the open form is shown.
TEST(Fixup, KoreanParticles) {
    // 검 ends in a final consonant, 나 does not.
    const std::u16string consonant = u"\uAC80";
    // Hangul syllables run from U+AC00 in groups of 28, the first of each group having no final
    // consonant. U+AC80 is 128 places in, and 128 % 28 = 16, so it has one; U+B098 is 1176 places
    // in, and 1176 % 28 = 0, so it has none.
    const std::u16string vowel = u"\uB098";
    // The open form is spelled out per row because it is not built alike: four particles put the
    // vowel form in brackets after the consonant form, while the last brackets only its optional
    // first syllable.
    struct Particle {
        std::u16string tag;
        std::u16string afterConsonant, afterVowel, open;
    };
    const Particle particles[] = {
        {u"[\uC774\uAC00]", u"\uC774", u"\uAC00", u"\uC774(\uAC00)"},
        {u"[\uC740\uB294]", u"\uC740", u"\uB294", u"\uC740(\uB294)"},
        {u"[\uC744\uB97C]", u"\uC744", u"\uB97C", u"\uC744(\uB97C)"},
        {u"[\uACFC\uC640]", u"\uACFC", u"\uC640", u"\uACFC(\uC640)"},
        {u"[\uC73C\uB85C\uB85C]", u"\uC73C\uB85C", u"\uB85C", u"(\uC73C)\uB85C"},
    };
    for (const Particle& p : particles) {
        EXPECT_EQ(Fix(consonant + p.tag, LANG_KOREAN), consonant + p.afterConsonant);
        EXPECT_EQ(Fix(vowel + p.tag, LANG_KOREAN), vowel + p.afterVowel);
        EXPECT_EQ(Fix(u"x!" + p.tag, LANG_KOREAN), u"x!" + p.open);
        EXPECT_EQ(Fix(p.tag, LANG_KOREAN), p.open);
        EXPECT_EQ(Fix(u"2" + p.tag, LANG_KOREAN), u"2" + p.afterVowel);
        EXPECT_EQ(Fix(u"3" + p.tag, LANG_KOREAN), u"3" + p.afterConsonant);
    }
}

// An unknown tag must stay visible in the text, brackets included, and leave a log entry with the
// tag and the text. The capture is set up before the first Fix so that it sees the entry.
TEST(Fixup, UnknownTagsStayAndAreLogged) {
    LogCapture log;
    EXPECT_EQ(Fix(u"a [bogus] b", LANG_ENGLISH), u"a [bogus] b");
    EXPECT_TRUE(log.Saw(u"Invalid text fixup [bogus] hash"));
    EXPECT_TRUE(log.Saw(u"in text string"));
    // A German plural ending in English text is unknown too.
    EXPECT_EQ(Fix(u"Hund[en]", LANG_ENGLISH), u"Hund[en]");
}

// The [p] row also shows how far a marker reaches: it stands before "swordsmen", yet still makes
// "knight[s]" plural several words later, despite the "one" between them.
TEST(Fixup, LongTexts) {
    // Runs of words and other units across many units, with tags, escapes
    // and markup at every place in them.
    const Case cases[] = {
        {LANG_ENGLISH, u"The quick brown fox jumps over the lazy dog, twice!",
         u"The quick brown fox jumps over the lazy dog, twice!"},
        {LANG_ENGLISH, u"\u00C0\u00E9t\u00E9 \u00A0\u00BF caf\u00E9 na\u00EFve \u00D7\u00F7 \u0100\u4E2D\u6587 end",
         u"\u00C0\u00E9t\u00E9 \u00A0\u00BF caf\u00E9 na\u00EFve \u00D7\u00F7 \u0100\u4E2D\u6587 end"},
        {LANG_ENGLISH, u"Take 12[sep]345[plur] apples and [an] orange, then 1[sep]000[plur] pears",
         u"Take 12,345 apples and an orange, then 1,000 pears"},
        {LANG_ENGLISH, u"Seven [p]swordsmen and one brave knight[s] came", u"Seven swordsmen and one brave knights came"},
        {LANG_ENGLISH, u"0123456789\\[abcdefgh\\] and \\\\ too", u"0123456789[abcdefgh] and \\ too"},
        {LANG_ENGLISH, u"abcdefghijklmno<font=big>pqrstuvw</font>xyz [the] end", u"abcdefghijklmno<font=big>pqrstuvw</font>xyz the end"},
    };
    Check(std::begin(cases), std::end(cases));
}

// The order of the calls is the test. Run singly, these texts would not show a lookup result
// carried over from the text before.
TEST(Fixup, ATagIsLookedUpAgainForEachLanguageAndPlace) {
    // One tag text, read in turn as a marker, a German ending and an
    // unknown English tag: what one text found must not stand for another.
    LogCapture log;
    // Both readings of [n] in one text: after a blank it is the marker that makes [der] "das",
    // directly after "Katze" it is the plural ending.
    EXPECT_EQ(Fix(u"[der] [n]Schwert, 2[plur] Katze[n]", LANG_GERMAN), u"das Schwert, 2 Katzen");
    EXPECT_EQ(Fix(u"2[plur] Katze[n]", LANG_GERMAN), u"2 Katzen");
    EXPECT_EQ(Fix(u"2[plur] cat[n]", LANG_ENGLISH), u"2 cat[n]");
    EXPECT_TRUE(log.Saw(u"Invalid text fixup [n] hash"));
    // English has no [n] ending but does know the marker, so the tag kept as text one call earlier
    // must vanish here.
    EXPECT_EQ(Fix(u"[n]cat", LANG_ENGLISH), u"cat");
    EXPECT_EQ(Fix(u"[der] [n]Schwert", LANG_GERMAN), u"das Schwert");
}

// Asks the table directly, because a display string cannot tell which entry produced it.
TEST(Fixup, TableLookups) {
    // [n] is the neuter marker at a word start, the German plural after a word.
    const TextFixupEntry* marker = FixupFind(StrHashI(u"n"), LANG_GERMAN, FIXUP_POS_START);
    const TextFixupEntry* plural = FixupFind(StrHashI(u"n"), LANG_GERMAN, FIXUP_POS_SUFFIX);
    // ASSERT stops the test here when an entry is missing, before the lines below read through the
    // pointers.
    ASSERT_TRUE(marker && plural);
    EXPECT_EQ(marker->type, FIXUP_TYPE_MARKER);
    EXPECT_EQ(plural->type, FIXUP_TYPE_PLURAL);
    EXPECT_EQ(FixupFind(StrHashI(u"an"), LANG_FRENCH, FIXUP_POS_ANY), nullptr);
    // [un] is a tag in French and Italian too, so the lookup must return the entry of the language
    // asked for, not just one with the same hash.
    EXPECT_EQ(FixupFind(StrHashI(u"un"), LANG_SPANISH, FIXUP_POS_START)->language, LANG_SPANISH);
}

}  // namespace

namespace {

// The tags the quick copy shows by itself are the table's own entries for
// them in every language and at every place, so the span walk would find the
// same.
TEST(Fixup, QuickTagsMatchTheTableEverywhere) {
    for (const char16_t* tag : {u"sep", u"plur", u"sing", u"null", u"b", u"lbracket", u"rbracket"}) {
        // Goes through all LANGUAGES, not only those with grammar rules, since an entry of a
        // language's own for one of these tags would make the walk differ from the quick copy
        // there.
        for (uint32_t language = 0; language < LANGUAGES; ++language) {
            for (uint32_t position : {FIXUP_POS_SUFFIX, FIXUP_POS_START}) {
                const TextFixupEntry* entry = FixupFind(StrHashI(tag), language, position);
                ASSERT_TRUE(entry) << language;
                EXPECT_EQ(std::u16string(entry->tag), tag);
                EXPECT_EQ(entry->language, FIXUP_LANGUAGE_ANY);
            }
        }
    }
}

// Random texts of words, blanks, punctuation, filled numbers, every tag of
// the table (and broken, unknown and upper-case ones), escapes, markup and
// segment boundaries: the grammar pass gives what the span walk alone gives,
// in every language of the rules and either speaker setting.
TEST(Fixup, QuickCopyMatchesTheSpanWalk) {
    // Order matters: plain texts draw only from the first 17 pieces, "sword" to the lone "[plur]".
    // A piece inserted among them pushes another out of that range, so new tags belong further
    // down.
    static const char16_t* const pieces[] = {
        u"sword", u"Apple", u"\u00E9t\u00E9", u"\uD55C\uAE00", u"x", u"8-ball", u" ", u"  ", u", ", u"!", u"-",
        u"1[sep]234[plur]", u"1[sing]", u"12[plur]", u"1[sep]000[sep]000[plur]", u"[sep]", u"[plur]", u"[sing]",
        u"[null]", u"[b]", u"[lbracket]", u"[rbracket]", u"[nosep]", u"[s]", u"[an]", u"[the]", u"[le]", u"[un]",
        u"[der]", u"[ein]", u"[il]", u"[el]", u"[m]", u"[f]", u"[n]", u"[p]", u"[pm]", u"[pf]", u"[pn]",
        u"[proper]", u"[u]", u"[e]", u"[en]", u"[al]", u"[x]", u"[hi]", u"[_]", u"[es]", u"[\uC774\uAC00]",
        u"[\"cats\"]", u"[pl:\"cats\"]", u"[f:\"She\"]", u"[spkm]", u"[spkf]", u"[SEP]", u"[Plur]", u"[bogus]",
        u"[", u"]", u"[sep", u"[[sep]", u"[se\\p]", u"\\[sep]", u"\\", u"\\\\", u"\\[", u"\\]", u"<b>", u"</b>",
        u"<", u">", u"<font=[sep]>", u"[lbracket]x[rbracket]", u"%", u"\u00A0", u"\u4E2D",
    };
    // A fixed seed makes the run repeatable: mt19937 gives the same sequence everywhere, so the
    // text number in a failure leads back to the same text.
    std::mt19937 rng(20261215);
    // Both arrays are reused for the whole run, which also checks that leftovers of a longer text
    // do not leak into a shorter one.
    TArray<char16_t> quick;
    TArray<char16_t> walk;
    LogCapture log;
    for (uint32_t n = 0; n < 40000; ++n) {
        std::u16string source;
        // Mostly texts of plain words and numbers (the quick copy's own), the
        // rest with any tag.
        bool plain = rng() % 4 != 0;
        uint32_t count = 1 + rng() % 12;
        source += CONCAT_LITERAL;
        for (uint32_t i = 0; i < count; ++i) {
            const char16_t* piece = pieces[rng() % (plain ? 17 : std::size(pieces))];
            source += piece;
            // After about one piece in ten comes either a segment boundary or a lone "\". The "\"
            // takes the first unit of the next piece literally, so a following [sep] is shown as
            // text. Plain texts get these too.
            if (rng() % 10 == 0)
                source += rng() % 2 ? std::u16string{TERM_INTERMEDIATE, CONCAT_LITERAL} : std::u16string(u"\\");
        }
        source += TERM_INTERMEDIATE;
        for (uint32_t language = LANG_ENGLISH; language <= LANG_SPANISH; ++language) {
            // Drawn once per language and passed to both calls; separate draws would report
            // differences that are only the setting's.
            uint32_t feminine = rng() % 2;
            TextFixupApply(source.c_str(), uint32_t(source.size()), &quick, language, feminine);
            TextFixupApplyWalk(source.c_str(), uint32_t(source.size()), &walk, language, feminine);
            ASSERT_EQ(UnitsOf(quick), UnitsOf(walk)) << "text " << n << " language " << language;
        }
        log.Clear();   // unknown tags are logged; only the display strings matter here
    }
}

}  // namespace
