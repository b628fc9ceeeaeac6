// SPDX-License-Identifier: MIT
// The output that replaces a file only when complete: what OUT and its
// directory hold after each way a run can end.
#include "io/safe_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

namespace relvex {
namespace {

namespace fs = std::filesystem;
using relvex::testing::TempDir;

// Drives SafeOutput against real files, mostly in a temporary folder made for the test, and checks
// what is left on disk. A test opens an output, writes through its descriptor with put, then
// commits, abandons or destroys it; the small readers here compare content, mode and directory
// listing afterwards. The signal tests do the same in a forked child, because a terminating signal
// would otherwise end the test program itself. The last test covers the file identity comparison,
// which the descriptor test also uses to show that a file was not swapped for another.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates what was there. The stream is a temporary, so it is flushed and closed before the
// function returns and a later read sees the bytes; a failed write is not reported.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted because a directory iterator gives no fixed order. Names that start with a dot are
// included, so a temporary left behind shows up in the comparison.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Follows symlinks and returns 0 when the path cannot be examined. The mask drops the file type
// and keeps the permission, set-id and sticky bits.
unsigned mode_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

[[nodiscard]] bool put(const SafeOutput& output, const std::string& bytes) {
  return write_all(output.fd(), bytes.data(), bytes.size()) == 0;
}

TEST(SafeOutput, ANewFileAppearsOnlyOnCommitWithMode0600) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.edi");
  SafeOutput output;
  ASSERT_EQ(output.open(out), SAFE_OUTPUT_OK);
  EXPECT_TRUE(output.replaces_file());
  ASSERT_TRUE(put(output, "NEW"));
  EXPECT_FALSE(fs::exists(out));
  // This has to be an ASSERT: the next line indexes the first name, which an empty listing would
  // not have.
  ASSERT_EQ(names_in(folder.file("")).size(), 1u);  // the temporary
  // rfind with position 0 matches only at the start, so this tests for a prefix; what follows it
  // in the name is left open.
  EXPECT_EQ(names_in(folder.file(""))[0].rfind(".out.edi.", 0), 0u);
  ASSERT_EQ(output.commit(), SAFE_OUTPUT_OK);
  EXPECT_EQ(read_file(out), "NEW");
  EXPECT_EQ(mode_of(out), 0600u);
  EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"out.edi"});
}

// The old text is longer than the new, so an overwrite without truncation would leave a tail of
// it. Mode 0640 differs from the 0600 a new file gets, which shows that the mode was carried over.
TEST(SafeOutput, AnExistingFileIsReplacedWholeAndKeepsItsMode) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.edi");
  write_file(out, "OLD CONTENT, LONGER THAN THE NEW");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  SafeOutput output;
  ASSERT_EQ(output.open(out), SAFE_OUTPUT_OK);
  ASSERT_TRUE(put(output, "NEW"));
  EXPECT_EQ(read_file(out), "OLD CONTENT, LONGER THAN THE NEW");
  ASSERT_EQ(output.commit(), SAFE_OUTPUT_OK);
  EXPECT_EQ(read_file(out), "NEW");
  EXPECT_EQ(mode_of(out), 0640u);
  EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"out.edi"});
}

// Each block ends one output without a commit, and the checks after the last block cover all three
// at once.
TEST(SafeOutput, AbandonedOrDestroyedLeavesTheOldFileAndNoTemporary) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.edi");
  write_file(out, "OLD");
  {
    SafeOutput output;
    ASSERT_EQ(output.open(out), SAFE_OUTPUT_OK);
    ASSERT_TRUE(put(output, "PART"));
    output.abandon();
    output.abandon();  // harmless twice
  }
  {
    SafeOutput output;
    ASSERT_EQ(output.open(out), SAFE_OUTPUT_OK);
    ASSERT_TRUE(put(output, "PART"));
  }  // the destructor abandons
  {
    // Nothing is written here and the target does not exist, so neither new.edi nor a temporary
    // may remain.
    SafeOutput output;
    ASSERT_EQ(output.open(folder.file("new.edi")), SAFE_OUTPUT_OK);
  }
  EXPECT_EQ(read_file(out), "OLD");
  EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"out.edi"});
}

