/*
 * Checks that unpacking can only add new files directly inside one directory.
 * ExtractionDirectory::create opens or makes a directory below a root and returns an errno value
 * when it cannot; write_new_file then refuses existing names, links and anything but a plain file
 * name. The tests plant links and files first and afterwards look at the disk for damage.
 */
#include "discovery/extraction_directory.h"

#include <gtest/gtest.h>

#include "discovery/zip_fixture.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(ExtractionDirectoryTest, CreatesFilesOnlyWhereNothingExists) {
  TempDir tmp;
  write_file(tmp / "outside" / "target.py", "teacher's file");
  const fs::path root = tmp / "root";
  auto dir = ExtractionDirectory::create(root, root / "alice");
  ASSERT_TRUE(dir);
  // The links are planted after create, so it is the write itself that has to refuse them. The
  // dangling one matters most: an ordinary open for writing would follow it and create
  // outside/new.py.
  fs::create_symlink(tmp / "outside" / "target.py", root / "alice" / "linked.py");
  fs::create_symlink(tmp / "outside" / "new.py", root / "alice" / "dangling.py");
  write_file(root / "alice" / "old.py", "earlier run");

  EXPECT_TRUE(dir->write_new_file("fresh.py", "fresh"));
  EXPECT_EQ(read_file(root / "alice" / "fresh.py"), "fresh");
  for (const char* name : {"linked.py", "dangling.py", "old.py", "fresh.py"}) {
    EXPECT_TRUE(dir->has(name)) << name;
    EXPECT_FALSE(dir->write_new_file(name, "overwrite")) << name;
  }
  EXPECT_FALSE(dir->has("absent.py"));
  EXPECT_EQ(read_file(tmp / "outside" / "target.py"), "teacher's file");
  EXPECT_FALSE(fs::exists(tmp / "outside" / "new.py"));
  EXPECT_EQ(read_file(root / "alice" / "old.py"), "earlier run");
  EXPECT_EQ(read_file(root / "alice" / "fresh.py"), "fresh");
}

TEST(ExtractionDirectoryTest, RefusesNamesThatAreNotOneComponent) {
  TempDir tmp;
  auto dir = ExtractionDirectory::create(tmp.path(), tmp / "d");
  ASSERT_TRUE(dir);
  for (const char* name : {"", ".", "..", "../x.py", "a/b.py"}) {
    EXPECT_FALSE(dir->write_new_file(name, "x")) << name;
  }
  // Only the directory made by create is there, so no refused name left a file behind, neither in
  // d nor beside it.
  EXPECT_EQ(testing::tree(tmp.path()), std::vector<std::string>{"d"});
}

TEST(ExtractionDirectoryTest, ReportsWhyItCannotBeCreated) {
  TempDir tmp;
  write_file(tmp / "root" / "file", "");
  fs::create_directory_symlink(tmp.path(), tmp / "root" / "up");

  auto over_file = ExtractionDirectory::create(tmp / "root", tmp / "root" / "file");
  ASSERT_FALSE(over_file);
  EXPECT_EQ(over_file.error(), ENOTDIR);

  // The link "up" leads to the parent of root, so up/root is the root itself again. It is still
  // refused with ELOOP, because the path goes through a link.
  auto the_root = ExtractionDirectory::create(tmp / "root", tmp / "root" / "up" / "root");
  ASSERT_FALSE(the_root);
  EXPECT_EQ(the_root.error(), ELOOP);

  auto escaping = ExtractionDirectory::create(tmp / "root", tmp / "root" / "up");
  ASSERT_FALSE(escaping);
  EXPECT_EQ(escaping.error(), ELOOP);
}

}  // namespace
}  // namespace tf
