// How the programs read and write under conditions a plain pipe never shows:
// read errors and non-blocking descriptors, endless and overlong tokens,
// address-space limits (a listing on threads among them), an unwritable
// report line, seekable input shared with the next reader, and the messages
// that name bad tokens.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "run_program.hpp"

namespace {

using testing_support::run_options;
using testing_support::run_program;

struct program {
  std::string name, path;
};
const program kthsmooth{"kthsmooth", KTHSMOOTH_PATH}, rootsum{"rootsum", ROOTSUM_PATH},
    powereq{"powereq", POWEREQ_PATH};

// A non-blocking pipe that delivers the input in two parts gives exactly the
// answer a blocking one gives: neither "no data yet" nor a token cut between
// the parts is taken for the end of the input.
TEST(Reading, NonBlockingInputIsWaitedFor) {
  POSIX_ONLY("an O_NONBLOCK pipe");
  struct row {
    program p;
    std::string first, second, out;
  };
  const row rows[] = {
      {kthsmooth, "20 1", "3 ", "2"},     // 20 13, not 20 1
      {rootsum, "2 4 1", "6 ", "4\n"},    // 16, not 1
      {powereq, "3 4 5.", "1 ", "-1\n"},  // 5.1, not 5
      {kthsmooth, "", "20 3", "16"},      // nothing at all at first
      {powereq, "3 4 ", "5", "2\n"},      // the parts meet between tokens
  };
  for (const auto& r : rows) {
    const auto got = run_program(r.p.path, r.first, {.nonblocking_input = true, .later_input = {r.second}});
    EXPECT_EQ(got.out, r.out) << r.p.name << " '" << r.first << "' + '" << r.second << "'";
    EXPECT_EQ(got.status, 0) << got.err;
  }
}

// A non-blocking standard output that is full is waited on too: a listing
// of some 5 MB to a reader that starts late arrives whole, and so does a
// short answer.
TEST(Reading, NonBlockingOutputIsWaitedFor) {
  POSIX_ONLY("an O_NONBLOCK pipe");
  const std::vector<std::string> args = {"--list", "1000000000000000000", "1", "300000"};
  const auto blocking = run_program(kthsmooth.path, "", {.args = args});
  ASSERT_EQ(blocking.status, 0);
  const auto got = run_program(kthsmooth.path, "", {.args = args, .nonblocking_output = true, .read_delay_ms = 200});
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
  EXPECT_TRUE(got.out == blocking.out) << got.out.size() << " bytes of " << blocking.out.size();
  const auto one = run_program(rootsum.path, "2 4 8", {.nonblocking_output = true, .read_delay_ms = 50});
  EXPECT_EQ(one.out, "4\n");
  EXPECT_EQ(one.status, 0);
}

// A token cut by a failed read is never taken as complete; the error is
// reported. Standard input opened on a directory fails on the first read.
TEST(Reading, AReadErrorIsAnErrorNeverTheEndOfInput) {
  POSIX_ONLY("a directory as standard input");
  for (const auto& p : {kthsmooth, rootsum, powereq}) {
    const auto got = run_program(p.path, "", {.stdin_path = "/"});
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, p.name + ": read error: Is a directory\n");
    EXPECT_EQ(got.status, 1);
  }
}

// An endless token and one far past the limit end in the same error after
// 64 KiB, so memory stays small: they run under a 64 MB address space.
TEST(Reading, EndlessAndOverlongTokensAreRefusedInBoundedMemory) {
  POSIX_ONLY("/dev/zero and an address-space limit (setrlimit)");
  NATIVE_ONLY("an address-space limit (setrlimit)");
#ifdef NUMTOOLS_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator reserves more address space than the limit";
#endif
  const long limit = 64L << 20;
  std::string nul_shown;
  for (int i = 0; i < 40; ++i) nul_shown += "\\x00";
  for (const auto& p : {kthsmooth, rootsum, powereq}) {
    const auto endless = run_program(p.path, "", {.stdin_path = "/dev/zero", .memory_limit = limit});
    EXPECT_EQ(endless.err, p.name + ": '" + nul_shown + "\u2026' is longer than 65536 bytes\n");
    EXPECT_EQ(endless.status, 1);
    const auto overlong = run_program(p.path, std::string(1 << 20, '1') + " 2 3", {.memory_limit = limit});
    EXPECT_EQ(overlong.err, p.name + ": '" + std::string(40, '1') + "\u2026' is longer than 65536 bytes\n");
    EXPECT_EQ(overlong.out, "");
    EXPECT_EQ(overlong.status, 1);
  }
}

