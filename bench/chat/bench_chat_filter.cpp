// Filtering chat lines against the player's word lists: 10,000 lines of
// chat against 500 words split into a suppress and a censor list (half of
// them whole-word entries), against RE2 matching one case-insensitive
// alternation of the same words over the same lines. Our side does more
// than the peer (it finds each entry's first occurrence, checks word
// boundaries and overwrites censored words); the peer only answers whether
// any word occurs. Throughput counts the lines' units for both sides.
#include "game/chat/chatfilter_internal.h"

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t WORDS = 500;
constexpr uint32_t LINES = 10000;

// A small fixed generator, so that both sides see the same text every run.
struct Random {
    uint32_t state = 0x2545F491;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

std::string Word(Random* random, uint32_t minLength, uint32_t spread) {
    static const char* const syllables[] = {"ka", "ro", "mi", "tel", "an", "dor", "es", "vu", "li", "shan", "gar",
                                           "po", "nei", "ul", "thi", "bra", "o", "ze", "kin", "wen"};
    std::string word;
    const uint32_t length = minLength + random->Next() % spread;
    while (word.size() < length)
        word += syllables[random->Next() % 20];
    return word;
}

struct Corpus {
    std::vector<std::string> words;        // the lists' words
    std::vector<std::u16string> lines;     // the chat lines
    ChatFilterLists lists;
    std::string pattern;                   // the peer's alternation
    uint64_t units = 0;
};

void Make(Corpus* out);

const Corpus& TheCorpus() {
    static const Corpus* corpus = [] {
        auto* c = new Corpus;
        Make(c);
        return c;
    }();
    return *corpus;
}

void Make(Corpus* out) {
    {
        Corpus& c = *out;
        Random random;
        for (uint32_t k = 0; k < WORDS; ++k)
            c.words.push_back(Word(&random, 5, 6));
        // The chat: ordinary words, and now and then a listed one.
        for (uint32_t k = 0; k < LINES; ++k) {
            std::string line;
            const uint32_t count = 4 + random.Next() % 10;
            for (uint32_t w = 0; w < count; ++w) {
                line += w ? " " : "";
                line += random.Next() % 40 ? Word(&random, 2, 7) : c.words[random.Next() % WORDS];
            }
            line += random.Next() % 2 ? "!" : ".";
            c.lines.emplace_back(line.begin(), line.end());
            c.units += line.size();
        }
        for (uint32_t k = 0; k < WORDS; ++k) {
            TArray<char16_t>& list = k % 5 ? c.lists.censor : c.lists.suppress;
            list.Add(k % 2 ? u'w' : u'a');
            for (char ch : c.words[k])
                list.Add(char16_t(ch));
            list.Add(0);
            c.pattern += (k ? "|" : "") + c.words[k];
        }
        c.lists.suppress.Add(0);
        c.lists.censor.Add(0);
        ChatFilterIndexLists(&c.lists);
        c.pattern = "(?i)(?:" + c.pattern + ")";
    }
}

void chat_filter(benchmark::State& state, Side side) {
    const Corpus& corpus = TheCorpus();
    uint64_t hits = 0;
    if (side == OURS) {
        std::u16string text;
        const auto pass = [&] {
            for (const std::u16string& line : corpus.lines) {
                text = line;
                ChatFilterRunLists(text.data(), corpus.lists);
                hits += text[0] != line[0];
            }
        };
        pass();   // warm, as the peer is
        for (auto _ : state)
            pass();
    } else {
        RE2::Options options;
        options.set_max_mem(256 << 20);
        const RE2 re(corpus.pattern, options);
        if (!re.ok())
            state.SkipWithError("the peer's pattern does not compile");
        std::vector<std::string> lines;
        for (const std::u16string& line : corpus.lines)
            lines.emplace_back(line.begin(), line.end());
        const auto pass = [&] {
            for (const std::string& line : lines)
                hits += RE2::PartialMatch(line, re);
        };
        // RE2 builds its automaton's states lazily, on the first matches:
        // one untimed pass over the lines builds them, so that the timing
        // is of matching, as ours is (its tables are built with the lists).
        pass();
        for (auto _ : state)
            pass();
    }
    benchmark::DoNotOptimize(hits);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.units));
}

}  // namespace

BENCHMARK_CAPTURE(chat_filter, ours, OURS);
BENCHMARK_CAPTURE(chat_filter, peer, PEER);
