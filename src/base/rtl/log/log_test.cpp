/*
 * Drives the log through its public calls and checks what comes out at the sinks, with LogCapture
 * or small recording functions, and in the buffer, with LogQueue readers. The tests share the one
 * log state that log.cpp keeps for the whole process, so a reader, sink or secret left registered
 * would change what a later test sees. The quiet-time test runs on a fake clock, and the secret
 * tests share a fixture that checks the sink side and the buffer side together.
 */
#include "base/rtl/log/log.h"

#include "base/rtl/log/log_testing.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drains the reader. Each text is copied into a string at once, because the next read may free the
// line it points to.
std::vector<std::u16string> ReadAll(LogQueue* reader) {
    std::vector<std::u16string> lines;
    // Starts at a value no read returns, so the check after the loop proves that the final null
    // read set the severity.
    int severity = -1;
    while (const char16_t* text = LogQueueRead(reader, &severity))
        lines.push_back(text);
    EXPECT_EQ(severity, LOG_SEVERITY_NONE);
    return lines;
}

// What the log still buffers: a reader of every buffered line.
std::vector<std::u16string> Buffered() {
    // This extra reader has its own marker, so it takes no lines away from the other readers. If
    // it is the only one, opening it registers the buffering sink and closing it removes that sink
    // again.
    LogQueue* all = LogQueueOpen(LOG_QUEUE_ALL);
    std::vector<std::u16string> lines = ReadAll(all);
    LogQueueClose(all);
    return lines;
}

using Lines = std::vector<std::u16string>;

TEST(Log, LinesReachEverySinkInBothWidths) {
    LogCapture capture;
    // In both widths %s takes text of the format's own width and %S takes the other one.
    LogMsg(LOG_SEVERITY_INFO, "narrow %s %S %d", "text", u"wide", 42);
    LogMsg(LOG_SEVERITY_CRITICAL, u"wide %s %S %u", u"text", "narrow", 7u);
    // The two bytes C3 A9 are one UTF-8 character, so the sink must get the single unit U+00E9.
    LogMsg(LOG_SEVERITY_WARNING, "UTF-8 \xC3\xA9");
    std::vector<LogCapture::Line> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].severity, 0);
    EXPECT_EQ(lines[0].text, u"narrow text wide 42");
    EXPECT_EQ(lines[1].severity, 3);
    EXPECT_EQ(lines[1].text, u"wide text narrow 7");
    EXPECT_EQ(lines[2].text, u"UTF-8 \u00E9");
}

TEST(Log, LongMessagesAreCutTo1023Characters) {
    LogCapture capture;
    std::string narrow(2000, 'n');
    std::u16string wide(2000, u'w');
    LogMsg(LOG_SEVERITY_INFO, "%s", narrow.c_str());
    LogMsg(LOG_SEVERITY_INFO, u"%s", wide.c_str());
    Lines texts = capture.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::u16string(1023, u'n'));
    EXPECT_EQ(texts[1], std::u16string(1023, u'w'));
}

void Sink1(int, const char16_t*);
void Sink2(int, const char16_t*);
void Sink3(int, const char16_t*);
void Sink4(int, const char16_t*);
// A sink is a plain function pointer and can carry no state, so the four functions record their
// calls here.
std::vector<int> s_sinkOrder;
void Sink1(int, const char16_t*) { s_sinkOrder.push_back(1); }
void Sink2(int, const char16_t*) { s_sinkOrder.push_back(2); }
void Sink3(int, const char16_t*) { s_sinkOrder.push_back(3); }
void Sink4(int, const char16_t*) { s_sinkOrder.push_back(4); }

