/*
 * Tests the unpacking of the zip files in a submission directory into one folder per archive under
 * .tallyforge_extracted. Each test builds archives in a scratch directory, runs the extractor and
 * compares the returned folders, the warnings and the files then on disk. The cases cover entry
 * names that climb out, limits on size and count, damaged or unreadable archives, links inside and
 * around archives, repeated runs, and failing permissions or writes. Most go through one helper,
 * which also checks that the extractor prints nothing itself.
 */
#include "discovery/archive_extractor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "discovery/zip_fixture.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::build_zip;
using testing::read_file;
using testing::TempDir;
using testing::tree;
using testing::write_file;
using testing::write_zip;
using testing::ZipItem;
using Paths = std::vector<fs::path>;
using Names = std::vector<std::string>;

// What one run gave back, with the warnings joined into a single text so that a test can compare
// them all at once.
struct Extraction {
  Paths dirs;
  std::string warnings;  // the returned warnings as printed lines
};

// The capture has to exist before the call, or output printed by the extractor would be missed.
// Every test that uses this helper therefore checks for silence on stderr too.
Extraction extract(const fs::path& dir) {
  testing::StderrCapture capture;
  std::vector<std::string> warnings;
  Paths dirs = extract_archives(dir, warnings);
  EXPECT_EQ(capture.text(), "");  // warnings are returned, never printed
  return {std::move(dirs), testing::warning_lines(warnings)};
}

// Takes the list by value, so the caller's own stays as it was. It serves comparisons in which the
// order of the results is not being tested.
template <class List>
List sorted(List list) {
  std::sort(list.begin(), list.end());
  return list;
}

std::vector<ZipItem> numbered_files(int count, const std::string& content) {
  std::vector<ZipItem> files;
  for (int i = 0; i < count; ++i) {
    char name[32];
    // The zero padding makes the order of the names match the order of the entries, f009 before
    // f010, so the first and last names on disk show where extraction stopped.
    std::snprintf(name, sizeof name, "f%03d.py", i);
    files.push_back({name, content});
  }
  return files;
}

// Folders inside an archive are dropped, so src/lib/tools.py lands as tools.py. The extension
// matches in any letter case. A directory named x.zip is neither opened as an archive nor searched
// for archives within it.
TEST(ArchiveExtractorTest, UnpacksEachArchiveFlatIntoItsOwnDirectory) {
  TempDir tmp;
  const fs::path sub = tmp / "sub";
  write_zip(sub / "alice_hw1.zip",
            {{"src/main.py", "import tools\n"}, {"src/lib/tools.py", "X = 1\n"}});
  write_zip(sub / "bob.ZIP", {{"b.py", "pass\n"}});
  write_zip(sub / "x.zip" / "inner.zip", {{"i.py", ""}});  // x.zip is a directory
  write_file(sub / "notes.txt", "not an archive");

  const Extraction run = extract(sub);
  const fs::path root = sub / ".tallyforge_extracted";
  EXPECT_EQ(sorted(run.dirs), (Paths{root / "alice_hw1", root / "bob"}));
  EXPECT_EQ(run.warnings, "");
  EXPECT_EQ(tree(root),
            (Names{"alice_hw1", "alice_hw1/main.py", "alice_hw1/tools.py", "bob", "bob/b.py"}));
  EXPECT_EQ(read_file(root / "alice_hw1" / "main.py"), "import tools\n");
  EXPECT_EQ(read_file(root / "alice_hw1" / "tools.py"), "X = 1\n");
}

