// The rename and export runs, and the restores of first names, killed with SIGKILL at chosen
// moments, again and again, over copies of drawings: whatever the moment, no user file is
// lost, overwritten or truncated, no partial copy sits under a final name, and after a restart
// every file in the list points at its own file on disk. The moments are operation numbers
// drawn from a seed (TORTURE_SEED replays a failure) or every operation in turn: before an
// operation, once it is done but not answered, or a short delay into it (which lands inside
// it or after it, as the machine makes it, and is checked the same either way).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <map>
#include <random>
#include <set>

#include "store_run.h"

namespace {

using namespace store_e2e;
using nlohmann::json;

constexpr int kDrawings = 6;

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// FNV-1a: enough to tell contents apart, not meant to resist anyone.
std::uint64_t hash_of(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string quoted(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// One session over a folder of drawings: the user's files and the stand-ins of their
// searchable copies, each content known by its hash.
struct Session {
  fs::path src, out, copies;
  std::map<std::string, std::uint64_t> drawing_of;  // session file id -> its drawing's hash
  std::map<std::string, std::uint64_t> copy_of;     // session file id -> its copy's hash
  std::set<std::uint64_t> users;                    // every user file, in the list or not
  fs::path bystander;                               // a user file the list does not know
  std::uint64_t bystander_hash = 0;

  std::string query(const std::string& extra = "") const {
    return "&src=" + quoted(src) + "&out=" + quoted(out) + "&copies=" + quoted(copies) + extra;
  }
};

// The copies' stand-ins live in `copies`, which the runs only read.
Session make_session(const fs::path& root, bool output_in_source, const fs::path& copies,
                     std::size_t copy_size = 24 * 1024) {
  Session s;
  s.src = root / "drawings";
  s.out = output_in_source ? s.src : root / "export";
  s.copies = copies;
  fs::create_directories(s.src);
  fs::create_directories(s.copies);
  const std::string pdf = read_all(FIXTURE_PDF);
  for (int i = 1; i <= kDrawings; ++i) {
    const std::string id = "f" + std::to_string(i);
    const std::string drawing = pdf + "%drawing " + std::to_string(i) + "\n";
    write_all(s.src / ("scan" + std::to_string(i) + ".pdf"), drawing);
    s.drawing_of[id] = hash_of(drawing);
    s.users.insert(hash_of(drawing));
    // Large enough that a write takes more than one step.
    std::string copy = pdf + "%searchable copy " + std::to_string(i) + "\n";
    copy += "%" + std::string(copy_size, 'x') + "\n";
    write_all(s.copies / ("doc-" + std::to_string(i) + ".pdf"), copy);
    s.copy_of[id] = hash_of(copy);
  }
  return s;
}

// After the list exists: a file of the user's that holds a name the runs want.
void add_bystander(Session& s) {
  s.bystander = s.src / "A102.pdf";
  const std::string bytes = "%PDF-1.4\n%the user's own A102, not in the list\n";
  write_all(s.bystander, bytes);
  s.bystander_hash = hash_of(bytes);
  s.users.insert(s.bystander_hash);
}

AppRun run_phase(const std::string& phase, const std::string& query, const std::string& kill = "") {
  return run_app(TORTURE_E2E_APP, phase, query, kill);
}

// What is on disk, checked against what the user had and what the list says.
void expect_nothing_lost(const Session& s, const json& check) {
  std::map<std::uint64_t, int> seen;
  std::vector<std::string> foreign;
  std::set<fs::path> folders{s.src, s.out};
  for (const fs::path& folder : folders) {
    if (!fs::exists(folder)) continue;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename();
      // Temporary names of writes and moves in progress start with a dot; none is final.
      if (name.starts_with(".") || !e.is_regular_file()) continue;
      const std::uint64_t h = hash_of(read_all(e.path()));
      ++seen[h];
      bool is_copy = false;
      for (const auto& [id, c] : s.copy_of) is_copy = is_copy || c == h;
      if (!s.users.contains(h) && !is_copy) foreign.push_back(e.path());
    }
  }
  for (std::uint64_t user : s.users) EXPECT_EQ(seen[user], 1) << "a user file is gone or doubled: " << user;
  // A copy written just before a kill is found again, not written a second time beside itself.
  for (const auto& [id, copy] : s.copy_of) EXPECT_LE(seen[copy], 1) << "the copy of " << id << " is there twice";
  EXPECT_TRUE(foreign.empty()) << "a final name holds a partial or foreign file: " << foreign.front();
  EXPECT_EQ(hash_of(read_all(s.bystander)), s.bystander_hash) << "the user's own file was touched";

  ASSERT_EQ(check["ok"], true) << check.dump();
  const json& files = check["result"]["files"];
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kDrawings)) << files.dump();
  std::set<std::string> paths;
  for (const json& f : files) {
    const std::string id = f["id"];
    ASSERT_TRUE(f["local_path"].is_string()) << f.dump();
    const std::string path = f["local_path"];
    // Every file is where the list says, so none is reported missing.
    EXPECT_TRUE(f["local_exists"].get<bool>()) << "the list lost a file: " << f.dump();
    if (f["local_exists"].get<bool>()) {
      EXPECT_EQ(hash_of(read_all(path)), s.drawing_of.at(id)) << f.dump();
    }
    EXPECT_TRUE(paths.insert(path).second) << "two entries share " << path;
    if (f["exported_exists"].get<bool>()) {
      EXPECT_EQ(hash_of(read_all(f["exported_path"].get<std::string>())), s.copy_of.at(id)) << f.dump();
    }
  }
}

