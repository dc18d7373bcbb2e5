/*
 * Checks how specifications are loaded from real files, in a folder made for each test.
 * load_specs_from_dir picks the spec files of a folder and loads them in name order, load_spec
 * reads one file and adjusts the paths in it, and resolve_spec_path decides where a named file is
 * looked for. The working folder belongs to the whole process, so tests that change it put it back
 * before they check results.
 */
#include "spec/spec_loader.h"
#include "spec/spec_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tf {
namespace {

namespace fs = std::filesystem;

// cases stands before [meta] because in TOML a key after a table header belongs to that table.
const char* kValid = "cases = []\n[meta]\nname = \"N\"\nfile = \"f.py\"\nlanguage = \"python\"\n";

class SpecLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tf_spec_XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is complete before
    // the loader opens the file.
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  // A valid specification whose name tells, after loading, which file it came from.
  static std::string named(const std::string& name) {
    return "cases = []\n[meta]\nname = \"" + name + "\"\nfile = \"f.py\"\nlanguage = \"python\"\n";
  }

  fs::path root_;
};

TEST_F(SpecLoaderTest, LoadsTomlEntriesInNameOrder) {
  write("b.toml", named("b"));
  write("a.toml", named("a"));
  write("B.toml", named("B"));
  write("notes.txt", "x");
  write(".toml", "garbage");
  write(".x.toml", named("hidden"));
  write("A.TOML", "garbage");
  write("sub/c.toml", named("c"));
  auto specs = load_specs_from_dir(root_);
  ASSERT_TRUE(specs.ok()) << specs.error().text();
  std::vector<std::string> names;
  for (const TestSpec& s : *specs) names.push_back(s.meta.name);
  // The order is that of the bytes in the file names: ".x.toml" < "B.toml" < "a.toml" < "b.toml".
  // The bare name ".toml", the uppercase extension and the subfolder are passed over; the
  // "garbage" texts would fail the load if they were read.
  EXPECT_EQ(names, (std::vector<std::string>{"hidden", "B", "a", "b"}));
}

TEST_F(SpecLoaderTest, EmptyAndUppercaseOnlyDirectoriesLoadNothing) {
  // The text is valid, so an empty result means that the file was skipped, not that it held
  // nothing.
  write("A.TOML", kValid);
  auto specs = load_specs_from_dir(root_);
  ASSERT_TRUE(specs.ok());
  EXPECT_TRUE(specs->empty());
}

TEST_F(SpecLoaderTest, FirstBadFileFailsTheWholeDirectory) {
  // This file is valid and comes first, yet its specification is not returned once b.toml fails.
  write("a.toml", kValid);
  write("b.toml", "[meta\n");
  auto specs = load_specs_from_dir(root_);
  ASSERT_FALSE(specs.ok());
  std::string text = specs.error().text();
  std::string prefix = "TOML parse error in " + (root_ / "b.toml").string() + ": TOML parse error at line 1";
  // rfind with position 0 can match only at the start, so this is a prefix test. The column and
  // the parser's reason are left open.
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
}

TEST_F(SpecLoaderTest, DirectoryErrors) {
  write("file.toml", kValid);
  auto not_dir = load_specs_from_dir(root_ / "file.toml");
  ASSERT_FALSE(not_dir.ok());
  EXPECT_EQ(not_dir.error().text(), "not a directory: " + (root_ / "file.toml").string());
  auto missing = load_specs_from_dir(root_ / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "not a directory: " + (root_ / "nope").string());
  // A directory named like a spec file is kept, then fails to read.
  fs::create_directories(root_ / "d" / "x.toml");
  auto dir_entry = load_specs_from_dir(root_ / "d");
  ASSERT_FALSE(dir_entry.ok());
  EXPECT_EQ(dir_entry.error().text(),
            "IO error reading " + (root_ / "d" / "x.toml").string() + ": Is a directory (os error 21)");
}