TEST(Log, FourSinksInSlotOrder) {
    s_sinkOrder.clear();
    ASSERT_TRUE(LogAddSink(Sink3));
    ASSERT_TRUE(LogAddSink(Sink1));
    ASSERT_TRUE(LogAddSink(Sink4));
    ASSERT_TRUE(LogAddSink(Sink2));
    // Refused because the slots are full, not because Sink1 is already there: adding does not look
    // for duplicates.
    EXPECT_FALSE(LogAddSink(Sink1));   // a fifth has no slot
    LogMsg(LOG_SEVERITY_ERROR, "x");
    EXPECT_EQ(s_sinkOrder, (std::vector<int>{3, 1, 4, 2}));
    // A reader cannot buffer while every slot is taken elsewhere; freeing one
    // slot gives the buffering sink that slot.
    LogRemoveSink(Sink1);
    LogQueue* reader = LogQueueOpen(0);
    s_sinkOrder.clear();
    LogMsg(LOG_SEVERITY_ERROR, "y");
    EXPECT_EQ(s_sinkOrder, (std::vector<int>{3, 4, 2}));
    EXPECT_EQ(ReadAll(reader), Lines{u"y"});
    // Closing the only reader also unregisters the buffering sink, which leaves three recording
    // sinks to remove.
    LogQueueClose(reader);
    for (LogSink sink : {Sink2, Sink3, Sink4})
        LogRemoveSink(sink);
    s_sinkOrder.clear();
    LogMsg(LOG_SEVERITY_ERROR, "z");
    EXPECT_TRUE(s_sinkOrder.empty());
}