TEST(SafeOutput, ASymlinkReplacesTheFileItNames) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string real = folder.file("real.edi");
  const std::string link = folder.file("link.edi");
  write_file(real, "OLD");
  // The link target is relative, so it has to be resolved against the folder of the link and not
  // the working directory.
  fs::create_symlink("real.edi", link);
  SafeOutput output;
  ASSERT_EQ(output.open(link), SAFE_OUTPUT_OK);
  ASSERT_TRUE(put(output, "NEW"));
  ASSERT_EQ(output.commit(), SAFE_OUTPUT_OK);
  // Replacing the link itself would turn it into a regular file and leave real.edi with its old
  // content.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(real), "NEW");

  // A link to a file not made yet makes that file.
  const std::string dangling = folder.file("dangling.edi");
  fs::create_symlink("later.edi", dangling);
  SafeOutput second;
  ASSERT_EQ(second.open(dangling), SAFE_OUTPUT_OK);
  ASSERT_TRUE(put(second, "LATER"));
  ASSERT_EQ(second.commit(), SAFE_OUTPUT_OK);
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(read_file(folder.file("later.edi")), "LATER");
  EXPECT_EQ(mode_of(folder.file("later.edi")), 0600u);
}

TEST(SafeOutput, RefusesWhatCannotBeCreatedWithItsErrno) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  fs::create_directory(folder.file("folder"));
  // A link that names itself can never be resolved, which gives ELOOP.
  fs::create_symlink("loop.edi", folder.file("loop.edi"));
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {folder.file("folder"), EISDIR},
      {folder.file("missing/out.edi"), ENOENT},
      {folder.file("loop.edi"), ELOOP},
  };
  for (const Case& c : cases) {
    SafeOutput output;
    EXPECT_EQ(output.open(c.path), SAFE_OUTPUT_CANNOT_CREATE) << c.path;
    EXPECT_EQ(output.error(), c.error) << c.path;
    EXPECT_EQ(output.fd(), -1) << c.path;
  }
  // A refused open must clean up too: the listing holds just what the test made, and the folder
  // named as output stays empty.
  EXPECT_EQ(names_in(folder.file("")),
            (std::vector<std::string>{"folder", "loop.edi"}));
  EXPECT_TRUE(fs::is_empty(folder.file("folder")));
}

TEST(SafeOutput, AReadOnlyFileIsNotReplaced) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: permissions do not bind root";
  }
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.edi");
  write_file(out, "OLD");
  // The folder itself stays writable, so a rename over the file would be allowed. The refusal
  // therefore has to come from the permissions of the file.
  ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
  SafeOutput output;
  EXPECT_EQ(output.open(out), SAFE_OUTPUT_CANNOT_CREATE);
  EXPECT_EQ(output.error(), EACCES);
  EXPECT_EQ(read_file(out), "OLD");
  EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"out.edi"});
}

TEST(SafeOutput, StandardOutputAndDevicesAreWrittenInPlace) {
  SafeOutput standard;
  ASSERT_EQ(standard.open("-"), SAFE_OUTPUT_OK);
  EXPECT_EQ(standard.fd(), STDOUT_FILENO);
  EXPECT_FALSE(standard.replaces_file());
  EXPECT_EQ(standard.commit(), SAFE_OUTPUT_OK);

  SafeOutput device;
  ASSERT_EQ(device.open("/dev/null"), SAFE_OUTPUT_OK);
  EXPECT_FALSE(device.replaces_file());
  ASSERT_TRUE(put(device, "NOWHERE"));
  EXPECT_EQ(device.commit(), SAFE_OUTPUT_OK);
  // Had the output been renamed into place, the path would now name a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A file opened for appending, as a shell's `>> log` leaves it.
TEST(SafeOutput, ADescriptorLinkWritesThroughTheDescriptorItself) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string log = folder.file("log");
  write_file(log, "OLD\n");
  // Taken before any write, so that the comparison at the end can tell the same file from a
  // replacement with equal content.
  const FileIdentity before = identity_of_path(log.c_str());
  UniqueFd appending(::open(log.c_str(), O_WRONLY | O_APPEND));
  // Rules out a failed open as well as the numbers of the three standard streams.
  ASSERT_GE(appending.get(), 3);
  const std::string fd = std::to_string(appending.get());
  for (const std::string& path : {"/dev/fd/" + fd, "/proc/self/fd/" + fd}) {
    SafeOutput output;
    ASSERT_EQ(output.open(path), SAFE_OUTPUT_OK) << path;
    EXPECT_EQ(output.fd(), appending.get()) << path;
    EXPECT_FALSE(output.replaces_file()) << path;
    // Each pass writes its own path, so the final content shows that both passes arrived, in
    // order, after the old line.
    ASSERT_TRUE(put(output, path + "\n"));
    EXPECT_EQ(output.commit(), SAFE_OUTPUT_OK) << path;
    // Still the caller's, still open.
    EXPECT_GE(::fcntl(appending.get(), F_GETFD), 0) << path;
  }
  EXPECT_EQ(read_file(log),
            "OLD\n/dev/fd/" + fd + "\n/proc/self/fd/" + fd + "\n");
  EXPECT_TRUE(same_file(before, identity_of_path(log.c_str())));
  EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"log"});
}

