/*
 * Builds small class folders on disk and checks which layout guess_layout picks for them and what
 * discover_class then returns. The result holds files by student id, notes by student id, the set
 * of late ids and the warnings, and the tests compare these with exact paths and texts. Failures
 * inside a submission, such as a corrupt archive or a refused link, are expected as warnings next
 * to a successful result, not as an error. The layout is passed in explicitly to discover_class,
 * so a wrong guess cannot disturb those tests.
 */
#include "discovery/class_discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/student_folder.h"
#include "discovery/zip_fixture.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Entries ending in "/" are folders (made with a file inside).
void make_entries(const fs::path& root, const std::vector<std::string>& entries) {
  // The file placed inside makes write_file create the folders above it. An entry may be nested:
  // "hw1-alice/.git/" creates hw1-alice/.git/hw1.py, so the root holds one folder, hw1-alice, with
  // a .git folder in it.
  for (const std::string& entry : entries) {
    if (entry.ends_with('/')) {
      write_file(root / entry / "hw1.py", "");
    } else {
      write_file(root / entry, "");
    }
  }
}

TEST(GuessLayoutTest, PicksTheLayoutThatAccountsForMostEntries) {
  // Each row is the expected layout and the entries that should lead to it. An empty folder counts
  // as flat. The last three rows mark the border between GitHub Classroom and plain folders: a
  // shared "hw1-" prefix is not enough without a .git folder, and a .git folder is not enough when
  // the names share no prefix.
  const std::vector<std::pair<SubmissionLayout, std::vector<std::string>>> cases = {
      {SubmissionLayout::kFlat, {"alice_hw1.py", "bob.py", "carol_lab.zip", "notes.txt"}},
      {SubmissionLayout::kFlat, {}},
      {SubmissionLayout::kFolders, {"alice/", "bob/", "carol_hw1.py"}},
      {SubmissionLayout::kCanvas, {"smithjohn_1_2_hw1.py", "smithjohn_1_3_util.py", "doejane_LATE_4_5_hw1.zip"}},
      {SubmissionLayout::kMoodle, {"A B_1_assignsubmission_file_/", "C D_2_assignsubmission_file_hw1.py"}},
      {SubmissionLayout::kGradescope, {"submission_1/", "submission_2/", "submission_metadata.yml"}},
      {SubmissionLayout::kBlackboard,
       {"HW 1_js_attempt_2024-01-15-10-30-00_hw1.py", "HW 1_js_attempt_2024-01-15-10-30-00.txt"}},
      {SubmissionLayout::kGithubClassroom, {"hw1-alice/.git/", "hw1-bob/", "hw1-carol/"}},
      {SubmissionLayout::kFolders, {"hw1-alice/", "hw1-bob/", "hw1-carol/"}},
      {SubmissionLayout::kFolders, {"mary-jane/", "bob/", "carl/", "x-y/.git/"}},
  };
  for (const auto& [layout, entries] : cases) {
    TempDir tmp;
    make_entries(tmp.path(), entries);
    // Comparing the names instead of the enum values makes a failure readable, and the printed
    // entries tell which row failed.
    EXPECT_EQ(layout_name(guess_layout({tmp.path()})), layout_name(layout)) << ::testing::PrintToString(entries);
  }
}

TEST(ClassDiscoveryTest, WarnsAboutWhatNoStudentGets) {
  TempDir tmp;
  const fs::path root = tmp.path();
  write_file(root / "alice" / "hw1.py", "");
  write_file(root / "bob" / "README.md", "");
  write_file(root / "loose.py", "");
  write_file(root / "grades.csv", "");
  auto found = discover_class({root}, SubmissionLayout::kFolders);
  ASSERT_TRUE(found) << found.error().text();
  // Bob has no entry at all here, not even an empty list, because his folder holds nothing that
  // counts as a source file. Compare the corrupt archive test, where bob stays in the map with an
  // empty list.
  EXPECT_EQ(found->files, (SubmissionMap{{"alice", {{root / "alice" / "hw1.py", "python"}}}}));
  // grades.csv lies just as loose as loose.py but brings no warning; the full text is compared, so
  // an extra line would fail the test.
  EXPECT_EQ(testing::warning_lines(found->warnings), "[WARN] Ignoring " + (root / "loose.py").string() +
                                 ": not inside a student folder\n"
                                 "[WARN] Student bob (" + (root / "bob").string() +
                                 ") handed in no source file and is left out\n");
}

