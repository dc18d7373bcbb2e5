#include "discovery/zip_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/zip_fixture.h"

namespace tf {
namespace {

using namespace std::string_literals;
using testing::build_zip;
using testing::RawEntry;
using testing::TempDir;
using testing::write_file;
using testing::write_zip;
using testing::ZipItem;

constexpr uint64_t kNoLimit = UINT64_MAX;

ZipArchive open_ok(const std::filesystem::path& file) {
  auto zip = ZipArchive::open(file);
  if (!zip) ADD_FAILURE() << "cannot open " << file << ": " << zip.error().message;
  return std::move(zip).value();
}

// Reads every entry; "<unreadable>" stands for an entry that is refused.
std::vector<std::pair<std::string, std::string>> read_all(const ZipArchive& zip,
                                                          uint64_t limit = kNoLimit) {
  std::vector<std::pair<std::string, std::string>> out;
  for (uint64_t i = 0; i < zip.entry_count(); ++i) {
    const auto entry = zip.entry(i);
    if (!entry) {
      out.emplace_back("<inaccessible>", "");
      continue;
    }
    out.emplace_back(entry->name, zip.read(i, *entry, limit).value_or("<unreadable>"));
  }
  return out;
}

using Contents = std::vector<std::pair<std::string, std::string>>;

TEST(ZipArchiveTest, ReadsStoredAndDeflatedEntriesInBothLayouts) {
  TempDir tmp;
  const std::string big(200000, 'q');  // spans several deflate blocks
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "classic");
    write_file(tmp / "a.zip", build_zip({{"stored.py", "print(1)\n", 0},
                                         {"deflated.py", big, 8},
                                         {"empty.py", "", 8},
                                         {"dir/", "", 0}},
                                        zip64));
    const ZipArchive zip = open_ok(tmp / "a.zip");
    EXPECT_EQ(
        read_all(zip),
        (Contents{
            {"stored.py", "print(1)\n"}, {"deflated.py", big}, {"empty.py", ""}, {"dir/", ""}}));
    EXPECT_FALSE(zip.entry(0)->is_directory());
    EXPECT_TRUE(zip.entry(3)->is_directory());
  }
}

TEST(ZipArchiveTest, ReadsArchivesWrittenByLibzip) {
  TempDir tmp;
  write_zip(tmp / "a.zip",
            std::vector<ZipItem>{{"m.py", "x = 1\n"}, {"s.py", "y = 2\n", ZIP_CM_STORE}});
  EXPECT_EQ(read_all(open_ok(tmp / "a.zip")), (Contents{{"m.py", "x = 1\n"}, {"s.py", "y = 2\n"}}));
}

TEST(ZipArchiveTest, NamesKeepTheirStoredBytes) {
  TempDir tmp;
  write_file(tmp / "a.zip",
             build_zip({{"x.py\0../../evil"s, "1"}, {"dir\\f\xff.py", "2"}, {"ok.py", "3"}}));
  const ZipArchive zip = open_ok(tmp / "a.zip");
  EXPECT_EQ(zip.entry(0)->name, "x.py\0../../evil"s);
  EXPECT_EQ(zip.entry(1)->name, "dir\\f\xff.py");
  EXPECT_FALSE(zip.entry(1)->is_directory());
  EXPECT_EQ(zip.entry(2)->name, "ok.py");
}

TEST(ZipArchiveTest, RefusesContentThatDoesNotMatchTheDeclaredSize) {
  TempDir tmp;
  write_file(tmp / "lies.zip", build_zip({
                                   {"longer_stored.py", std::string(100, 'A'), 0, 10},
                                   {"longer_deflated.py", std::string(100, 'B'), 8, 10},
                                   {"shorter_stored.py", "BBBBB", 0, 50},
                                   {"shorter_deflated.py", "BBBBB", 8, 50},
                                   {"declared_empty.py", "data", 0, 0},
                                   {"honest.py", "ok", 0},
                               }));
  EXPECT_EQ(read_all(open_ok(tmp / "lies.zip")), (Contents{{"longer_stored.py", "<unreadable>"},
                                                           {"longer_deflated.py", "<unreadable>"},
                                                           {"shorter_stored.py", "<unreadable>"},
                                                           {"shorter_deflated.py", "<unreadable>"},
                                                           {"declared_empty.py", "<unreadable>"},
                                                           {"honest.py", "ok"}}));
}

TEST(ZipArchiveTest, RefusesABombThatExpandsPastItsDeclaredSize) {
  TempDir tmp;
  write_zip(tmp / "honest.zip", std::vector<ZipItem>{{"bomb.py", std::string(4'000'000, '\0')}});
  const std::string honest = testing::read_file(tmp / "honest.zip");
  ASSERT_LT(honest.size(), 100'000u);  // really compressed
  write_file(tmp / "bomb.zip", testing::with_declared_size(honest, 1000));

  const ZipArchive zip = open_ok(tmp / "bomb.zip");
  ASSERT_EQ(zip.entry(0)->size, 1000u);
  EXPECT_EQ(zip.read(0, *zip.entry(0), kNoLimit), std::nullopt);
}

TEST(ZipArchiveTest, ReadsOnlyUnencryptedStoredAndDeflatedEntries) {
  ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1)) << "libzip without bzip2";
  ASSERT_TRUE(zip_encryption_method_supported(ZIP_EM_AES_256, 1)) << "libzip without AES";
  TempDir tmp;
  write_zip(tmp / "a.zip", std::vector<ZipItem>{{"bz.py", "bzip2\n", ZIP_CM_BZIP2},
                                                {"secret.py", "hidden\n", ZIP_CM_DEFLATE, "pw"},
                                                {"plain.py", "plain\n"}});
  const ZipArchive zip = open_ok(tmp / "a.zip");
  EXPECT_EQ(zip.entry(0)->method, ZIP_CM_BZIP2);
  EXPECT_TRUE(zip.entry(1)->encrypted);
  EXPECT_EQ(read_all(zip), (Contents{{"bz.py", "<unreadable>"},
                                     {"secret.py", "<unreadable>"},
                                     {"plain.py", "plain\n"}}));
}

TEST(ZipArchiveTest, RefusesEntriesDeclaredLargerThanTheCallersBound) {
  TempDir tmp;
  write_file(tmp / "a.zip", build_zip({{"ten.py", "0123456789"}}));
  const ZipArchive zip = open_ok(tmp / "a.zip");
  EXPECT_EQ(zip.read(0, *zip.entry(0), 9), std::nullopt);
  EXPECT_EQ(zip.read(0, *zip.entry(0), 10), "0123456789");
}

TEST(ZipArchiveTest, TellsAnUnopenableFileFromACorruptArchive) {
  TempDir tmp;
  write_file(tmp / "bad.zip", "this is not a zip archive");
  auto missing = ZipArchive::open(tmp / "missing.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ZipOpenError::Kind::kCannotOpen);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");

  auto corrupt = ZipArchive::open(tmp / "bad.zip");
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().kind, ZipOpenError::Kind::kCorrupt);
  EXPECT_EQ(corrupt.error().message, "Not a zip archive");
}

}  // namespace
}  // namespace tf