unsigned seed() {
  const char* text = std::getenv("TORTURE_SEED");
  return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20261219u;
}

class KilledRuns : public ::testing::TestWithParam<bool> {};

TEST_P(KilledRuns, LeaveEveryFileWholeAndFoundAgain) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  TempHome home;
  Session s = make_session(home.dir(), GetParam(), fs::path(home.dir()) / "copies");
  AppRun setup = run_phase("setup", s.query());
  ASSERT_TRUE(setup.report && (*setup.report)["ok"] == true) << setup.output;
  add_bystander(s);

  // A whole run first: how many operations a run takes, and that it alone is sound.
  AppRun whole = run_phase("run", s.query());
  ASSERT_TRUE(whole.report && (*whole.report)["ok"] == true) << whole.output;
  const long operations = (*whole.report)["operations"];
  ASSERT_GT(operations, 20);
  expect_nothing_lost(s, *run_phase("check", s.query()).report);

  std::mt19937 rng(seed() + (GetParam() ? 1 : 0));
  constexpr int kKills = 25;
  for (int k = 0; k < kKills && !HasFailure(); ++k) {
    const long at = 1 + static_cast<long>(rng() % operations);
    static const char* const kWhen[] = {":before", ":during:", ":after"};
    const unsigned when = rng() % 3;
    std::string kill = std::to_string(at) + kWhen[when];
    if (when == 1) kill += std::to_string(rng() % 2000);
    SCOPED_TRACE("seed " + std::to_string(seed()) + ", kill " + std::to_string(k) + " at " + kill);
    AppRun killed = run_phase("run", s.query(), kill);
    // A run may have had fewer operations than the first one and finished: checked the same.
    AppRun check = run_phase("check", s.query());
    ASSERT_TRUE(check.report) << check.output;
    expect_nothing_lost(s, *check.report);
  }

  // Settled by one more run, a restart finds everything in place and an export changes nothing.
  AppRun settle = run_phase("run", s.query("&rounds=1"));
  ASSERT_TRUE(settle.report && (*settle.report)["ok"] == true) << settle.output;
  AppRun last = run_phase("check", s.query("&export=1"));
  ASSERT_TRUE(last.report) << last.output;
  expect_nothing_lost(s, *last.report);
  for (const json& f : (*last.report)["result"]["files"]) EXPECT_TRUE(f["exported_exists"].get<bool>()) << f.dump();
  for (const json& outcome : (*last.report)["result"]["again"]) EXPECT_EQ(outcome, "unchanged");
}

