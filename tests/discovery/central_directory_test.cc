/*
 * Checks read_central_directory_names against archives built in memory. names_of writes the bytes
 * to a temporary file and hands the reader only an open descriptor. One test expects the stored
 * names back unchanged from both zip layouts; the other damages a good archive byte by byte and
 * expects nullopt, not a partial list.
 */
#include "discovery/central_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "discovery/zip_fixture.h"
#include "base/unique_fd.h"

namespace tf {
namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;

std::optional<Names> names_of(const std::string& archive_bytes) {
  testing::TempDir tmp;
  testing::write_file(tmp / "a.zip", archive_bytes);
  UniqueFd fd(::open((tmp / "a.zip").c_str(), O_RDONLY));
  return read_central_directory_names(fd.get());
}

TEST(CentralDirectoryTest, ReadsRawNamesInBothLayouts) {
  const std::vector<testing::RawEntry> entries = {
      {"a\0b.py"s, "1"}, {"dir/", ""}, {"c\\d.py", "22"}};
  for (bool zip64 : {false, true}) {
    // A name with a NUL inside, a folder entry and a backslash all come back exactly as stored,
    // since no cleaning happens at this level.
    EXPECT_EQ(names_of(testing::build_zip(entries, zip64)), (Names{"a\0b.py"s, "dir/", "c\\d.py"}))
        << (zip64 ? "zip64" : "classic");
  }
  // An archive without entries is valid: it gives an empty list, which differs from the nullopt of
  // an unreadable one.
  EXPECT_EQ(names_of(testing::build_zip({})), Names{});
}

TEST(CentralDirectoryTest, GivesUpOnLayoutsItCannotTrust) {
  const std::string good = testing::build_zip({{"x.py", "print(1)"}});
  // Without a comment the end record is the last 22 bytes. In it, offset 10 is the low byte of the
  // total entry count and offset 19 the high byte of the directory's offset, so 0x7f there points
  // some 2 GB into a tiny file.
  const size_t end = good.size() - 22;
  std::string entries_overflow = good;
  entries_overflow[end + 10] = '\x09';  // nine entries claimed, one present
  std::string offset_past_end = good;
  offset_past_end[end + 19] = '\x7f';
  std::string bad_signature = good;
  bad_signature[good.find("PK\x01\x02")] = 'X';

  for (const std::string& bytes : {std::string("PK"), good.substr(0, good.size() - 1),
                                   entries_overflow, offset_past_end, bad_signature}) {
    EXPECT_EQ(names_of(bytes), std::nullopt);
  }
}

}  // namespace
}  // namespace tf
