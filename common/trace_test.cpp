/*
 * Tests the tracing calls end to end. Each test writes settings into a sandboxed registry profile,
 * opens a trace with TraceOpen and writes through TracePrintf, TraceEnter, TraceReturn or
 * TraceWrite. It then closes the trace and checks what reached the file, stderr or the debug sink.
 * The fixture's Set and OpenToFile are how settings get written, and the destructor clears every
 * section the tests use so one case cannot leak into the next. A trace opens only when its level
 * key is present and nonzero, and level_ starts at 77 so a test can tell whether TraceOpen wrote
 * it.
 */
#include "common/trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/settings/profile.h"
#include "testing/base/registry_sandbox.h"
#include "testing/base/temp_dir.h"
#include "testing/base/test_env.h"

namespace {

class Trace : public testing::Test {
 protected:
  // The sandbox is switched on in the constructor, before any Set call can write to the profile.
  Trace() { testing_registry::UseSandbox(); }
  ~Trace() override {
    // A null key and value is written for every section any test touches, including the common
    // Velto Trace section, so each test starts from an empty profile.
    for (const char* section : {"App", "Other", "Velto Trace"})
      ProfileWriteString(path_.c_str(), section, nullptr, nullptr);
  }

  void Set(const char* section, const char* key, const char* value) {
    // A gtest ASSERT inside a void helper returns only from the helper, so a failed write ends
    // this call but not the calling test; the key is streamed to show which write failed.
    ASSERT_EQ(ProfileWriteString(path_.c_str(), section, key, value), 1) << key;
  }
  // A live trace of section "App" writing to the file `name`.
  TraceHandle* OpenToFile(const std::string& name, const char* section = "App") {
    Set(section, "AppTrace", "1");
    Set(section, "TraceOutput", dir_.Path(name).c_str());
    // Both keys are written before TraceOpen reads them, and the output path lies inside the
    // temporary directory.
    return TraceOpen(path_.c_str(), section, "AppTrace", &level_);
  }