TEST(Log, MisuseAsserts) {
    // 4 is also LOG_SEVERITY_NONE, which marks a reader in the buffered list; a line stored with
    // it would be taken for a marker.
    EXPECT_ASSERT(LogMsg(4, "x"), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERT(LogMsg(-1, u"x"), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERT(LogMsgLimited(5, __FILE__, __LINE__, "x"),
                  "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    // The cast picks the narrow overload; a bare nullptr would be ambiguous.
    EXPECT_ASSERT(LogMsg(LOG_SEVERITY_INFO, static_cast<const char*>(nullptr)), "format");
    EXPECT_ASSERT(LogQueueClose(nullptr), "logQ");
}

TEST(Log, ReaderSeesLinesFromItsOpening) {
    // With no reader open the buffering sink is not registered, so this line is not kept.
    LogMsg(LOG_SEVERITY_INFO, "before any reader");
    LogQueue* reader = LogQueueOpen(0);
    int severity = -1;
    EXPECT_EQ(LogQueueRead(reader, &severity), nullptr);
    EXPECT_EQ(severity, LOG_SEVERITY_NONE);
    LogMsg(LOG_SEVERITY_ERROR, "first");
    const char16_t* text = LogQueueRead(reader, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"first");
    EXPECT_EQ(severity, 2);
    // Reaching the end does not finish a reader: its marker waits at the tail, and lines logged
    // later are linked after it.
    EXPECT_EQ(LogQueueRead(reader, &severity), nullptr);
    EXPECT_EQ(severity, LOG_SEVERITY_NONE);
    LogMsg(LOG_SEVERITY_WARNING, "second");
    LogMsg(LOG_SEVERITY_CRITICAL, "third");
    EXPECT_EQ(ReadAll(reader), (Lines{u"second", u"third"}));
    LogQueueClose(reader);
    // With no reader left, nothing stays buffered.
    EXPECT_TRUE(Buffered().empty());
}

TEST(Log, LinesAreFreedOnlyWhenEveryReaderPassedThem) {
    LogQueue* a = LogQueueOpen(0);
    LogQueue* b = LogQueueOpen(0);
    LogMsg(LOG_SEVERITY_INFO, "L1");
    LogMsg(LOG_SEVERITY_INFO, "L2");
    EXPECT_EQ(ReadAll(a), (Lines{u"L1", u"L2"}));
    EXPECT_EQ(Buffered(), (Lines{u"L1", u"L2"}));   // b still needs them
    int severity;
    // Puts b's marker just before L1 and flags L1 as returned. The next read skips L1, moves the
    // marker on and only then lets L1 be freed.
    const char16_t* held = LogQueueRead(b, &severity);
    ASSERT_NE(held, nullptr);
    // The line b holds stays alive (and buffered) until b reads again.
    EXPECT_EQ(Buffered(), (Lines{u"L1", u"L2"}));
    EXPECT_EQ(std::u16string(held), u"L1");
    EXPECT_EQ(ReadAll(b), Lines{u"L2"});
    EXPECT_TRUE(Buffered().empty());
    LogMsg(LOG_SEVERITY_INFO, "L3");
    // Closing a must not take L3 along, since b's marker still stands before it.
    LogQueueClose(a);
    EXPECT_EQ(Buffered(), Lines{u"L3"});
    LogQueueClose(b);
    EXPECT_TRUE(Buffered().empty());
}

TEST(Log, AllFlagReadsWhatIsBuffered) {
    // Keeps buffering on from here and, as it never reads, holds "one" and "two" in the list for
    // the report reader.
    LogQueue* startup = LogQueueOpen(0);
    LogMsg(LOG_SEVERITY_INFO, "one");
    LogMsg(LOG_SEVERITY_INFO, "two");
    LogQueue* late = LogQueueOpen(0);
    // Its marker goes to the head of the list, while that of the late reader went to the tail,
    // after "two".
    LogQueue* report = LogQueueOpen(LOG_QUEUE_ALL);
    LogMsg(LOG_SEVERITY_INFO, "three");
    EXPECT_EQ(ReadAll(late), Lines{u"three"});
    EXPECT_EQ(ReadAll(report), (Lines{u"one", u"two", u"three"}));
    LogQueueClose(report);
    LogQueueClose(late);
    LogQueueClose(startup);
}

TEST(Log, LimitedMessagesAreQuietForTenSeconds) {
    SysFakeClock fake(1000);
    LogCapture capture;
    auto logAt = [](int line, const char* text) { LogMsgLimited(LOG_SEVERITY_WARNING, "base/rtl/x.cpp", line, "%s", text); };
    logAt(10, "disk slow");
    logAt(10, "disk slow");        // a repeat
    logAt(10, "disk fast");        // other text
    logAt(11, "disk slow");        // other line
    LogMsgLimited(LOG_SEVERITY_WARNING, "base/rtl/y.cpp", 10, "disk slow");   // other file
    // The entries were made at 1000, so the age is now 9999, still under LOG_REPEAT_MS. One more
    // millisecond makes it 10000 and they are dropped. The quiet repeat in between did not renew
    // the time.
    fake.AdvanceMs(9999);
    logAt(10, "disk slow");        // still quiet
    fake.AdvanceMs(1);
    logAt(10, "disk slow");        // aged out
    logAt(10, "disk slow");
    EXPECT_EQ(capture.Texts(), (Lines{u"disk slow", u"disk fast", u"disk slow", u"disk slow", u"disk slow"}));
    EXPECT_EQ(capture.Lines()[0].severity, 1);

    // The same filter for wide messages, and the finished line is not
    // formatted again.
    capture.Clear();
    LogMsgLimited(LOG_SEVERITY_ERROR, "base/rtl/x.cpp", 12, u"%s", u"100% sure %d");
    LogMsgLimited(LOG_SEVERITY_ERROR, "base/rtl/x.cpp", 12, u"100%% sure %%d");
    EXPECT_EQ(capture.Texts(), Lines{u"100% sure %d"});
}

TEST(Log, HistoryIsBoundedAndKeepsTheNewestLines) {
    // An unread marker stops lines from being freed as passed by every reader, but it does not
    // exempt them from the history bound.
    LogQueue* startup = LogQueueOpen(0);   // opened at start-up, never read
    LogQueue* reader = LogQueueOpen(0);
    LogMsg(LOG_SEVERITY_INFO, "held by the reader");
    int severity;
    const char16_t* held = LogQueueRead(reader, &severity);
    ASSERT_NE(held, nullptr);
    std::string filler(200, 'f');
    // Gives 3744 lines. Each has 207 characters and a terminator, 416 bytes of text, so together
    // they come to about three times the bound.
    const int lines = int(3 * LOG_HISTORY_BYTES / (2 * 210));
    for (int i = 0; i < lines; ++i)
        LogMsg(LOG_SEVERITY_INFO, "%06d %s", i, filler.c_str());
    // The text the reader holds is still valid.
    EXPECT_EQ(std::u16string(held), u"held by the reader");

    Lines buffered = Buffered();
    size_t bytes = 0;
    for (const std::u16string& line : buffered)
        bytes += (line.size() + 1) * sizeof(char16_t);
    // The bound covers each line's bookkeeping too, which is small beside
    // lines of this length.
    EXPECT_LE(bytes, LOG_HISTORY_BYTES);
    // The lower limit shows that trimming stops once the history fits instead of emptying it; the
    // gap leaves room for bookkeeping.
    EXPECT_GE(bytes, LOG_HISTORY_BYTES * 3 / 4);
    ASSERT_FALSE(buffered.empty());
    EXPECT_EQ(buffered.front(), u"held by the reader");
    char newest[16];
    // The last number is 3743, so the newest line starts with "003743 ", seven characters.
    std::snprintf(newest, sizeof(newest), "%06d ", lines - 1);
    EXPECT_EQ(buffered.back().substr(0, 7), std::u16string(newest, newest + 7));
    // The reader goes on with the oldest line still kept.
    const char16_t* next = LogQueueRead(reader, &severity);
    ASSERT_NE(next, nullptr);
    // Entry 0 is the held line, which this read steps over.
    EXPECT_EQ(std::u16string(next), buffered[1]);
    LogQueueClose(reader);
    LogQueueClose(startup);
}

TEST(Log, ThreadsLogWhileAReaderReads) {
    LogQueue* reader = LogQueueOpen(0);
    constexpr int THREADS = 4;
    constexpr int EACH = 500;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &done] {
            for (int i = 0; i < EACH; ++i)
                LogMsg(i & 3, "thread %d line %d", t, i);
            // Sinks run on the logging thread, so this thread's lines are all buffered by the time
            // it counts itself done.
            ++done;
        });
    }
    int seen = 0;
    int severity;
    for (;;) {
        // Must be sampled before draining. Checked afterwards, it could turn true just after the
        // last empty read, and lines logged in between would go uncounted.
        bool finished = done.load() == THREADS;
        while (LogQueueRead(reader, &severity))
            ++seen;
        if (finished)
            break;
    }
    for (std::thread& thread : threads)
        thread.join();
    LogQueueClose(reader);
    EXPECT_EQ(seen, THREADS * EACH);   // far below the history bound
}

