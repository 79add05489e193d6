// The release archive reader over archives built here byte by byte, and one made by tar.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "shell/services/updater/release_archive.h"
#include "shell/services/updater/update_error.h"
#include "tests/unit/updater_signing.h"

namespace {

using namespace shell::services::updater;

struct Member {
  std::string name;
  char type = '0';
  std::string content;
  std::string prefix;  // in a GNU header: the access and change times
  bool gnu = false;
};

std::string tar_header(const Member& m) {
  std::string h(512, '\0');
  std::memcpy(h.data(), m.name.data(), std::min<std::size_t>(m.name.size(), 100));
  std::snprintf(h.data() + 100, 8, "%07o", 0755);
  std::snprintf(h.data() + 108, 8, "%07o", 0);
  std::snprintf(h.data() + 116, 8, "%07o", 0);
  std::snprintf(h.data() + 124, 12, "%011lo", static_cast<unsigned long>(m.content.size()));
  std::snprintf(h.data() + 136, 12, "%011o", 0);
  h[156] = m.type;
  std::memcpy(h.data() + 257, m.gnu ? "ustar  " : "ustar\0" "00", 8);
  std::memcpy(h.data() + 345, m.prefix.data(), std::min<std::size_t>(m.prefix.size(), 155));
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h.data() + 148, 8, "%06o", sum);
  return h;
}

std::string tar(const std::vector<Member>& members) {
  std::string out;
  for (const auto& m : members) {
    out += tar_header(m);
    out += m.content;
    out.append((512 - m.content.size() % 512) % 512, '\0');
  }
  out.append(1024, '\0');
  return out;
}