// Stepping the address-space limit up from where the dynamic loader fails to
// where the run succeeds: every limit gives the loader's failure (status 127,
// before the program starts), the one-line "out of memory", or the answer.
// Never an abort, a crash or a half-written answer. Below the limit at which
// the loader can report its failure, the loader itself dies of SIGSEGV
// before the program exists (so does /bin/true, below about 600 KB); where
// that edge lies moves with the program's size, so such a crash counts as
// the loader's until a run has got further.
TEST(Reading, EveryAddressSpaceLimitGivesTheAnswerOrOneLine) {
  POSIX_ONLY("an address-space limit (setrlimit)");
  NATIVE_ONLY("an address-space limit (setrlimit)");
#ifdef NUMTOOLS_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator reserves more address space than any such limit";
#endif
  struct row {
    program p;
    std::string input, out;
  };
  const row rows[] = {{kthsmooth, "1000000000000000000 100000", "45850102478999351"},
                      {rootsum, "3 4 8 9", "7\n"},
                      {powereq, "3 4 5", "2\n"}};
  for (const auto& r : rows) {
    int answered = 0, out_of_memory = 0, loader_failed = 0;
    for (long kb = 1024; kb <= (64L << 10) && answered == 0; kb += 8) {
      const auto got = run_program(r.p.path, r.input, {.memory_limit = kb << 10});
      if (got.status == 128 + SIGSEGV && loader_failed == 0 && out_of_memory == 0 && got.out.empty()) {
        continue;
      }
      if (got.status == 127) {
        ++loader_failed;
        EXPECT_EQ(out_of_memory, 0) << r.p.name << ": the loader failed at " << kb << " KB, above a limit it passed";
        continue;
      }
      if (got.status == 1) {
        EXPECT_EQ(got.out, "") << r.p.name << " at " << kb << " KB";
        EXPECT_EQ(got.err, r.p.name + ": out of memory\n") << r.p.name << " at " << kb << " KB";
        ++out_of_memory;
        continue;
      }
      EXPECT_EQ(got.status, 0) << r.p.name << " at " << kb << " KB: " << got.err;
      EXPECT_EQ(got.out, r.out) << r.p.name << " at " << kb << " KB";
      ++answered;
    }
    EXPECT_EQ(answered, 1) << r.p.name << " never answered below 64 MB";
  }
}

// A file of values large enough for threads (9.1 MB, past the two chunks of
// 4 MiB that they need), written once for the tests that need one, and
// named for this process: CTest runs each test in a process of its own, at
// the same time as others.
const std::string& threads_file() {
  static const std::string path = [] {
    const std::string p = testing_support::scratch_path("numtools_reading_threads");
    std::string text = "1400000\n";
    for (int i = 0; i < 700000; ++i) text += "1000000 4096\n";
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }();
  return path;
}

// An allocation that fails at any point of a run, one after another from the
// first on (a preloaded malloc that fails from the n-th call): each run gives
// the answer, or "out of memory" once with nothing on standard output,
// however many threads fail at once. Workers that cannot be started are done
// without, so the threaded run answers from the first failure past its own
// reader on.
TEST(Reading, EveryFailedAllocationGivesTheAnswerOrOneLine) {
#ifdef _WIN32
  POSIX_ONLY("an allocator preloaded with LD_PRELOAD");
#else
#ifdef NUMTOOLS_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator must come before any preloaded one";
#endif
#ifdef NUMTOOLS_EMULATOR
  // For the program alone: qemu-user puts QEMU_SET_ENV's setting in its
  // guest's environment, not in that of the shell and the emulator, whose
  // loader would refuse a library of the target.
  const std::string preload = "QEMU_SET_ENV=LD_PRELOAD=" FAILING_MALLOC_PATH;
#else
  const std::string preload = "LD_PRELOAD=" FAILING_MALLOC_PATH;
#endif
  struct row {
    program p;
    std::vector<std::string> args;
    std::string input;
  };
  const row rows[] = {
      {kthsmooth, {}, "1000000000000000000 100000"},
      {kthsmooth, {"--list", "1000000000000000000", "1", "100000"}, ""},
      {kthsmooth, {"--list", "-j", "4", "1000000000000000000", "1", "1100000"}, ""},  // on threads
      {rootsum, {"-j", "1"}, "3 4 8 9"},
      {rootsum, {"-j", "8", threads_file()}, ""},
      {powereq, {}, "3 4 5"},
  };
  for (const auto& r : rows) {
    const auto unfailing = run_program(r.p.path, r.input, {.args = r.args});
    ASSERT_EQ(unfailing.status, 0) << r.p.name;
    int answered = 0;
    for (int n = 0; n < 400 && answered < 20; ++n) {
      const auto got = run_program(r.p.path, r.input,
                                   {.args = r.args, .env = {preload, "NUMTOOLS_FAIL_AFTER=" + std::to_string(n)}});
      const std::string where = r.p.name + " failing from allocation " + std::to_string(n);
      if (got.status == 0) {
        EXPECT_EQ(got.out, unfailing.out) << where;
        EXPECT_EQ(got.err, unfailing.err) << where;
        ++answered;
        continue;
      }
      EXPECT_EQ(answered, 0) << where << ": a later failure than one that answered";
      EXPECT_EQ(got.status, 1) << where;
      EXPECT_EQ(got.out, "") << where;
      EXPECT_EQ(got.err, r.p.name + ": out of memory\n") << where;
    }
    EXPECT_EQ(answered, 20) << r.p.name << " never answered";
  }
#endif
}