// Registered secrets never reach a sink, the buffer or the repeat filter,
// however they are formatted into a line.
class LogSecretTest : public ::testing::Test {
protected:
    void SetUp() override { m_reader = LogQueueOpen(0); }
    // Secrets are registered for the whole process, so any id kept in m_ids is removed here, or
    // later tests would find their lines masked.
    void TearDown() override {
        LogQueueClose(m_reader);
        for (uint32_t id : m_ids)
            LogRemoveSecret(id);
    }
    // Every line that reached the capture or the buffer.
    Lines Seen() {
        // Reading uses up the reader's lines, so a second call returns from the buffer only what
        // was logged since.
        Lines seen = m_capture.Texts();
        for (const std::u16string& line : ReadAll(m_reader))
            seen.push_back(line);
        return seen;
    }
    void ExpectNoneContains(const std::u16string& secret) {
        Lines seen = Seen();
        // Without a line to look at, the loop below would pass without checking anything.
        EXPECT_FALSE(seen.empty());
        for (const std::u16string& line : seen)
            EXPECT_EQ(line.find(secret), std::u16string::npos);
    }
    LogCapture m_capture;
    LogQueue* m_reader = nullptr;
    std::vector<uint32_t> m_ids;
};

TEST_F(LogSecretTest, MaskedInEveryFormAndWidth) {
    m_ids.push_back(LogAddSecret(u"hunter2"));
    LogMsg(LOG_SEVERITY_INFO, "password %s", "hunter2");
    LogMsg(LOG_SEVERITY_WARNING, "password %S twice: hunter2", u"hunter2");
    // Matching is by substring, with no regard to word boundaries.
    LogMsg(LOG_SEVERITY_ERROR, u"wide %s", u"xhunter2x");
    LogMsg(LOG_SEVERITY_CRITICAL, u"wide narrow %S", "hunter2");
    LogMsgLimited(LOG_SEVERITY_INFO, __FILE__, __LINE__, "limited %s", "hunter2");
    // Once masked, this text equals the one above. It still gets through the repeat filter because
    // its __LINE__ differs.
    LogMsgLimited(LOG_SEVERITY_INFO, __FILE__, __LINE__, u"limited %s", u"hunter2");
    ExpectNoneContains(u"hunter2");
    EXPECT_EQ(m_capture.Texts(),
              (Lines{u"password [secret]", u"password [secret] twice: [secret]", u"wide x[secret]x",
                     u"wide narrow [secret]", u"limited [secret]", u"limited [secret]"}));
}