// An entry is kept under its last name component, with backslashes also taken as separators. It is
// dropped if its path climbs above the archive's root, as a/../../x.py does; a/../w.py stays
// inside and is kept. Names with a NUL byte, Finder and resource fork files, __init__.py and bare
// folders are left out, all without a warning. The s suffix on two names keeps the text after the
// NUL.
TEST(ArchiveExtractorTest, HostileNamesNeverLeaveTheExtractionDirectory) {
  TempDir tmp;
  // The submission lies two levels down, so a file that climbed out by a few steps would still
  // land in the scratch tree and show up in the listing below.
  const fs::path sub = tmp / "top" / "sub";
  write_file(sub / "alice.zip", build_zip({
                                    {"../../etc/x.py", "escape 1"},
                                    {"a/../../x.py", "escape 2"},
                                    {"/abs/y.py", "absolute"},
                                    {"C:\\dir\\z.py", "drive"},
                                    {"a/../w.py", "climbs back in"},
                                    {"nul\0.py"s, "nul in name"},
                                    {"dir\0/n.py"s, "nul in folder"},
                                    {"__MACOSX/._main.py", "resource fork"},
                                    {".DS_Store", "finder"},
                                    {"pkg/__init__.py", "package"},
                                    {"src/", ""},
                                    {"main.py", "main"},
                                    {"a/x.py", "first x"},
                                    {"b/x.py", "second x"},
                                }));

  const Extraction run = extract(sub);
  const fs::path out = sub / ".tallyforge_extracted" / "alice";
  EXPECT_EQ(run.dirs, Paths{out});
  EXPECT_EQ(run.warnings, "");
  // The whole scratch tree: nothing was written anywhere else.
  EXPECT_EQ(
      tree(tmp.path()),
      (Names{"top", "top/sub", "top/sub/.tallyforge_extracted",
             "top/sub/.tallyforge_extracted/alice", "top/sub/.tallyforge_extracted/alice/main.py",
             "top/sub/.tallyforge_extracted/alice/w.py", "top/sub/.tallyforge_extracted/alice/x.py",
             "top/sub/.tallyforge_extracted/alice/y.py", "top/sub/.tallyforge_extracted/alice/z.py",
             "top/sub/alice.zip"}));
  // Four entries end in x.py. The two that climb out come first and are dropped, and of the other
  // two the earlier one wins: b/x.py does not overwrite it.
  EXPECT_EQ(read_file(out / "x.py"), "first x");
  EXPECT_EQ(read_file(out / "y.py"), "absolute");
  EXPECT_EQ(read_file(out / "z.py"), "drive");
  EXPECT_EQ(read_file(out / "w.py"), "climbs back in");
}

// The limit for one entry is 5,000,000 bytes inclusive: exact.py passes and one byte more is
// refused. Only that entry is lost, and those after it are still unpacked.
TEST(ArchiveExtractorTest, SkipsOversizedEntriesAndGoesOn) {
  TempDir tmp;
  write_zip(tmp / "a.zip", {{"big.py", std::string(5'000'001, '\0')},
                            {"exact.py", std::string(5'000'000, '\0')},
                            {"small.py", "x"}});
  const Extraction run = extract(tmp.path());
  EXPECT_EQ(run.warnings, "[WARN] Skipping oversized entry in " + (tmp / "a.zip").native() +
                              ": big.py (5000001 bytes)\n");
  const fs::path out = tmp / ".tallyforge_extracted" / "a";
  EXPECT_EQ(run.dirs, Paths{out});
  EXPECT_EQ(tree(out), (Names{"exact.py", "small.py"}));
  EXPECT_EQ(fs::file_size(out / "exact.py"), 5'000'000u);
}

// Exactly 100 files fit without a warning; the 101st entry triggers it. The first 100 stay on disk
// and the folder is still returned, so a warned archive is cut short and not discarded.
TEST(ArchiveExtractorTest, StopsAtTheFileCountLimitOfEachArchive) {
  struct Case {
    int files;
    bool warned;
  };
  for (const Case c : {Case{150, true}, Case{100, false}, Case{101, true}}) {
    SCOPED_TRACE(c.files);
    TempDir tmp;
    write_zip(tmp / "many.zip", numbered_files(c.files, "pass\n"));
    const Extraction run = extract(tmp.path());
    const fs::path out = tmp / ".tallyforge_extracted" / "many";
    EXPECT_EQ(run.dirs, Paths{out});
    EXPECT_EQ(run.warnings, c.warned ? "[WARN] Archive " + (tmp / "many.zip").native() +
                                           " exceeds file count limit (100), stopping\n"
                                     : "");
    const Names written = tree(out);
    // Asserted first, because front and back need a list that is not empty.
    ASSERT_EQ(written.size(), 100u);
    EXPECT_EQ(written.front(), "f000.py");
    EXPECT_EQ(written.back(), "f099.py");
  }
}

// Together the two archives hold 120 files, more than 100, so a count carried over from one to the
// next would cut the second short.
TEST(ArchiveExtractorTest, CountsTheLimitsAfreshForEveryArchive) {
  TempDir tmp;
  write_zip(tmp / "one.zip", numbered_files(60, "1"));
  write_zip(tmp / "two.zip", numbered_files(60, "2"));
  const Extraction run = extract(tmp.path());
  EXPECT_EQ(run.warnings, "");
  EXPECT_EQ(tree(tmp / ".tallyforge_extracted" / "one").size(), 60u);
  EXPECT_EQ(tree(tmp / ".tallyforge_extracted" / "two").size(), 60u);
}