std::string gzip(std::string_view data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const std::string kExe = "\x7f" "ELF new build " + std::string(700, 'x');

std::string outcome(std::string_view archive, std::size_t cap = 1 << 20) {
  try {
    return extract_executable(archive, "lunvar", cap) == kExe ? "" : "wrong bytes";
  } catch (const UpdateError& e) {
    return e.what();
  }
}

TEST(UpdaterArchive, TakesOnlyTheExecutableAndRefusesEverythingElse) {
  const Member exe{"lunvar", '0', kExe, ""};
  auto with = [](Member m) { return m; };
  struct Case {
    const char* name;
    std::string archive;
    const char* error;  // "" when the executable comes out
  };
  std::string damaged = tar({exe});
  damaged[10] ^= 1;
  std::string short_member = tar({exe}).substr(0, 512 + 100);
  const Case cases[] = {
      {"plain member", gzip(tar({exe})), ""},
      {"dot-slash member", gzip(tar({{"./lunvar", '0', kExe, ""}})), ""},
      {"old-style type", gzip(tar({{"lunvar", '\0', kExe, ""}})), ""},
      {"GNU header with times", gzip(tar({{"lunvar", '0', kExe, "14723543254 14723543254", true}})), ""},
      {"absolute path", gzip(tar({{"/usr/bin/lunvar", '0', kExe, ""}})), "absolute path: /usr/bin/lunvar"},
      {"absolute through the prefix", gzip(tar({{"lunvar", '0', kExe, "/usr/bin"}})), "absolute path"},
      {"parent folder", gzip(tar({{"../lunvar", '0', kExe, ""}})), "outside its folder: ../lunvar"},
      {"parent folder inside", gzip(tar({{"a/../../lunvar", '0', kExe, ""}})), "outside its folder"},
      {"symbolic link", gzip(tar({{"lunvar", '2', "", ""}})), "link, which is refused"},
      {"hard link", gzip(tar({{"lunvar", '1', "", ""}})), "link, which is refused"},
      {"link before the executable", gzip(tar({{"evil", '2', "", ""}, exe})), "link, which is refused: evil"},
      {"the packed folder's own entry", gzip(tar({{"./", '5', "", ""}, exe})), ""},
      {"another folder entry", gzip(tar({{"bin/", '5', "", ""}, exe})), "not a plain file: bin/"},
      {"pax times", gzip(tar({{"PaxHeaders/lunvar", 'x', "30 mtime=1766135000.123456789\n", ""}, exe})), ""},
      {"pax global header", gzip(tar({{"pax_global_header", 'g', "20 comment=any text\n", ""}, exe})), ""},
      {"pax name", gzip(tar({{"PaxHeaders/x", 'x', "17 path=./lunvar\n", ""}, {"trimmed-name", '0', kExe, ""}})), ""},
      {"pax size", gzip(tar({{"PaxHeaders/x", 'x', "12 size=" + std::to_string(kExe.size()) + "\n", ""}, {"lunvar", '0', kExe + "tail", ""}})), ""},
      {"pax absolute name", gzip(tar({{"PaxHeaders/x", 'x', "24 path=/usr/bin/lunvar\n", ""}, exe})),
       "absolute path: /usr/bin/lunvar"},
      {"pax parent folder", gzip(tar({{"PaxHeaders/x", 'x', "18 path=../lunvar\n", ""}, exe})),
       "outside its folder: ../lunvar"},
      {"pax record of a wrong length", gzip(tar({{"PaxHeaders/x", 'x', "30 path=lunvar\n", ""}, exe})),
       "damaged extended header"},
      {"pax size past the end", gzip(tar({{"PaxHeaders/x", 'x', "17 size=99999999\n", ""}, exe})), "truncated"},
      {"another file", gzip(tar({exe, {"README", '0', "hi", ""}})), "unexpected member: README"},
      {"in a folder", gzip(tar({{"bin/lunvar", '0', kExe, ""}})), "unexpected member: bin/lunvar"},
      {"twice", gzip(tar({exe, with(exe)})), "lunvar twice"},
      {"empty archive", gzip(tar({})), "does not hold lunvar"},
      {"damaged header", gzip(damaged), "damaged header"},
      {"member cut short", gzip(short_member), "truncated"},
      {"gzip cut short", gzip(tar({exe})).substr(0, 60), "truncated"},
      {"not gzip", tar({exe}), "not a valid gzip file"},
      {"data after the end", gzip(tar({exe})) + "junk", "data after its end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = outcome(c.archive);
    if (*c.error == '\0')
      EXPECT_EQ(got, "");
    else
      EXPECT_NE(got.find(c.error), std::string::npos) << got;
  }
}

TEST(UpdaterArchive, StopsInflatingAtTheSizeCap) {
  // Ten megabytes of zeros compress to a few kilobytes.
  const std::string bomb = gzip(tar({{"lunvar", '0', std::string(10 << 20, '\0'), ""}}));
  ASSERT_LT(bomb.size(), 64u << 10);
  EXPECT_NE(outcome(bomb, 1 << 20).find("unpacks to more than 1048576 bytes"), std::string::npos);
}

TEST(UpdaterArchive, ReadsWhatTarMakes) {
  updater_test::TempDir dir;
  updater_test::write_file(dir / "lunvar", kExe);
  updater_test::run("tar -czf '" + dir / "release.tar.gz" + "' -C '" + dir.path() + "' lunvar");
  EXPECT_EQ(outcome(updater_test::read_file(dir / "release.tar.gz")), "");
  // Packing the folder adds a "./" entry before "./lunvar"; pax adds extended headers.
  updater_test::TempDir out, only;
  updater_test::write_file(only / "lunvar", kExe);
  for (std::string format : {"gnu", "ustar", "pax"}) {
    SCOPED_TRACE(format);
    updater_test::run("tar --format=" + format + " -czf '" + out / "folder.tar.gz" + "' -C '" + only.path() + "' .");
    EXPECT_EQ(outcome(updater_test::read_file(out / "folder.tar.gz")), "");
    updater_test::run("tar --format=" + format + " -czf '" + out / "file.tar.gz" + "' -C '" + only.path() + "' lunvar");
    EXPECT_EQ(outcome(updater_test::read_file(out / "file.tar.gz")), "");
  }
}

}  // namespace
