// File operations that must never lose a user's file: the no-replace rename and the
// atomic write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/core/paths.h"
#include "shell/services/fs/base64.h"
#include "shell/services/fs/fs_ops.h"
#include "shell/services/path/path_ops.h"

namespace fs = shell::services::fs;
namespace stdfs = std::filesystem;

namespace {

class FsOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = stdfs::canonical(stdfs::temp_directory_path()) / ("fs-ops-" + std::to_string(::getpid()));
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_);
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& text) const { std::ofstream(dir_ / name) << text; }
  std::string get(const std::string& name) const {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(dir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  stdfs::path dir_;
};

TEST_F(FsOpsTest, RenameNeverReplacesAnotherFile) {
  put("a101.pdf", "mine");
  put("A101.pdf", "someone else's");
  auto r = fs::rename_no_replace(at("a101.pdf"), at("A101.pdf"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error, "failed to rename " + at("a101.pdf") + " to " + at("A101.pdf") + ": File exists (os error 17)");
  EXPECT_EQ(get("a101.pdf"), "mine");
  EXPECT_EQ(get("A101.pdf"), "someone else's");
}

TEST_F(FsOpsTest, RenameMovesToAFreeNameAndOntoItself) {
  put("a.pdf", "x");
  ASSERT_TRUE(fs::rename_no_replace(at("a.pdf"), at("b.pdf")));
  EXPECT_EQ(names(), std::vector<std::string>{"b.pdf"});
  ASSERT_TRUE(fs::rename_no_replace(at("b.pdf"), at("b.pdf")));  // its own name: nothing changes
  EXPECT_EQ(get("b.pdf"), "x");
  auto missing = fs::rename_no_replace(at("gone.pdf"), at("c.pdf"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error.find("No such file or directory (os error 2)"), std::string::npos);
}

TEST_F(FsOpsTest, RenameOntoAHardLinkOfItselfKeepsBothNames) {
  // Two names of one file, as a case-insensitive disk presents "a.pdf" and "A.pdf".
  put("a.pdf", "x");
  ASSERT_EQ(::link(at("a.pdf").c_str(), at("A.pdf").c_str()), 0);
  auto r = fs::rename_no_replace(at("a.pdf"), at("A.pdf"));
  EXPECT_FALSE(r);  // a separate entry on this disk: refused, and the file is put back
  EXPECT_EQ(names(), (std::vector<std::string>{"A.pdf", "a.pdf"}));
}

TEST_F(FsOpsTest, WriteIsAtomicAndKeepsPermissions) {
  put("plan.pdf", "old contents");
  ::chmod(at("plan.pdf").c_str(), 0640);
  ASSERT_TRUE(fs::write_file_atomic(at("plan.pdf"), std::string("new\0bytes", 9)));
  EXPECT_EQ(get("plan.pdf"), std::string("new\0bytes", 9));
  struct stat st;
  ::stat(at("plan.pdf").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"plan.pdf"});  // no temporary file left

  // A write that cannot complete leaves the old file whole and no temporary behind.
  stdfs::create_directories(dir_ / "ro");
  put("ro/keep.pdf", "keep");
  ::chmod((dir_ / "ro").c_str(), 0555);
  if (::geteuid() != 0) {
    EXPECT_FALSE(fs::write_file_atomic((dir_ / "ro/keep.pdf").string(), "partial"));
    EXPECT_EQ(get("ro/keep.pdf"), "keep");
  }
  ::chmod((dir_ / "ro").c_str(), 0755);
  EXPECT_FALSE(fs::write_file_atomic(at("ro"), "onto a folder"));
  EXPECT_EQ(stdfs::directory_iterator(dir_ / "ro")->path().filename(), "keep.pdf");
}

TEST_F(FsOpsTest, WriteThroughALinkKeepsTheLink) {
  put("real.pdf", "old");
  stdfs::create_symlink(dir_ / "real.pdf", dir_ / "link.pdf");
  // Through the place the link leads to, as the service resolves it before its check.
  ASSERT_TRUE(fs::write_file_atomic(*shell::paths::resolve_path(at("link.pdf")), "new"));
  EXPECT_TRUE(stdfs::is_symlink(dir_ / "link.pdf"));
  EXPECT_EQ(get("real.pdf"), "new");
  // A link still in the path was put there after the check: nothing is written through it.
  auto r = fs::write_file_atomic(at("link.pdf"), "newer");
  EXPECT_EQ(r.error, "failed to write file " + at("link.pdf") + ": Too many levels of symbolic links (os error 40)");
  EXPECT_TRUE(stdfs::is_symlink(dir_ / "link.pdf"));
  EXPECT_EQ(get("real.pdf"), "new");
}

TEST_F(FsOpsTest, ResolvePathWalksLinksAsTheKernelDoes) {
  stdfs::create_directories(dir_ / "a/b");
  stdfs::create_directories(dir_ / "hidden/sub");
  put("a/file", "x");
  stdfs::create_symlink("../hidden/sub", dir_ / "a/up");  // relative to its folder
  stdfs::create_symlink(dir_ / "hidden", dir_ / "abs");
  stdfs::create_symlink("loop2", dir_ / "loop1");
  stdfs::create_symlink("loop1", dir_ / "loop2");
  const std::string base = stdfs::canonical(dir_).string();
  struct Case {
    std::string path;
    bool follow_last;
    std::optional<std::string> resolved;
  };
  const Case cases[] = {
      {at("a/b/../file"), true, base + "/a/file"},
      {at("a/up/../x"), true, base + "/hidden/x"},  // ".." taken from where the link leads
      {at("a/up"), true, base + "/hidden/sub"},
      {at("a/up"), false, base + "/a/up"},          // the link itself, for rename and mkdir
      {at("a/up/"), false, base + "/a/up"},
      {at("a/up/."), false, base + "/a/up"},
      {at("a/up/.."), false, base + "/hidden"},
      {at("abs/sub/./y"), true, base + "/hidden/sub/y"},
      {at("a/missing/more/.."), true, base + "/a/missing"},  // past a missing part: text
      {at("missing/../a"), true, base + "/a"},
      {at("loop1/x"), true, std::nullopt},
      {"a/b", true, std::nullopt},
      {"/", true, "/"},
      {"/..", true, "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::paths::resolve_path(c.path, c.follow_last), c.resolved) << c.path;
  // A page may send a megabyte of path: the walk stays linear in its length.
  std::string dots = at("a");
  for (int i = 0; i < 200000; ++i) dots += "/.";
  EXPECT_EQ(shell::paths::resolve_path(dots + "/up", false), base + "/a/up");
  std::string steps = at("a");
  for (int i = 0; i < 100000; ++i) steps += "/b/..";
  EXPECT_EQ(shell::paths::resolve_path(steps + "/file"), base + "/a/file");
}

TEST_F(FsOpsTest, MkdirStatReadAndExists) {
  ASSERT_TRUE(fs::make_dir(at("a/b/c"), true));
  ASSERT_TRUE(fs::make_dir(at("a/b/c"), true));  // already there
  EXPECT_FALSE(fs::make_dir(at("a/b/c"), false));
  put("a/file", "12345");
  EXPECT_FALSE(fs::make_dir(at("a/file/sub"), true));
  auto info = fs::stat_path(at("a/file"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info.value->size, 5u);
  EXPECT_TRUE(info.value->is_file);
  EXPECT_FALSE(info.value->is_directory);
  EXPECT_GT(*info.value->mtime_ms, 1'600'000'000'000);
  EXPECT_TRUE(fs::stat_path(at("a/b")).value->is_directory);
  EXPECT_EQ(*fs::read_file(at("a/file")).value, "12345");
  EXPECT_FALSE(fs::read_file(at("a/b")));
  // The path is the resolved one: a link found in it now was put there after the check.
  stdfs::create_symlink(dir_ / "a", dir_ / "swapped");
  EXPECT_EQ(fs::read_file(at("swapped/file")).error,
            "failed to read file " + at("swapped/file") + ": Too many levels of symbolic links (os error 40)");
  // A device that never ends and a pipe nobody writes to are refused at once.
  ASSERT_EQ(::mkfifo(at("a/pipe").c_str(), 0600), 0);
  for (std::string special : {std::string("/dev/zero"), at("a/pipe")})
    EXPECT_EQ(fs::read_file(special).error, "failed to read file " + special + ": not a regular file");
  EXPECT_TRUE(fs::exists(at("a/b/c")));
  EXPECT_FALSE(fs::exists(at("a/nothing")));
}

TEST_F(FsOpsTest, WriteAndCaseRenameTakeTheLongestName) {
  // Names of 255 bytes, multi-byte letters at the cut: the temporary names must fit too.
  const std::string ascii(251, 'a');
  std::string wide;
  while (wide.size() + 3 <= 251) wide += "\xe5\xb9\xb3";  // three-byte letters
  for (const std::string& stem : {ascii, wide}) {
    const std::string name = stem + ".pdf";
    ASSERT_TRUE(fs::write_file_atomic(at(name), "x")) << name.size();
    EXPECT_EQ(get(name), "x");
    ASSERT_TRUE(fs::write_file_atomic(at(name), "y"));
    EXPECT_EQ(names(), std::vector<std::string>{name});
    ASSERT_TRUE(fs::rename_no_replace(at(name), at(name)));
    stdfs::remove(dir_ / name);
  }
}

TEST_F(FsOpsTest, ListDirNamesEveryEntryOnce) {
  put("Cafe\xcc\x81.pdf", "decomposed");
  put("Caf\xc3\xa9.pdf", "composed");
  stdfs::create_directories(dir_ / "sub");
  stdfs::create_symlink(dir_ / "sub", dir_ / "link");
  auto listed = fs::list_dir(dir_.string());
  ASSERT_TRUE(listed);
  std::vector<std::string> seen;
  for (const auto& e : *listed.value) {
    seen.push_back(e.name + (e.is_directory ? "/" : "") + (e.is_symlink ? "@" : "") + (e.is_file ? "" : "!"));
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Cafe\xcc\x81.pdf", "Caf\xc3\xa9.pdf", "link@!", "sub/!"}));
  auto missing = fs::list_dir(at("nothing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error, "failed to read directory " + at("nothing") + ": No such file or directory (os error 2)");
}

TEST(Base64, RoundTripAndStrictDecoding) {
  const std::string cases[] = {"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)};
  for (const auto& c : cases) EXPECT_EQ(shell::services::base64_decode(shell::services::base64_encode(c)), c);
  EXPECT_EQ(shell::services::base64_encode("foob"), "Zm9vYg==");
  for (const char* bad : {"Zm9", "Zm9v!A==", "Z===", "Zg==Zg=="}) EXPECT_FALSE(shell::services::base64_decode(bad)) << bad;
}

TEST(PathOps, Arithmetic) {
  namespace p = shell::services::path;
  EXPECT_EQ(p::normalize("/a/./b/../c/"), "/a/c/");
  EXPECT_EQ(p::normalize("../a/../../b"), "../../b");
  EXPECT_EQ(p::normalize(""), ".");
  EXPECT_EQ(p::join({"/out", "sub", "../A-101.pdf"}), "/out/A-101.pdf");
  EXPECT_EQ(p::resolve({"/x", "/out", "a"}), "/out/a");
  EXPECT_EQ(p::dirname("/out/A-101.pdf"), "/out");
  EXPECT_EQ(p::dirname("/A-101.pdf"), "/");
  EXPECT_EQ(p::dirname("/"), std::nullopt);
  EXPECT_EQ(p::basename("/out/A-101.pdf/"), "A-101.pdf");
  EXPECT_EQ(p::extname("/out/A-101.PDF"), "PDF");
  EXPECT_EQ(p::extname("/out/.hidden"), std::nullopt);
  EXPECT_EQ(p::extname("/out/plain"), std::nullopt);
  EXPECT_TRUE(p::is_absolute("/a"));
  EXPECT_FALSE(p::is_absolute("a/b"));
}

}  // namespace