TEST_F(LogSecretTest, NarrowSecretsAreTakenAsUtf8) {
    // Five bytes here become four UTF-16 units, the form in which narrow and wide lines alike are
    // searched.
    m_ids.push_back(LogAddSecret("p\xC3\xA4ss"));
    LogMsg(LOG_SEVERITY_INFO, "token=p\xC3\xA4ss;");
    LogMsg(LOG_SEVERITY_INFO, u"token=p\u00E4ss;");
    EXPECT_EQ(m_capture.Texts(), (Lines{u"token=[secret];", u"token=[secret];"}));
    ExpectNoneContains(u"p\u00E4ss");
}

TEST_F(LogSecretTest, ALongerSecretIsMaskedWhole) {
    // Registered out of order on purpose. If "abc" were replaced first, "abcdef" would turn into
    // "[secret]def" and end as two masks instead of one.
    m_ids.push_back(LogAddSecret(u"abc"));
    m_ids.push_back(LogAddSecret(u"abcdef"));
    m_ids.push_back(LogAddSecret(u"def"));
    LogMsg(LOG_SEVERITY_INFO, "key abcdef and abc and def");
    EXPECT_EQ(m_capture.Texts(), Lines{u"key [secret] and [secret] and [secret]"});
}

TEST_F(LogSecretTest, ALineCutInsideASecretHidesItsBeginning) {
    m_ids.push_back(LogAddSecret(u"SESSIONKEY42"));
    // Of the secret's 12 characters, 9, 5 and 1 fit before the cut at 1023. The mask that replaces
    // them is cut to the room left: whole after 1014, "[secr" after 1018 and "[" after 1022.
    for (unsigned before : {1014u, 1018u, 1022u}) {
        m_capture.Clear();
        std::string padding(before, '.');
        LogMsg(LOG_SEVERITY_INFO, "%sSESSIONKEY42", padding.c_str());
        LogMsg(LOG_SEVERITY_INFO, u"%SSESSIONKEY42", padding.c_str());
        for (const std::u16string& line : m_capture.Texts()) {
            EXPECT_LE(line.size(), 1023u);
            EXPECT_EQ(line.find(u"SESS"), std::u16string::npos) << before;
            // Looks from the end of the padding on, so even a single leftover "S" is found.
            EXPECT_EQ(line.find(u"S", before), std::u16string::npos) << before;
        }
    }
    ExpectNoneContains(u"SESSION");
}

TEST_F(LogSecretTest, RemovedSecretsAreNoLongerMasked) {
    uint32_t id = LogAddSecret(u"temporary");
    EXPECT_NE(id, 0u);
    // An empty text registers nothing and gives 0, which is never a real id, so removing 0 below
    // does nothing.
    EXPECT_EQ(LogAddSecret(u""), 0u);
    EXPECT_EQ(LogAddSecret(""), 0u);
    LogMsg(LOG_SEVERITY_INFO, "temporary");
    LogRemoveSecret(id);
    LogRemoveSecret(0);
    LogMsg(LOG_SEVERITY_INFO, "temporary");
    EXPECT_EQ(m_capture.Texts(), (Lines{u"[secret]", u"temporary"}));
}

}  // namespace