INSTANTIATE_TEST_SUITE_P(OutputFolder, KilledRuns, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SameAsSource" : "ApartFromSource"; });

// Files given back their first names, killed at every file and SQL operation of the
// restores in turn, once before it and once when it is done but not answered: after a
// restart every file is still where the list says.
TEST(KilledRestores, LeaveEveryFileFoundAgain) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  TempHome home;
  Session s = make_session(home.dir(), true, fs::path(home.dir()) / "copies");
  AppRun setup = run_phase("setup", s.query());
  ASSERT_TRUE(setup.report && (*setup.report)["ok"] == true) << setup.output;
  add_bystander(s);
  const auto renamed_again = [&] {
    AppRun run = run_phase("run", s.query("&rounds=1"));
    ASSERT_TRUE(run.report && (*run.report)["ok"] == true) << run.output;
  };
  renamed_again();

  // Which operations are the restores': those after the start-up's own.
  const std::string restored = "&restore=f1,f2";
  AppRun idle = run_phase("restore", s.query());
  ASSERT_TRUE(idle.report && (*idle.report)["ok"] == true) << idle.output;
  AppRun whole = run_phase("restore", s.query(restored));
  ASSERT_TRUE(whole.report && (*whole.report)["ok"] == true) << whole.output;
  EXPECT_EQ((*whole.report)["result"]["outcomes"], json({"restore f1 true", "restore f2 true"}));
  const long first = idle.report->at("operations").get<long>() + 1;
  const long last = whole.report->at("operations").get<long>();
  ASSERT_GT(last, first);
  expect_nothing_lost(s, *run_phase("check", s.query()).report);

  for (long at = first; at <= last && !HasFailure(); ++at) {
    for (const char* when : {":before", ":after"}) {
      renamed_again();
      const std::string kill = std::to_string(at) + when;
      SCOPED_TRACE("restore killed at " + kill);
      run_phase("restore", s.query(restored), kill);
      AppRun check = run_phase("check", s.query());
      ASSERT_TRUE(check.report) << check.output;
      expect_nothing_lost(s, *check.report);
    }
  }
}

// A small file system of its own, mounted for the test and gone with it.
struct SmallDisk {
  fs::path at;
  bool mounted = false;
  SmallDisk(const fs::path& where, const std::string& size) : at(where) {
    fs::create_directories(at);
    mounted = ::mount("torture", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

// The drawings and the output folder on it; with the parameter, the program's database too.
class NearlyFullDisk : public ::testing::TestWithParam<bool> {};

TEST_P(NearlyFullDisk, FailedWritesLeaveNothingBehindAndNoFileIsLost) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  TempHome home;
  SmallDisk disk(fs::path(home.dir()) / "small", "512k");
  if (!disk.mounted) GTEST_SKIP() << "mounting a small tmpfs is not allowed here (needs root or CAP_SYS_ADMIN)";
  const bool database_too = GetParam();
  if (database_too) {
    fs::create_directories(disk.at / "config");
    setenv("XDG_CONFIG_HOME", (disk.at / "config").c_str(), 1);
  }
  Session s = make_session(disk.at, true, fs::path(home.dir()) / "copies", 64 * 1024);
  AppRun setup = run_phase("setup", s.query());
  ASSERT_TRUE(setup.report && (*setup.report)["ok"] == true) << setup.output;
  add_bystander(s);
  // Room left for about two copies of six; none at all where the database must write too.
  const auto space = fs::space(disk.at);
  write_all(disk.at / "filler", std::string(space.available - (database_too ? 80 : 150) * 1024, 'f'));

  AppRun full = run_phase("run", s.query("&rounds=1"));
  ASSERT_TRUE(full.report && (*full.report)["ok"] == true) << full.output;
  int exported = 0, failed = 0;
  for (const json& line : (*full.report)["result"]["outcomes"]) {
    const std::string text = line;
    if (text.starts_with("export") && text.find(" exported") != std::string::npos) ++exported;
    // Told as failures, never as success; with the database full, moves it cannot note are
    // not made.
    if (text.find(" failed") != std::string::npos) ++failed;
  }
  if (!database_too) {
    EXPECT_GT(exported, 0) << full.report->dump();
  }
  EXPECT_GT(failed, 0) << "the disk was not full enough to fail a write: " << full.report->dump();
  fs::remove(disk.at / "filler");
  AppRun check = run_phase("check", s.query());
  ASSERT_TRUE(check.report) << check.output;
  expect_nothing_lost(s, *check.report);
  // A failed write takes its temporary file with it.
  for (const auto& e : fs::directory_iterator(s.src)) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(SmallDisk, NearlyFullDisk, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DatabaseToo" : "FilesOnly"; });

}  // namespace