TEST_F(SpecLoaderTest, UnreadableAndNonUtf8Files) {
  // The bytes 0xff and 0xfe never occur in UTF-8. They sit in a TOML comment, yet the file is
  // refused as unreadable, before any TOML error.
  write("bad.toml", std::string("cases = []\n# \xff\xfe\n"));
  auto r = load_spec(root_ / "bad.toml");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "IO error reading " + (root_ / "bad.toml").string() + ": stream did not contain valid UTF-8");
  auto missing = load_spec(root_ / "missing.toml");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(),
            "IO error reading " + (root_ / "missing.toml").string() + ": No such file or directory (os error 2)");
}

TEST_F(SpecLoaderTest, ImportsBecomeRelativeToTheSpecDirectory) {
  std::string text = "cases = []\n[meta]\nname = \"n\"\nfile = \"f.py\"\nlanguage = \"python\"\n"
                     "imports = [\"lib/util.py\", \"/abs/x.py\", \"../shared.py\"]\n";
  write("specs/hw1.toml", text);
  auto r = load_spec(root_ / "specs" / "hw1.toml");
  ASSERT_TRUE(r.ok()) << r.error().text();
  std::string dir = (root_ / "specs").string();
  // Entries are joined to the folder but not simplified, so "/../" stays in the path. The absolute
  // entry is left alone.
  EXPECT_EQ(r->meta.imports, (std::vector<std::string>{dir + "/lib/util.py", "/abs/x.py", dir + "/../shared.py"}));
  // A bare file name has no parent: entries stay as written.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // From inside the folder the file can be named without a folder part.
  ASSERT_EQ(chdir((root_ / "specs").c_str()), 0);
  auto bare = load_spec("hw1.toml");
  // Restored before the result is checked, because a failed ASSERT leaves the test at once.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->meta.imports[0], "lib/util.py");
}

TEST_F(SpecLoaderTest, TeacherFilesAreFoundBesideTheSpecThenInTheWorkingFolder) {
  // One reference beside the specification, one checker script only in the
  // working folder, one setup script nowhere.
  std::string text = "[meta]\nname = \"n\"\nfile = \"f.py\"\nlanguage = \"python\"\nfunction = \"f\"\n"
                     "[[setup]]\nid = \"s\"\nfile = \"make.py\"\n"
                     "[[cases]]\nname = \"a\"\ncheck = { python = \"judge.py\" }\n"
                     "[[cases]]\nname = \"b\"\n[cases.parametrize]\ncount = 1\n"
                     "[cases.parametrize.oracle]\nreference = \"../ref/f.py\"\n";
  write("specs/hw1.toml", text);
  write("ref/f.py", "def f(): pass\n");
  write("judge.py", "");
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // judge.py exists only in root_, so root_ has to be the working folder while both calls run.
  ASSERT_EQ(chdir(root_.c_str()), 0);
  auto r = load_spec(root_ / "specs" / "hw1.toml");
  const ResolvedSpecPath judge = resolve_spec_path("judge.py", root_ / "specs" / "hw1.toml");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(r.ok()) << r.error().text();
  const std::string dir = (root_ / "specs").string();
  // Found beside the specification: specs/../ref/f.py is the file written above.
  EXPECT_EQ(r->cases[1].parametrize->oracle.reference, dir + "/../ref/f.py");
  // Not beside the specification but in the working folder, so the entry stays as written.
  EXPECT_EQ(r->cases[0].check->spec().python, "judge.py");
  EXPECT_EQ(judge.base, PathBase::kWorkingFolder);
  // Not found anywhere: named where it was looked for beside the spec.
  EXPECT_EQ(r->setup[0].file, dir + "/make.py");
  // An absolute path does not depend on the working folder, so this call may come after the change
  // back.
  EXPECT_EQ(resolve_spec_path("/abs/x.py", root_ / "specs" / "hw1.toml").base, PathBase::kAsWritten);
}

}  // namespace
}  // namespace tf