TEST(SafeOutput, AFifoAndASocketAreWrittenInPlace) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader comes first because opening a FIFO for writing needs one. With O_NONBLOCK this open
  // returns at once instead of waiting for a writer.
  UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_GE(reader.get(), 0);
  {
    SafeOutput output;
    ASSERT_EQ(output.open(fifo), SAFE_OUTPUT_OK);
    EXPECT_FALSE(output.replaces_file());
    ASSERT_TRUE(put(output, "THROUGH THE FIFO"));
    EXPECT_EQ(output.commit(), SAFE_OUTPUT_OK);
  }
  char buffer[64] = {};
  // The text is 16 bytes long. The rest of the zeroed buffer ends the string for the next check.
  EXPECT_EQ(::read(reader.get(), buffer, sizeof(buffer)), 16);
  EXPECT_EQ(std::string(buffer), "THROUGH THE FIFO");

  const std::string socket_path = folder.file("socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because the copy below takes the terminating null as well.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_GE(listening.get(), 0);
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&address),
                   sizeof(address)),
            0);
  // A listening socket queues the connection, so the output can connect, write and commit before
  // accept is called in this same thread.
  ASSERT_EQ(::listen(listening.get(), 1), 0);
  {
    SafeOutput output;
    ASSERT_EQ(output.open(socket_path), SAFE_OUTPUT_OK);
    EXPECT_FALSE(output.replaces_file());
    ASSERT_TRUE(put(output, "THROUGH THE SOCKET"));
    EXPECT_EQ(output.commit(), SAFE_OUTPUT_OK);
  }
  UniqueFd accepted(::accept(listening.get(), nullptr, nullptr));
  ASSERT_GE(accepted.get(), 0);
  char received[64] = {};
  // MSG_WAITALL waits for 64 bytes but 18 were sent, so the call returns when the stream ends.
  // That needs the output's end to be closed, which leaving the block above ensures.
  EXPECT_EQ(::recv(accepted.get(), received, sizeof(received), MSG_WAITALL),
            18);
  EXPECT_EQ(std::string(received), "THROUGH THE SOCKET");
  EXPECT_EQ(names_in(folder.file("")),
            (std::vector<std::string>{"fifo", "socket"}));
}

// What a child that opened OUT, wrote part of it and then got signal_number
// leaves, in its exit status: the signal that ended it, or 100 + the exit
// code when it went on to commit.
struct SignalledRun {
  int ended_by = 0;  // the signal, 0 when the child exited
  int exit_code = -1;
};

// The child leaves through _exit, so it runs none of the test program's exit handlers and flushes
// no copied buffers. Exit code 1 means that the open or first write failed, 2 the second write or
// the commit, and 3 a disposition that was not restored.
SignalledRun signal_while_writing(const std::string& out, int signal_number,
                                  bool ignored) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Set before the open, so that the output finds the signal already ignored.
    if (ignored) std::signal(signal_number, SIG_IGN);
    SafeOutput output;
    if (output.open(out) != SAFE_OUTPUT_OK || !put(output, "PART")) _exit(1);
    ::raise(signal_number);
    if (!put(output, " AND THE REST") || output.commit() != SAFE_OUTPUT_OK) {
      _exit(2);
    }
    // Once no temporary is left, the disposition found is back.
    struct sigaction now {};
    ::sigaction(signal_number, nullptr, &now);
    // The comparison binds tighter than the outer conditional: a match exits with 0, anything else
    // with 3.
    _exit(now.sa_handler == (ignored ? SIG_IGN : SIG_DFL) ? 0 : 3);
  }
  int status = 0;
  // A wait cut short by a signal is repeated; otherwise the status would be read before the child
  // has ended.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return {WTERMSIG(status), -1};
  return {0, WEXITSTATUS(status)};
}

