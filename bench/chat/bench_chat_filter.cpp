// Filtering chat lines against the player's word lists: 10,000 lines of
// chat against 500 words split into a suppress and a censor list (half of
// them whole-word entries), against RE2 matching the same words case-
// insensitively over the same lines. Throughput counts the lines' units for
// both sides.
// - chat_filter: the peer is RE2's set of the words as one alternation,
//   answering which of them occur in a line, as the filter must know. Our
//   side still does more (each entry's first place, word boundaries, the
//   censored words overwritten).
// - chat_filter_any: the peer answers only whether any word occurs, and
//   stops at the first one: in this chat most lines hold a listed word
//   (the ordinary words share the listed ones' syllables) within their
//   first half, so the peer reads about half of the text ours reads.
#include "game/chat/chatfilter_internal.h"

#include <benchmark/benchmark.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

enum Side { OURS, PEER_SET, PEER_ANY };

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

void Filter(benchmark::State& state, Side side) {
    const Corpus& corpus = TheCorpus();
    uint64_t hits = 0;
    std::vector<std::string> lines;
    for (const std::u16string& line : corpus.lines)
        lines.emplace_back(line.begin(), line.end());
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
    } else if (side == PEER_SET) {
        RE2::Options options;
        options.set_max_mem(256 << 20);
        options.set_case_sensitive(false);
        RE2::Set set(options, RE2::UNANCHORED);
        for (const std::string& word : corpus.words)
            set.Add(word, nullptr);
        if (!set.Compile())
            state.SkipWithError("the peer's set does not compile");
        std::vector<int> found;
        const auto pass = [&] {
            for (const std::string& line : lines) {
                set.Match(line, &found);
                hits += found.size();
            }
        };
        // RE2 builds its automaton's states lazily, on the first matches:
        // one untimed pass over the lines builds them, so that the timing
        // is of matching, as ours is (its tables are built with the lists).
        pass();
        for (auto _ : state)
            pass();
    } else {
        RE2::Options options;
        options.set_max_mem(256 << 20);
        const RE2 re(corpus.pattern, options);
        if (!re.ok())
            state.SkipWithError("the peer's pattern does not compile");
        const auto pass = [&] {
            for (const std::string& line : lines)
                hits += RE2::PartialMatch(line, re);
        };
        pass();
        for (auto _ : state)
            pass();
    }
    benchmark::DoNotOptimize(hits);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.units));
}

void chat_filter(benchmark::State& state, Side side) { Filter(state, side); }
void chat_filter_any(benchmark::State& state, Side side) { Filter(state, side); }

}  // namespace

BENCHMARK_CAPTURE(chat_filter, ours, OURS);
BENCHMARK_CAPTURE(chat_filter, peer, PEER_SET);
BENCHMARK_CAPTURE(chat_filter_any, ours, OURS);
BENCHMARK_CAPTURE(chat_filter_any, peer, PEER_ANY);