TEST(ArchiveExtractorTest, StopsAtTheTotalSizeLimit) {
  TempDir tmp;
  // Each file is just under the limit for one entry, so only the total can stop the run. Ten files
  // make 49,999,990 bytes, within 50,000,000; the eleventh would bring it to 54,999,989.
  std::vector<ZipItem> files = numbered_files(11, std::string(4'999'999, '\0'));
  files.push_back({"after.py", "never reached"});
  write_zip(tmp / "huge.zip", files);

  const Extraction run = extract(tmp.path());
  const fs::path out = tmp / ".tallyforge_extracted" / "huge";
  EXPECT_EQ(run.dirs, Paths{out});
  EXPECT_EQ(run.warnings, "[WARN] Archive " + (tmp / "huge.zip").native() +
                              " exceeds total extraction limit (50000000B), stopping\n");
  const Names written = tree(out);
  // The count is what shows that after.py is absent: it would sort before the f names and leave
  // the last name unchanged.
  ASSERT_EQ(written.size(), 10u);
  EXPECT_EQ(written.back(), "f009.py");
}

// The last number of an item is the size its header declares: 100,000 bytes announced as 10, or 5
// announced as 50. Such an entry leaves no file at all, neither cut to the declared size nor
// padded, and no warning. Method 0 is stored and 8 is deflated, so both ways of reading are tried.
TEST(ArchiveExtractorTest, SkipsEntriesWhoseDataBeliesTheirHeader) {
  TempDir tmp;
  write_file(tmp / "lies.zip", build_zip({
                                   {"longer.py", std::string(100'000, 'A'), 0, 10},
                                   {"longer_deflated.py", std::string(100'000, 'B'), 8, 10},
                                   {"shorter.py", "BBBBB", 0, 50},
                                   {"honest.py", "ok", 8},
                               }));
  const Extraction run = extract(tmp.path());
  EXPECT_EQ(run.warnings, "");
  EXPECT_EQ(tree(tmp / ".tallyforge_extracted" / "lies"), Names{"honest.py"});
  EXPECT_EQ(read_file(tmp / ".tallyforge_extracted" / "lies" / "honest.py"), "ok");
}

TEST(ArchiveExtractorTest, ReadsZip64AndSkipsEntriesItCannotRead) {
  TempDir tmp;
  write_file(tmp / "wide.zip",
             build_zip({{"stored.py", "s", 0}, {"deflated.py", "d", 8}}, /*zip64=*/true));
  // A bzip2 entry and an encrypted one are passed over silently, and the readable entry after them
  // still comes out.
  write_zip(tmp / "mixed.zip", std::vector<ZipItem>{{"bz.py", "bzip2", ZIP_CM_BZIP2},
                                                    {"secret.py", "aes", ZIP_CM_DEFLATE, "pw"},
                                                    {"plain.py", "plain"}});
  const Extraction run = extract(tmp.path());
  EXPECT_EQ(run.warnings, "");
  EXPECT_EQ(tree(tmp / ".tallyforge_extracted"),
            (Names{"mixed", "mixed/plain.py", "wide", "wide/deflated.py", "wide/stored.py"}));
}

// Only bad.zip is reported. For std::filesystem a leading dot belongs to the stem, so ".zip" has
// no extension and is never looked at.
TEST(ArchiveExtractorTest, WarnsAboutCorruptArchivesAndLeavesThemOut) {
  TempDir tmp;
  write_file(tmp / "bad.zip", "PK\x03\x04 but nothing else");
  write_file(tmp / ".zip", "corrupt too, but a hidden name with no extension is no archive");
  const Extraction run = extract(tmp.path());
  EXPECT_EQ(run.dirs, Paths{});
  EXPECT_EQ(run.warnings, "[WARN] Skipping corrupt archive " + (tmp / "bad.zip").native() +
                              ": Not a zip archive\n");
  // The root folder is not created until there is something to put in it.
  EXPECT_FALSE(fs::exists(tmp / ".tallyforge_extracted"));
}

// Only the last extension is removed, so alice.hw1.zip keeps its inner dot. A stem that is not
// valid UTF-8, or that is "." or "..", is replaced by "unknown": "...zip" has the stem "..", which
// as a folder name would point back at the submission itself.
TEST(ArchiveExtractorTest, NamesTheExtractionDirectoryAfterTheArchivesStem) {
  struct Case {
    std::string archive;
    std::string directory;
  };
  const std::vector<Case> cases = {
      {"alice.hw1.zip", "alice.hw1"},
      {"archive.ZIP", "archive"},
      {"b.Zip", "b"},
      {"\xff\xfe.zip", "unknown"},
      // "." and ".." would be the extraction root and the submission directory
      {"..zip", "unknown"},
      {"...zip", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    TempDir tmp;
    write_zip(tmp / "sub" / c.archive, {{"m.py", "1"}});
    const Extraction run = extract(tmp / "sub");
    EXPECT_EQ(run.dirs, Paths{tmp / "sub" / ".tallyforge_extracted" / c.directory});
    // Sorted because the archive's place in the list varies: "..zip" comes before
    // .tallyforge_extracted and alice.hw1.zip after it. Listing the whole scratch directory would
    // also reveal a file written beside the intended folder.
    EXPECT_EQ(tree(tmp.path()),
              sorted(Names{"sub", "sub/" + c.archive, "sub/.tallyforge_extracted",
                           "sub/.tallyforge_extracted/" + c.directory,
                           "sub/.tallyforge_extracted/" + c.directory + "/m.py"}));
  }
}

// A folder with anything in it counts as already unpacked, and the archive is not compared with
// it.
TEST(ArchiveExtractorTest, ReusesANonEmptyExtractionDirectoryAndRefillsAnEmptyOne) {
  TempDir tmp;
  const fs::path out = tmp / ".tallyforge_extracted" / "alice";
  write_zip(tmp / "alice.zip", {{"main.py", "v1"}});
  EXPECT_EQ(extract(tmp.path()).dirs, Paths{out});

  // The changed archive has no effect while main.py from the first run is there: the text stays v1
  // and extra.py does not appear.
  write_zip(tmp / "alice.zip", {{"main.py", "v2"}, {"extra.py", "v2"}});
  const Extraction second = extract(tmp.path());
  EXPECT_EQ(second.dirs, Paths{out});
  EXPECT_EQ(second.warnings, "");
  EXPECT_EQ(tree(out), Names{"main.py"});
  EXPECT_EQ(read_file(out / "main.py"), "v1");

  // Removing its only file leaves the folder empty, which counts as not yet unpacked, so the new
  // contents go in.
  fs::remove(out / "main.py");
  EXPECT_EQ(extract(tmp.path()).dirs, Paths{out});
  EXPECT_EQ(tree(out), (Names{"extra.py", "main.py"}));
  EXPECT_EQ(read_file(out / "main.py"), "v2");
}

// The result is built from the archives found in this run, not from the folders an earlier run
// made, so work whose archive was withdrawn is not returned.
TEST(ArchiveExtractorTest, ReturnsOnlyDirectoriesOfArchivesStillPresent) {
  TempDir tmp;
  write_zip(tmp / "old.zip", {{"m.py", "1"}});
  extract(tmp.path());
  fs::remove(tmp / "old.zip");
  EXPECT_EQ(extract(tmp.path()).dirs, Paths{});
}

TEST(ArchiveExtractorTest, NeverWritesThroughAPlantedLink) {
  TempDir tmp;
  write_file(tmp / "outside" / "target.py", "teacher's file");
  write_zip(tmp / "sub" / "alice.zip", {{"main.py", "student code"}, {"other.py", "more"}});
  const fs::path out = tmp / "sub" / ".tallyforge_extracted" / "alice";
  fs::create_directories(out);
  // Writing main.py by its plain name would follow this link and replace the file outside.
  fs::create_symlink(tmp / "outside" / "target.py", out / "main.py");

  // The planted link makes the directory a previous extraction: nothing is
  // written into it, least of all through the link.
  const Extraction run = extract(tmp / "sub");
  EXPECT_EQ(run.dirs, Paths{out});
  EXPECT_EQ(read_file(tmp / "outside" / "target.py"), "teacher's file");
  EXPECT_EQ(tree(out), Names{"main.py"});
  // The link is left as it was found, neither replaced nor removed.
  EXPECT_TRUE(fs::is_symlink(out / "main.py"));
}

// In a zip a symbolic link is an entry whose data is the target path. A target within the archive
// is resolved from the link's own folder, so src/lab.py finds src/impl.py, and the result is an
// ordinary file with that content. The link comes before its target here, so resolving it cannot
// depend on the target being already written.
TEST(ArchiveExtractorTest, ALinkEntryIsWrittenAsItsTargetOrRefused) {
  TempDir tmp;
  ZipItem inside{"src/lab.py", "impl.py"};
  inside.link = true;
  ZipItem climbing{"lab2.py", "../reference/solution.py"};
  climbing.link = true;
  ZipItem absolute{"lab3.py", "/etc/passwd"};
  absolute.link = true;
  ZipItem nowhere{"lab4.py", "gone.py"};
  nowhere.link = true;
  write_zip(tmp / "alice.zip", {inside, {"src/impl.py", "def f():\n    return 1\n"}, climbing, absolute, nowhere});

  testing::StderrCapture capture;
  // Called directly and not through the helper, since the notes come back only from this function.
  const ArchiveUnpacking unpacked = unpack_archive(tmp.path(), "alice.zip");
  EXPECT_EQ(capture.text(), "");
  const std::string warnings = testing::warning_lines(unpacked.warnings);
  const fs::path out = tmp / ".tallyforge_extracted" / "alice";
  ASSERT_EQ(unpacked.directory, out);
  EXPECT_EQ(tree(out), (Names{"impl.py", "lab.py"}));
  EXPECT_FALSE(fs::is_symlink(out / "lab.py"));
  EXPECT_EQ(read_file(out / "lab.py"), "def f():\n    return 1\n");
  const Names notes{
      "lab2.py in alice.zip is a symbolic link that leads outside the submission; it is not graded",
      "lab3.py in alice.zip is a symbolic link that leads outside the submission; it is not graded",
      "lab4.py in alice.zip is a symbolic link that leads to no file of the submission; it is not graded",
  };
  EXPECT_EQ(unpacked.notes, notes);
  // Each warning is its note with the prefix in front, so the two lists must stay in step.
  EXPECT_EQ(warnings, "[WARN] " + notes[0] + "\n[WARN] " + notes[1] + "\n[WARN] " + notes[2] + "\n");
}

// Following the link would bring a file from outside into the submission's work. Refusal comes
// before any folder is made, and it is reported, unlike an archive that cannot be opened.
TEST(ArchiveExtractorTest, AnArchiveThatIsALinkIsNeverUnpacked) {
  TempDir tmp;
  write_zip(tmp / "elsewhere" / "solution.zip", {{"lab.py", "answer"}});
  fs::create_directories(tmp / "sub");
  fs::create_symlink(tmp / "elsewhere" / "solution.zip", tmp / "sub" / "eve.zip");
  const Extraction run = extract(tmp / "sub");
  EXPECT_EQ(run.dirs, Paths{});
  EXPECT_EQ(run.warnings, "[WARN] eve.zip is a symbolic link to an archive; it is not unpacked or graded\n");
  EXPECT_FALSE(fs::exists(tmp / "sub" / ".tallyforge_extracted"));
}

TEST(ArchiveExtractorTest, RefusesAnExtractionDirectoryLinkedOutsideTheRoot) {
  // Both states matter, because they take different paths in an ordinary run: an empty folder
  // would be filled, and a non-empty one would be returned as an earlier extraction.
  for (bool outside_empty : {true, false}) {
    SCOPED_TRACE(outside_empty ? "empty target" : "non-empty target");
    TempDir tmp;
    fs::create_directories(tmp / "outside");
    if (!outside_empty) write_file(tmp / "outside" / "private.py", "secret");
    write_zip(tmp / "sub" / "alice.zip", {{"main.py", "student code"}});
    const fs::path root = tmp / "sub" / ".tallyforge_extracted";
    fs::create_directories(root);
    fs::create_directory_symlink(tmp / "outside", root / "alice");

    const Extraction run = extract(tmp / "sub");
    EXPECT_EQ(run.dirs, Paths{});
    // The refusal appears as the Linux error ELOOP, number 40, although there is just one link.
    EXPECT_EQ(run.warnings, "[WARN] Cannot create extract dir " + (root / "alice").native() +
                                ": Too many levels of symbolic links (os error 40)\n");
    EXPECT_EQ(tree(tmp / "outside"), outside_empty ? Names{} : Names{"private.py"});
  }
}

TEST(ArchiveExtractorTest, FollowsAnExtractionDirectoryLinkedInsideTheRoot) {
  TempDir tmp;
  write_zip(tmp / "alice.zip", {{"main.py", "code"}});
  const fs::path root = tmp / ".tallyforge_extracted";
  fs::create_directories(root / "real");
  // A relative target is resolved from the folder holding the link, so this one stays under the
  // root. The returned path is the link's own name, not the folder it leads to.
  fs::create_directory_symlink("real", root / "alice");
  EXPECT_EQ(extract(tmp.path()).dirs, Paths{root / "alice"});
  EXPECT_EQ(read_file(root / "real" / "main.py"), "code");
}

// Every archive gets its own warning, so a failure to create the first folder does not end the
// run.
TEST(ArchiveExtractorTest, WarnsForEachArchiveOfAReadOnlySubmissionDirectory) {
  TempDir tmp;
  const fs::path sub = tmp / "sub";
  write_zip(sub / "alice_hw1.zip", {{"a.py", "1"}});
  write_zip(sub / "bob.zip", {{"b.py", "2"}});
  ::chmod(sub.c_str(), 0555);
  // Root ignores permission bits, so the test means something only once that override is dropped;
  // otherwise it is skipped. Being declared after tmp, this object is destroyed before it.
  const testing::PermissionsBind bind;
  if (!bind.binds()) GTEST_SKIP() << "root's file access override cannot be dropped here";

  Extraction run = extract(sub);
  EXPECT_EQ(run.dirs, Paths{});
  std::vector<std::string> lines;
  // Cuts the text after each newline and keeps the newline in the piece. The lines are then
  // sorted, so the order in which the archives were visited does not matter.
  for (size_t start = 0, end; (end = run.warnings.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(run.warnings.substr(start, end - start + 1));
  }
  const fs::path root = sub / ".tallyforge_extracted";
  EXPECT_EQ(sorted(lines),
            (Names{"[WARN] Cannot create extract dir " + (root / "alice_hw1").native() +
                       ": Permission denied (os error 13)\n",
                   "[WARN] Cannot create extract dir " + (root / "bob").native() +
                       ": Permission denied (os error 13)\n"}));
}

// Mode 0 makes the archive unreadable. In contrast to a corrupt one it gives no warning, and the
// other archive is still unpacked.
TEST(ArchiveExtractorTest, SkipsAnArchiveItCannotOpenWithoutAWord) {
  TempDir tmp;
  write_zip(tmp / "locked.zip", {{"a.py", "1"}});
  write_zip(tmp / "open.zip", {{"b.py", "2"}});
  ::chmod((tmp / "locked.zip").c_str(), 0);
  const testing::PermissionsBind bind;
  if (!bind.binds()) GTEST_SKIP() << "root's file access override cannot be dropped here";

  const Extraction run = extract(tmp.path());
  EXPECT_EQ(run.dirs, Paths{tmp / ".tallyforge_extracted" / "open"});
  EXPECT_EQ(run.warnings, "");
}

// A path that does not exist and a path that is a plain file both give an empty list and no
// exception.
TEST(ArchiveExtractorTest, ReturnsNothingForAMissingDirectory) {
  TempDir tmp;
  write_file(tmp / "file.zip.txt", "");
  EXPECT_EQ(extract(tmp / "missing").dirs, Paths{});
  EXPECT_EQ(extract(tmp / "file.zip.txt").dirs, Paths{});
  EXPECT_EQ(extract(tmp / "missing").warnings, "");
}

// Holds the file size limit of this process low for the scope, with
// SIGXFSZ ignored so that an oversized write fails instead of killing us.
class FileSizeLimit {
 public:
  // The signal is set to be ignored before the limit drops, since the default action of SIGXFSZ
  // ends the process.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit keeps its value, because a process without
    // privileges could not raise it again afterwards.
    const rlimit lowered{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Undone in reverse order: the limit goes up first, so the default signal action is never back
  // while the limit is still low.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  // The limits found on entry, put back by the destructor.
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST(ArchiveExtractorTest, LeavesNoTruncatedFileWhenAWriteFails) {
  TempDir tmp;
  // The archive is written before the limit applies. Under it, the 5000 bytes of big.py pass the
  // 1000 allowed and the write fails, while the single byte of small.py fits.
  write_zip(tmp / "a.zip", {{"big.py", std::string(5000, 'b')}, {"small.py", "s"}});
  {
    // The inner block restores the limit before the result is checked.
    const FileSizeLimit limit(1000);
    std::vector<std::string> warnings;
    extract_archives(tmp.path(), warnings);
  }
  // The failed file is gone and not left with its first 1000 bytes, which could be taken for the
  // whole work, and the entry after it was still written.
  EXPECT_EQ(tree(tmp / ".tallyforge_extracted" / "a"), Names{"small.py"});
}

}  // namespace
}  // namespace tf