TEST(SafeOutput, ATerminatingSignalRemovesTheTemporaryAndEndsTheProgram) {
  // Each signal gets its own folder, so a leftover from one cannot affect the listing of the next.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    TempDir folder;
    ASSERT_TRUE(folder.ok());
    const std::string out = folder.file("out.edi");
    write_file(out, "OLD");
    const SignalledRun run = signal_while_writing(out, signal_number, false);
    // This holds only when the signal itself ended the child. A handler that cleaned up and then
    // exited normally would give 0 here.
    EXPECT_EQ(run.ended_by, signal_number) << strsignal(signal_number);
    EXPECT_EQ(read_file(out), "OLD") << strsignal(signal_number);
    EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"out.edi"})
        << strsignal(signal_number);

    // A new OUT is never made.
    const SignalledRun fresh =
        signal_while_writing(folder.file("new.edi"), signal_number, false);
    EXPECT_EQ(fresh.ended_by, signal_number) << strsignal(signal_number);
    EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"out.edi"})
        << strsignal(signal_number);
  }
}

// nohup's SIGHUP, and a background job's SIGINT, stay ignored.
TEST(SafeOutput, AnIgnoredSignalStaysIgnored) {
  for (const int signal_number : {SIGINT, SIGHUP}) {
    TempDir folder;
    ASSERT_TRUE(folder.ok());
    const std::string out = folder.file("out.edi");
    write_file(out, "OLD");
    const SignalledRun run = signal_while_writing(out, signal_number, true);
    EXPECT_EQ(run.ended_by, 0) << strsignal(signal_number);
    EXPECT_EQ(run.exit_code, 0) << strsignal(signal_number);
    // Both parts are there, so the child went on writing after the signal and its commit replaced
    // the old content.
    EXPECT_EQ(read_file(out), "PART AND THE REST") << strsignal(signal_number);
    EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"out.edi"});
  }
}

// Two outputs are open at once, so ending the first must not restore the disposition while the
// second still has a temporary to remove. The final check expects SIG_DFL, which relies on the
// test program having SIGTERM at its default when the test starts.
TEST(SafeOutput, TheDefaultDispositionIsBackOnceNoTemporaryIsLeft) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  {
    SafeOutput first;
    SafeOutput second;
    ASSERT_EQ(first.open(folder.file("a.edi")), SAFE_OUTPUT_OK);
    ASSERT_EQ(second.open(folder.file("b.edi")), SAFE_OUTPUT_OK);
    struct sigaction during {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &during), 0);
    EXPECT_NE(during.sa_handler, SIG_DFL);
    first.abandon();
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &during), 0);
    EXPECT_NE(during.sa_handler, SIG_DFL) << "b.edi is still in progress";
    EXPECT_EQ(second.commit(), SAFE_OUTPUT_OK);
  }
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST(SameFile, FollowsSymlinksAndCountsHardLinks) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string input = folder.file("in.afb");
  write_file(input, "STATEMENT");
  // Same bytes as the input but a separate file, so a comparison by content would wrongly call
  // them the same.
  write_file(folder.file("other.afb"), "STATEMENT");
  fs::create_hard_link(input, folder.file("hard.afb"));
  fs::create_symlink("in.afb", folder.file("soft.afb"));
  struct Case {
    std::string output;
    bool same;
  };
  const Case cases[] = {
      {input, true},
      {folder.file("./in.afb"), true},
      {folder.file("hard.afb"), true},
      {folder.file("soft.afb"), true},
      {folder.file("other.afb"), false},
      {folder.file("absent.afb"), false},
  };
  const FileIdentity in = identity_of_path(input.c_str());
  // Without a known identity for the input, the cases that expect false would prove nothing.
  ASSERT_TRUE(in.known);
  for (const Case& c : cases) {
    EXPECT_EQ(same_file(in, identity_of_path(c.output.c_str())), c.same)
        << c.output;
  }
  UniqueFd open_input(::open(input.c_str(), O_RDONLY));
  ASSERT_GE(open_input.get(), 0);
  // An identity taken from an open descriptor must match one taken from a path, here even through
  // a symlink.
  EXPECT_TRUE(same_file(identity_of_fd(open_input.get()),
                        identity_of_path(folder.file("soft.afb").c_str())));
  // Two unknown identities do not count as the same file, so two paths that cannot be examined are
  // never taken for one.
  EXPECT_FALSE(same_file(FileIdentity{}, FileIdentity{}));
}

}  // namespace
}  // namespace relvex