// Discovery says what it passed over in its result, in the order met, and
// leaves the console to its callers, whatever the layout.
TEST(ClassDiscoveryTest, ReturnsWarningsAboutACorruptArchiveAndAnIgnoredFileAndPrintsNothing) {
  TempDir tmp;
  const fs::path flat = tmp / "flat";
  write_file(flat / "bob_lab.zip", "not a zip at all");
  // The file name holds an escape character (0x1b), which becomes part of the student id "ab\x1b".
  // The expected warning shows it as U+FFFD, so that printing the warning cannot send the raw
  // character to a terminal.
  write_file(flat / "ab\x1b_lab.py", "");
  write_file(flat / "ana_lab.py", "");
  const fs::path folders = tmp / "folders";
  write_file(folders / "bob" / "lab.zip", "not a zip at all");
  write_file(folders / "loose.py", "");
  write_file(folders / "ana" / "lab.py", "");
  struct Case {
    fs::path input;
    SubmissionLayout layout;
    fs::path archive;
    std::string ignored;
  };
  // Both layouts meet the same two problems, an archive that is no zip and a file that belongs to
  // no student, and must report them in the same order: the archive first, then the ignored file.
  const Case cases[] = {
      {flat, SubmissionLayout::kFlat, flat / "bob_lab.zip",
       "Ignoring " + (flat / "ab\ufffd_lab.py").native() +
           ": its student id holds a control character, a line break or a bidirectional mark"},
      {folders, SubmissionLayout::kFolders, folders / "bob" / "lab.zip",
       "Ignoring " + (folders / "loose.py").native() + ": not inside a student folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(layout_name(c.layout)));
    // The capture has to exist before discover_class runs, or output written during discovery
    // would go unnoticed.
    testing::StderrCapture capture;
    auto found = discover_class({c.input}, c.layout);
    EXPECT_EQ(capture.text(), "");
    ASSERT_TRUE(found) << found.error().text();
    // The two are ana and bob. The ignored file adds no student, and bob stays with an empty list
    // although nothing in his archive could be read.
    EXPECT_EQ(found->files.size(), 2u);
    EXPECT_EQ(found->files.at("bob"), std::vector<StudentFile>{});
    ASSERT_EQ(found->warnings.size(), 2u) << testing::warning_lines(found->warnings);
    // Only the beginning is compared, because the reason after the colon comes from reading the
    // archive and is not fixed by this test.
    EXPECT_TRUE(found->warnings[0].starts_with("Skipping corrupt archive " + c.archive.native() + ": "))
        << found->warnings[0];
    EXPECT_EQ(found->warnings[1], c.ignored);
  }
}

TEST(ClassDiscoveryTest, CanvasLateMarksMakeTheSubmissionLate) {
  TempDir tmp;
  const fs::path root = tmp.path();
  // Ana's resubmitted helper is late, so her submission is; Bob's is not;
  // an anonymous late file counts as well.
  for (const char* name : {"limaana_1_10_lab.py", "limaana_LATE_1_11_util.py", "jonesbob_2_20_lab.py",
                           "LATE_anon_C3_30_lab.py"}) {
    write_file(root / name, "");
  }
  auto found = discover_class({root}, SubmissionLayout::kCanvas);
  ASSERT_TRUE(found) << found.error().text();
  // The set holds ids, not names. Student 1 has one file on time and one late, and a single late
  // file is enough; student 2 is absent, and C3 is the anonymous id.
  EXPECT_EQ(found->late, (std::set<std::string>{"1", "C3"}));
  // The late mark does not split a submission: both of Ana's files land under the id "1".
  EXPECT_EQ(found->files.at("1").size(), 2u);
}

TEST(ClassDiscoveryTest, DeepAndCrowdedFoldersAreCutAtTheirLimits) {
  TempDir tmp;
  const fs::path root = tmp.path();
  fs::path deep = root / "alice";
  // The loop runs kMaxFolderDepth + 1 times. With the limit of 16 that the expected warning names,
  // deep is the 17th "d" below alice and is skipped, while its parent, the 16th, is the deepest
  // folder still read.
  for (int level = 0; level <= kMaxFolderDepth; ++level) deep /= "d";
  write_file(deep / "too_deep.py", "");
  write_file(deep.parent_path() / "deepest_kept.py", "");
  // This writes one file more than the limit, f0.py to f500.py for a limit of 500, so exactly one
  // must be left out.
  for (size_t i = 0; i <= kMaxStudentFiles; ++i) write_file(root / "bob" / ("f" + std::to_string(i) + ".py"), "");
  auto found = discover_class({root}, SubmissionLayout::kFolders);
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_EQ(found->files.at("alice").size(), 1u);
  EXPECT_EQ(found->files.at("alice")[0].path, deep.parent_path() / "deepest_kept.py");
  EXPECT_EQ(found->files.at("bob").size(), kMaxStudentFiles);
  // The limits 16 and 500 are spelled out in the expected text, so changing either constant means
  // changing this string too.
  EXPECT_EQ(testing::warning_lines(found->warnings), "[WARN] Skipping " + deep.string() + ": nested more than 16 folders deep\n"
                             "[WARN] " + (root / "bob").string() + " holds more than 500 source files; the rest "
                             "are left out\n");
}

TEST(ClassDiscoveryTest, ALinkInAStudentsFolderIsTheFileItLeadsToOrIsRefused) {
  TempDir tmp;
  const fs::path subs = tmp / "subs";
  write_file(tmp / "reference" / "solution.py", "answer");
  write_file(subs / "ana" / "src" / "impl.py", "");
  // A relative link target is resolved from the folder that holds the link, so this one stays
  // inside ana's folder, while eve's "../../reference" climbs out of subs.
  fs::create_symlink("src/impl.py", subs / "ana" / "lab.py");
  write_file(subs / "ana" / ".hidden" / "kept.py", "");
  fs::create_symlink(".hidden/kept.py", subs / "ana" / "extra.py");
  fs::create_directories(subs / "eve");
  fs::create_symlink("../../reference/solution.py", subs / "eve" / "lab.py");
  const fs::path export_dir = tmp / "canvas";
  write_file(export_dir / "doe_1001_5_impl.py", "");
  fs::create_symlink("doe_1001_5_impl.py", export_dir / "doe_1001_5_lab.py");
  fs::create_symlink("../reference/solution.py", export_dir / "roe_1002_6_lab.py");

  auto folders = discover_class({subs}, SubmissionLayout::kFolders);
  auto canvas = discover_class({export_dir}, SubmissionLayout::kCanvas);
  ASSERT_TRUE(folders) << folders.error().text();
  ASSERT_TRUE(canvas) << canvas.error().text();
  const std::string warnings = testing::warning_lines(folders->warnings);
  const std::string outside = " is a symbolic link that leads outside the submission; it is not graded";
  // An accepted link is replaced by the file it leads to. Ana's lab.py and src/impl.py are
  // therefore one entry under the real path, not two, and extra.py appears as .hidden/kept.py.
  EXPECT_EQ(folders->files, (SubmissionMap{{"ana", {{subs / "ana" / ".hidden" / "kept.py", "python"},
                                                    {subs / "ana" / "src" / "impl.py", "python"}}},
                                           {"eve", {}}}));
  EXPECT_EQ(folders->notes.at("eve"), std::vector<std::string>{"lab.py" + outside});
  EXPECT_FALSE(folders->notes.contains("ana"));
  // In a Canvas export all students share one folder, so the link of 1001 is good because its
  // target carries the same id. Student 1002 stays in the map with an empty list, and the note
  // says why.
  EXPECT_EQ(canvas->files, (SubmissionMap{{"1001", {{export_dir / "doe_1001_5_impl.py", "python"}}},
                                          {"1002", {}}}));
  EXPECT_EQ(canvas->notes, (SubmissionNotes{{"1002", {"lab.py" + outside}}}));
  EXPECT_NE(warnings.find("[WARN] " + (subs / "eve").native() + ": lab.py" + outside + "\n"), std::string::npos)
      << warnings;
}

}  // namespace
}  // namespace tf