// Stepping the address-space limit up on a run with threads: once it
// answers, every larger limit answers too. A thread whose stack or buffer
// does not fit is not started, and the others do its share.
TEST(Reading, ThreadsThatDoNotFitAreDoneWithout) {
  POSIX_ONLY("an address-space limit (setrlimit)");
  NATIVE_ONLY("an address-space limit (setrlimit)");
#ifdef NUMTOOLS_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator reserves more address space than any such limit";
#endif
  const std::vector<std::string> args = {"-j", "8", threads_file()};
  const auto unlimited = run_program(rootsum.path, "", {.args = args});
  ASSERT_EQ(unlimited.status, 0);
  long first_answer = 0;
  for (long kb = 2048; kb <= (96L << 10); kb += first_answer ? 256 : 64) {
    const auto got = run_program(rootsum.path, "", {.args = args, .memory_limit = kb << 10});
    const std::string where = std::to_string(kb) + " KB";
    if (got.status == 0) {
      EXPECT_EQ(got.out, unlimited.out) << where;
      if (first_answer == 0) first_answer = kb;
      continue;
    }
    if (got.status == 127) continue;  // the loader, before the program starts
    EXPECT_EQ(first_answer, 0) << where << " failed above " << first_answer << " KB, which answered";
    EXPECT_EQ(got.status, 1) << where;
    EXPECT_EQ(got.out, "") << where;
    EXPECT_EQ(got.err, "rootsum: out of memory\n") << where;
  }
  EXPECT_GT(first_answer, 0) << "never answered";
}

// A listing on threads within an address-space limit: where its threads do
// not all fit it steps down to fewer, and at last to one lister, writing
// byte for byte what one thread writes; below what one lister needs it
// writes nothing but the one line. 3,000,000 lines: parts on every thread.
TEST(Reading, AListingOnThreadsStepsDownToTheMemoryThereIs) {
  POSIX_ONLY("an address-space limit (setrlimit)");
  NATIVE_ONLY("an address-space limit (setrlimit)");
#ifdef NUMTOOLS_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator reserves more address space than any such limit";
#endif
  const auto args = [](const std::string& threads) {
    return std::vector<std::string>{"--list", "-j", threads, "1000000000000000000", "1", "3000000"};
  };
  const auto one = run_program(kthsmooth.path, "", {.args = args("1")});
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 3000000);
  for (const long mib : {24, 32, 48, 64, 96, 160}) {
    for (const std::string threads : {"2", "4", "15"}) {
      const auto got = run_program(kthsmooth.path, "", {.args = args(threads), .memory_limit = mib << 20});
      const std::string where = "-j " + threads + " within " + std::to_string(mib) + " MiB";
      EXPECT_EQ(got.status, 0) << where;
      EXPECT_EQ(got.err, "") << where;
      EXPECT_TRUE(got.out == one.out) << where << ": " << got.out.size() << " bytes against " << one.out.size();
    }
  }
  for (const std::string threads : {"1", "15"}) {
    const auto got = run_program(kthsmooth.path, "", {.args = args(threads), .memory_limit = 12L << 20});
    EXPECT_EQ(got.out, "") << "-j " << threads;
    EXPECT_EQ(got.err, "kthsmooth: out of memory\n") << "-j " << threads;
    EXPECT_EQ(got.status, 1) << "-j " << threads;
  }
}