  const std::string path_ = "HKEY_CURRENT_USER\\Software\\VelTest\\Trace";
  TempDir dir_;
  // No test sets 77 as a level, so finding it unchanged shows that TraceOpen did not write the
  // level.
  int32_t level_ = 77;
};

TEST_F(Trace, NoLevelMeansNoTrace) {
  // This open has no key at all; the one after has the key set to 0, and neither returns a handle.
  EXPECT_EQ(TraceOpen(path_.c_str(), "App", "AppTrace", &level_), nullptr);
  Set("App", "AppTrace", "0");
  EXPECT_EQ(TraceOpen(path_.c_str(), "App", "AppTrace", &level_), nullptr);
  EXPECT_EQ(level_, 77);  // left as it was
  // Every call takes a null handle.
  TracePrintf(nullptr, "x");
  TraceEnter(nullptr, "x");
  TraceReturn(nullptr, "x", 1);
  TraceWrite(nullptr, ' ', "x");
  TraceClose(nullptr);
}

TEST_F(Trace, LevelInCNotationFromTheOwnOrTheCommonSection) {
  struct Case {
    const char* section;
    const char* value;
    int32_t level;
  };
  // Values are read as C literals: the 0x prefix makes 0x10 hex (16), and the leading zero makes
  // 010 octal (8).
  const Case cases[] = {
      {"App", "1", 1},
      {"App", "0x10", 16},
      {"App", "010", 8},
      {"Velto Trace", "3", 3},  // applies to a section that lacks the key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Set(c.section, "AppTrace", c.value);
    TraceHandle* trace = TraceOpen(path_.c_str(), "App", "AppTrace", &level_);
    EXPECT_NE(trace, nullptr);  // live, with no output
    EXPECT_EQ(level_, c.level);
    TracePrintf(trace, "goes nowhere\n");
    TraceClose(trace);
    // The key is removed after each case because the last case sets the level only in the common
    // section, which applies only while App lacks the key.
    ProfileWriteString(path_.c_str(), c.section, "AppTrace", nullptr);
  }
}

TEST_F(Trace, LinesAreByteExact) {
  TraceHandle* trace = OpenToFile("t.log");
  ASSERT_NE(trace, nullptr);
  TracePrintf(trace, "SQLFetch hstmt=0x%08lx\n", 0xABCDUL);
  TraceEnter(trace, "Connect(%s)", "dsn");
  TraceReturn(trace, "Connect", -1);
  TraceWrite(trace, '*', "raw");
  TraceClose(trace);
  // Each kind of call writes its own tag. TracePrintf adds a space. TraceEnter adds > plus a space
  // before its newline. TraceReturn writes < and "returned N.". TraceWrite writes the given tag
  // and text with no newline.
  EXPECT_EQ(dir_.Read("t.log"),
            " SQLFetch hstmt=0x0000abcd\n"
            ">Connect(dsn) \n"
            "<Connect returned -1.\n"
            "*raw");
}

// A trace holds statement texts and values: whatever the umask, a file it
// creates is its owner's alone, appended to or truncated.
TEST_F(Trace, ATraceFileItCreatesIsTheOwnersAlone) {
  // A 022 umask alone would leave group and other read bits on a 0666 file, so a 0600 result must
  // come from the trace code and not from the mask.
  mode_t before = umask(022);
  for (const char* append : {"1", "0"}) {
    SCOPED_TRACE(append);
    // Each case gets its own file name, so the truncating case never reuses a file the appending
    // case created.
    const std::string name = std::string("private-") + append + ".log";
    Set("App", "TraceAppend", append);
    TraceHandle* trace = OpenToFile(name);
    ASSERT_NE(trace, nullptr);
    TracePrintf(trace, "SELECT secret\n");
    TraceClose(trace);
    struct stat info {};
    ASSERT_EQ(stat(dir_.Path(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  umask(before);
}

TEST_F(Trace, TimestampsFollowEntryAndExitLines) {
  Set("Velto Trace", "Time", "1");
  TraceHandle* trace = OpenToFile("t.log");
  ASSERT_NE(trace, nullptr);
  TraceEnter(trace, "Connect(%s)", "dsn");
  TraceReturn(trace, "Connect", 0);
  TracePrintf(trace, "plain\n");
  TraceClose(trace);
  // The milliseconds are not padded.
  const std::string time = R"( \d\d:\d\d:\d\d\.(0|[1-9]\d{0,2}))";
  // With Time on, entry and return lines get a colon and the time before their trailing space,
  // while the TracePrintf line stays plain.
  std::regex expected(">Connect\\(dsn\\):" + time + " \n" + "<Connect returned 0: " + time + " \n" +
                      " plain\n");
  EXPECT_TRUE(std::regex_match(dir_.Read("t.log"), expected)) << dir_.Read("t.log");
  EXPECT_TRUE(std::regex_match(TraceTimeText(), std::regex(time)));
}

TEST_F(Trace, AppendsUnlessTraceAppendSaysOtherwise) {
  struct Case {
    const char* value;  // null: the key is missing
    bool appends;
  };
  // A missing or empty value appends, as do 1 and the true/yes spellings listed; N, 0 and f
  // truncate.
  const Case cases[] = {{nullptr, true}, {"", true},    {"1", true},  {"T", true},  {"true", true},
                        {"y", true},     {"Yes", true}, {"N", false}, {"0", false}, {"f", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(missing)" : c.value);
    // The file is reset to known old content before each case, so append and truncate give
    // different results.
    dir_.Write("t.log", "old\n");
    Set("App", "TraceAppend", c.value);
    TraceHandle* trace = OpenToFile("t.log");
    ASSERT_NE(trace, nullptr);
    TracePrintf(trace, "new\n");
    TraceClose(trace);
    EXPECT_EQ(dir_.Read("t.log"), c.appends ? "old\n new\n" : " new\n");
  }
}

TEST_F(Trace, TracesShareAnOutputNamedAlikeWhateverTheCase) {
  TraceHandle* a = OpenToFile("Shared.log", "App");
  // The second name differs only in case and belongs to another section, yet both traces write to
  // the same file.
  TraceHandle* b = OpenToFile("SHARED.LOG", "Other");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  TracePrintf(a, "a1\n");
  TracePrintf(b, "b1\n");
  TraceClose(a);
  TracePrintf(b, "b2\n");  // the file stays open for the other trace
  TraceClose(b);
  EXPECT_EQ(dir_.Read("Shared.log"), " a1\n b1\n b2\n");
  // No second file exists under the upper-case spelling.
  EXPECT_EQ(access(dir_.Path("SHARED.LOG").c_str(), F_OK), -1);
}

TEST_F(Trace, StandardStreamsAndTheDebugger) {
  Set("App", "AppTrace", "1");
  Set("App", "TraceOutput", "STDERR");
  // Capture starts before TraceOpen, so everything the trace sends to stderr is collected.
  testing::internal::CaptureStderr();
  TraceHandle* trace = TraceOpen(path_.c_str(), "App", "AppTrace", &level_);
  TraceEnter(trace, "to stderr");
  TraceClose(trace);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ">to stderr \n");

  // While `debug` is alive, its DebugOutput override collects the debugger messages of the Debug
  // trace opened below.
  struct DebugLines : ScopedEnv {
    void DebugOutput(const char* text) override { seen.emplace_back(text); }
    std::vector<std::string> seen;
  };
  DebugLines debug;
  Set("App", "TraceOutput", "Debug");
  trace = TraceOpen(path_.c_str(), "App", "AppTrace", &level_);
  TraceEnter(trace, "enter");
  TraceReturn(trace, "Connect", 5);
  TracePrintf(trace, "text\n");
  TraceClose(trace);
  // One message per line, without the tags.
  EXPECT_EQ(debug.seen, (std::vector<std::string>{"enter\n", "Connect returned 5.\n", "text\n"}));
}

TEST_F(Trace, AnOutputThatCannotBeOpenedLeavesNothingBehind) {
  // The directories in the path do not exist, so the open returns null and leaves level_
  // unchanged.
  EXPECT_EQ(OpenToFile("no/such/dir.log"), nullptr);
  EXPECT_EQ(level_, 77);
  // A later open of the same name opens the file afresh.
  ASSERT_EQ(mkdir(dir_.Path("no").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir_.Path("no/such").c_str(), 0700), 0);
  TraceHandle* trace = OpenToFile("no/such/dir.log");
  ASSERT_NE(trace, nullptr);
  TracePrintf(trace, "ok\n");
  TraceClose(trace);
  EXPECT_EQ(dir_.Read("no/such/dir.log"), " ok\n");
}

TEST_F(Trace, ClosedEntriesAreUsedAgain) {
  Set("App", "AppTrace", "1");
  // 1000 open and close pairs exceed the 256-handle limit checked below, so they pass only if
  // closed entries are reused; no TraceOutput is set, so these traces write nowhere.
  for (int i = 0; i < 1000; ++i) {
    TraceHandle* trace = TraceOpen(path_.c_str(), "App", "AppTrace", &level_);
    ASSERT_NE(trace, nullptr) << "open " << i;
    TraceClose(trace);
  }
  // At most 256 open at once.
  std::vector<TraceHandle*> open;
  // Opens traces until TraceOpen returns null, which counts how many can be open at once.
  for (TraceHandle* t; (t = TraceOpen(path_.c_str(), "App", "AppTrace", &level_)) != nullptr;)
    open.push_back(t);
  EXPECT_EQ(open.size(), 256u);
  TraceClose(open.back());
  // Closing one frees one entry, so exactly one more open succeeds.
  open.back() = TraceOpen(path_.c_str(), "App", "AppTrace", &level_);
  EXPECT_NE(open.back(), nullptr);
  for (TraceHandle* t : open) TraceClose(t);
}

TEST_F(Trace, ThreadsTracingAtOnceWriteWholeLines) {
  TraceHandle* trace = OpenToFile("t.log");
  ASSERT_NE(trace, nullptr);
  // 8 threads × 400 lines gives 3200 lines, each over 120 bytes with the filler.
  constexpr int kThreads = 8, kLines = 400;
  const std::string filler(120, '.');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        if (i % 2 == 0)
          TracePrintf(trace, "thread %d line %d %s\n", t, i, filler.c_str());
        else
          TraceEnter(trace, "thread %d line %d %s", t, i, filler.c_str());
      }
    });
  for (auto& th : threads) th.join();
  TraceClose(trace);

  std::istringstream in(dir_.Read("t.log"));
  std::vector<int> next(kThreads, 0);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    int t = -1, i = -1;
    char tag = 0;
    char rest[200] = {};
    // %c reads the tag, and %199s reads the space-free filler into rest, bounded by its 200 bytes.
    ASSERT_EQ(std::sscanf(line.c_str(), "%cthread %d line %d %199s", &tag, &t, &i, rest), 4)
        << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << line;  // each thread's lines whole and in order
    // Even lines come from TracePrintf with a space tag; odd ones come from TraceEnter with > and
    // a space before the newline.
    std::string expected = std::string(1, i % 2 == 0 ? ' ' : '>') + "thread " + std::to_string(t) +
                           " line " + std::to_string(i) + " " + filler + (i % 2 == 0 ? "" : " ");
    EXPECT_EQ(line, expected);
  }
  // The count must be exactly 3200, so no line was lost or merged into another.
  EXPECT_EQ(lines, kThreads * kLines);
}

}  // namespace
