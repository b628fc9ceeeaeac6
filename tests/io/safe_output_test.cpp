// The output that replaces a file only when complete: what OUT and its
// directory hold after each way a run can end.
#include "io/safe_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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
  ASSERT_EQ(names_in(folder.file("")).size(), 1u);  // the temporary
  EXPECT_EQ(names_in(folder.file(""))[0].rfind(".out.edi.", 0), 0u);
  ASSERT_EQ(output.commit(), SAFE_OUTPUT_OK);
  EXPECT_EQ(read_file(out), "NEW");
  EXPECT_EQ(mode_of(out), 0600u);
  EXPECT_EQ(names_in(folder.file("")), std::vector<std::string>{"out.edi"});
}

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
  fs::create_symlink("real.edi", link);
  SafeOutput output;
  ASSERT_EQ(output.open(link), SAFE_OUTPUT_OK);
  ASSERT_TRUE(put(output, "NEW"));
  ASSERT_EQ(output.commit(), SAFE_OUTPUT_OK);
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
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(SameFile, FollowsSymlinksAndCountsHardLinks) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string input = folder.file("in.afb");
  write_file(input, "STATEMENT");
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
  ASSERT_TRUE(in.known);
  for (const Case& c : cases) {
    EXPECT_EQ(same_file(in, identity_of_path(c.output.c_str())), c.same)
        << c.output;
  }
  UniqueFd open_input(::open(input.c_str(), O_RDONLY));
  ASSERT_GE(open_input.get(), 0);
  EXPECT_TRUE(same_file(identity_of_fd(open_input.get()),
                        identity_of_path(folder.file("soft.afb").c_str())));
  EXPECT_FALSE(same_file(FileIdentity{}, FileIdentity{}));
}

}  // namespace
}  // namespace relvex