// A sparse file holding "1 4" and then zeros to its end, up to the largest
// size a file may have: the threads' memory stays that of a few chunks
// whatever the file's size, and no offset computed near the end wraps.
TEST(Reading, ThreadsNeedNoMoreMemoryForALargerFile) {
#ifdef _WIN32
  POSIX_ONLY("truncate(2), for sparse files of 1 TiB and more");
#else
  struct row {
    std::string dir;
    off_t size;
  };
  const row rows[] = {{::testing::TempDir(), off_t{1} << 40},             // 1 TiB
                      {::testing::TempDir(), (off_t{16} << 40) - 4096},   // the largest ext4 file
                      {"/dev/shm/", std::numeric_limits<off_t>::max()}};  // tmpfs takes any size
  int tried = 0;
  for (const auto& r : rows) {
    const std::string path = r.dir + "numtools_reading_sparse_" + std::to_string(::getpid());
    { std::ofstream(path, std::ios::binary) << "1 4\n"; }
    if (::truncate(path.c_str(), r.size) != 0) {
      std::remove(path.c_str());
      continue;  // a file system that takes no file this large
    }
    ++tried;
    const auto got = run_program(rootsum.path, "", {.args = {"-j", "8", path}});
    std::remove(path.c_str());
    const std::string where = std::to_string(r.size) + " bytes";
    EXPECT_EQ(got.out, "2\n") << where;
    EXPECT_EQ(got.err, "0 nonpowers\n") << where;
    EXPECT_EQ(got.status, 0) << where;
    EXPECT_LT(got.peak_kb, 64L << 10) << where;  // sanitizers included
  }
  if (tried == 0) GTEST_SKIP() << "no file system here takes a sparse file of 1 TiB";
#endif
}

// The status is 1 whenever a line could not be written. rootsum writes its
// sum first; when only the report line then fails, the sum is already out.
TEST(Reading, AnUnwritableReportLineIsStatusOne) {
  for (const auto how : {testing_support::stream::unwritable, testing_support::stream::closed}) {
    const auto got = run_program(ROOTSUM_PATH, "2 4 8", {.stderr_stream = how});
    EXPECT_EQ(got.out, "4\n") << static_cast<int>(how);
    EXPECT_EQ(got.status, 1) << static_cast<int>(how);
  }
}

// On a regular file the offset is left just after the last token used, so
// the next reader of the same descriptor gets the rest; on a pipe up to a
// block past it may be gone, but what is left is a true suffix.
TEST(Reading, SeekableInputIsLeftJustAfterTheLastToken) {
  struct row {
    program p;
    std::string used, answer;
  };
  const row rows[] = {{kthsmooth, "20\n3", "16"}, {rootsum, "2 4 8", "4\n"}, {powereq, "3 4 5", "2\n"}};
  const std::string path = testing_support::scratch_path("numtools_reading_seek");
  const std::string rest = "\n  the rest " + std::string(100000, 'r') + " end\n";
  for (const auto& r : rows) {
    { std::ofstream(path, std::ios::binary) << r.used << rest; }
    const auto alone = run_program(r.p.path, "", {.stdin_path = path});
    EXPECT_EQ(alone.out, r.answer) << r.p.name;
    EXPECT_EQ(alone.stdin_offset, static_cast<long long>(r.used.size())) << r.p.name;
#ifndef _WIN32  // where sh hands the descriptor on to cat
    const auto file =
        run_program("/bin/sh", "", {.args = {"-c", "{ \"$0\" 2>/dev/null; cat; } < \"$1\"", r.p.path, path}});
    EXPECT_EQ(file.out, r.answer + rest) << r.p.name;
    const auto piped =
        run_program("/bin/sh", r.used + rest, {.args = {"-c", "{ \"$0\" 2>/dev/null; cat; }", r.p.path}});
    ASSERT_EQ(piped.out.rfind(r.answer, 0), 0u) << r.p.name;
    const std::string after = piped.out.substr(r.answer.size());
    EXPECT_TRUE(after.size() <= rest.size() && rest.ends_with(after)) << r.p.name;
#endif
  }
  std::remove(path.c_str());
}

// The bad token in a message is escaped so that it maps back to one input.
TEST(Reading, MessagesNameTheTokenUnambiguously) {
  struct row {
    program p;
    std::string input, err;
  };
  const std::string zeros(4994, '0');
  const row rows[] = {
      {kthsmooth, "\\x00 1", "kthsmooth: '\\\\x00' is not an integer\n"},
      {kthsmooth, std::string("\0 1", 3), "kthsmooth: '\\x00' is not an integer\n"},
      {rootsum, "1 it's", "rootsum: value 1 at byte 2: 'it\\'s' is not an integer\n"},
      {powereq, "1 1e+" + zeros + "5000 1",
       "powereq: '1e+" + std::string(37, '0') + "\u2026" + zeros.substr(0, 16) + "5000' is out of range\n"},
  };
  for (const auto& r : rows) {
    const auto got = run_program(r.p.path, r.input);
    EXPECT_EQ(got.err, r.err);
    EXPECT_EQ(got.status, 1);
  }
}

}  // namespace
