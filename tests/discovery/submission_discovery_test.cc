/*
 * Checks discovery for a flat folder, where the student id comes from the file name. Inputs are
 * listed, zip archives are unpacked into .tallyforge_extracted beside them, and the files of both
 * are grouped by id with their language. discover_flat returns files, notes and warnings together,
 * while discover_submissions returns just the map without empty lists. Most tests go through
 * discover_ok, which also demands the exact warnings and a silent stderr. The later ones look at
 * links, corrupt archives, ids that cannot be shown and inputs that cannot be read.
 */
#include "discovery/submission_discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "discovery/zip_fixture.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;
using testing::write_zip;
using Files = std::vector<StudentFile>;

// The default for warnings is the empty string, so a test that does not mention warnings asserts
// that there are none.
SubmissionMap discover_ok(
    const std::vector<fs::path>& inputs,
    const std::optional<std::vector<std::string>>& extensions = std::nullopt,
    const std::string& warnings = "") {
  testing::StderrCapture quiet;  // discovery returns its warnings and prints nothing
  auto found = discover_flat(inputs, extensions);
  EXPECT_EQ(quiet.text(), "");
  if (!found) {
    // A failure is recorded without ending the test, since the gtest ASSERT macros cannot be used
    // in a function that returns a value. The caller then compares against an empty map.
    ADD_FAILURE() << found.error().text();
    return {};
  }
  EXPECT_EQ(testing::warning_lines(found->warnings), warnings);
  // discover_flat keeps students without a usable file as empty lists. They are removed here so
  // that tests about files need not list them; tests about such students call discover_flat
  // directly.
  std::erase_if(found->files, [](const auto& entry) { return entry.second.empty(); });
  return std::move(found->files);
}

StudentFile python(const fs::path& p) { return {p, "python"}; }

TEST(ExtractSidTest, TakesTheStemUpToTheFirstUnderscore) {
  // The extension goes first and the cut at the underscore comes second: "12345_Lab 3_final.py"
  // loses ".py" and then everything from the first "_", leaving "12345". Only the last extension
  // is removed, so "a.b.py" gives "a.b", and a leading dot does not start an extension. An empty
  // id counts as no id.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"alice_hw1.py", "alice"},
      {"bob.py", "bob"},
      {"12345_Lab 3_final.py", "12345"},
      {"carol-smith.py", "carol-smith"},
      {"dave_submission", "dave"},
      {"a.b.py", "a.b"},
      {"alice_hw1.tar.gz", "alice"},
      {"eve.", "eve"},
      {".hidden", ".hidden"},
      {".hidden_x.py", ".hidden"},
      {"_notes.py", std::nullopt},
      {"_", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"\xff_x.py", std::nullopt},  // stem not UTF-8
      {"caf\xc3\xa9_1.py", "caf\xc3\xa9"},
  };
  for (const auto& [name, sid] : cases) EXPECT_EQ(extract_sid(name), sid) << name;
}

TEST(DetectLanguageTest, KnowsExactlyTheTableExtensions) {
  // The extension is given without its dot and compared with its exact letter case, so "PY" and
  // ".py" are both unknown. Headers have no language of their own.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"c", "c"},          {"cc", "cpp"},         {"cpp", "cpp"},        {"cxx", "cpp"},
      {"go", "go"},        {"java", "java"},      {"js", "javascript"},  {"py", "python"},
      {"ipynb", "python"}, {"IPYNB", std::nullopt},
      {"rs", "rust"},      {"ts", "typescript"},  {"PY", std::nullopt},  {"Py", std::nullopt},
      {"h", std::nullopt}, {"hpp", std::nullopt}, {"jsx", std::nullopt}, {"tsx", std::nullopt},
      {"", std::nullopt},  {".py", std::nullopt}, {"txt", std::nullopt},
  };
  for (const auto& [ext, language] : cases) EXPECT_EQ(detect_language(ext), language) << ext;
}

TEST(SubmissionDiscoveryTest, GroupsLooseFilesByStudent) {
  TempDir tmp;
  for (const char* name : {"alice_hw2.py", "alice_hw1.py", "bob.py", "notes.txt", "alice_hw1.PY",
                           "_notes.py", "carol.h", "dave_main.cpp", "erin.ts"}) {
    write_file(tmp / name, "");
  }
  // Four of the nine files are left out without a warning: notes.txt, alice_hw1.PY and carol.h for
  // their extensions, and _notes.py because it has no id. Alice's files come back sorted, whatever
  // order the folder is listed in.
  EXPECT_EQ(discover_ok({tmp.path()}),
            (SubmissionMap{{"alice", {python(tmp / "alice_hw1.py"), python(tmp / "alice_hw2.py")}},
                           {"bob", {python(tmp / "bob.py")}},
                           {"dave", {{tmp / "dave_main.cpp", "cpp"}}},
                           {"erin", {{tmp / "erin.ts", "typescript"}}}}));
}

TEST(SubmissionDiscoveryTest, FiltersByTheGivenExtensions) {
  TempDir tmp;
  for (const char* name : {"alice.py", "alice.java", "bob.rs", "bob.txt"})
    write_file(tmp / name, "");
  EXPECT_EQ(discover_ok({tmp.path()}, std::vector<std::string>{"py"}),
            (SubmissionMap{{"alice", {python(tmp / "alice.py")}}}));
  // An extension outside the language table is still unknown.
  EXPECT_EQ(discover_ok({tmp.path()}, std::vector<std::string>{"txt", "rs"}),
            (SubmissionMap{{"bob", {{tmp / "bob.rs", "rust"}}}}));
  // An empty list allows nothing, which is different from passing no list at all, where every
  // extension of the language table counts.
  EXPECT_EQ(discover_ok({tmp.path()}, std::vector<std::string>{}), SubmissionMap{});
  EXPECT_EQ(discover_ok({tmp.path()}).size(), 2u);
}

TEST(SubmissionDiscoveryTest, GivesArchiveFilesToTheArchivesStudent) {
  TempDir tmp;
  write_zip(tmp / "carol_final.zip", {{"src/main.py", ""}, {"util.py", ""}});
  // The stem "_misc" gives no student id, so each file inside is judged by its own name: eve_x.py
  // goes to eve, and _y.py has no id either and is left out.
  write_zip(tmp / "_misc.zip", {{"eve_x.py", ""}, {"_y.py", ""}});
  const fs::path root = tmp / ".tallyforge_extracted";
  // The folder parts of an entry are dropped, so src/main.py is unpacked as carol_final/main.py,
  // right beside util.py.
  EXPECT_EQ(discover_ok({tmp.path()}),
            (SubmissionMap{{"carol",
                            {python(root / "carol_final" / "main.py"),
                             python(root / "carol_final" / "util.py")}},
                           {"eve", {python(root / "_misc" / "eve_x.py")}}}));
}

TEST(SubmissionDiscoveryTest, TakesTheIdFromAnyDirectoryBelowAnExtractionRoot) {
  TempDir tmp;
  // Here the directory name decides: frank_main.py belongs to dave because its folder lies
  // directly in an extraction root. The same folder name under "plain" has no such meaning, and
  // there the file name gives frank.
  const fs::path dir = tmp / ".tallyforge_extracted" / "dave_submission";
  write_file(dir / "frank_main.py", "");
  write_file(tmp / "plain" / "dave_submission" / "frank_main.py", "");
  EXPECT_EQ(discover_ok({dir}), (SubmissionMap{{"dave", {python(dir / "frank_main.py")}}}));
  EXPECT_EQ(
      discover_ok({tmp / "plain" / "dave_submission"}),
      (SubmissionMap{{"frank", {python(tmp / "plain" / "dave_submission" / "frank_main.py")}}}));
}

TEST(SubmissionDiscoveryTest, MergesInputsAndSortsByPathComponents) {
  TempDir tmp;
  // As plain strings "d/a-b/..." sorts before "d/a/..." ('-' < '/'); by
  // components "a" comes before "a-b".
  write_file(tmp / "a-b" / "alice_1.py", "");
  write_file(tmp / "a" / "alice_2.py", "");
  // The two orders differ on purpose. The warning names the submissions in the order of the
  // inputs, a-b first, while the file list is sorted over all inputs and starts with a.
  const SubmissionMap found =
      discover_ok({tmp / "a-b", tmp / "a"}, std::nullopt,
                  "[WARN] Student alice has two submissions: " + (tmp / "a-b" / "alice_1.py").string() + " and " +
                      (tmp / "a" / "alice_2.py").string() + "; the files of both are used\n");
  EXPECT_EQ(
      found,
      (SubmissionMap{
          {"alice", {python(tmp / "a" / "alice_2.py"), python(tmp / "a-b" / "alice_1.py")}}}));
}

TEST(SubmissionDiscoveryTest, ListsEveryFileTwiceForTheSameInputTwice) {
  TempDir tmp;
  write_file(tmp / "bob.py", "");
  write_zip(tmp / "alice.zip", {{"m.py", ""}});
  const fs::path extracted = tmp / ".tallyforge_extracted" / "alice" / "m.py";
  // The second pass finds the archive already unpacked and still lists its file without a warning.
  // Repeating one input also does not count as a second submission.
  EXPECT_EQ(discover_ok({tmp.path(), tmp.path()}),
            (SubmissionMap{{"alice", {python(extracted), python(extracted)}},
                           {"bob", {python(tmp / "bob.py"), python(tmp / "bob.py")}}}));
}

TEST(SubmissionDiscoveryTest, WarnsOnceWhenTwoSubmissionsShareAnId) {
  TempDir tmp;
  // Loose files of one directory are one submission: no warning for them.
  write_file(tmp / "alice_hw1.py", "");
  write_file(tmp / "alice_hw2.py", "");
  write_zip(tmp / "alice_late.zip", {{"hw1.py", ""}, {"hw2.py", ""}});
  const fs::path unpacked = tmp / ".tallyforge_extracted" / "alice_late";
  // The loose files are named by the first of them and the archive by the folder it was unpacked
  // to. Two files on each side still give one warning, not one per pair.
  const SubmissionMap found =
      discover_ok({tmp.path()}, std::nullopt,
                  "[WARN] Student alice has two submissions: " + (tmp / "alice_hw1.py").string() + " and " +
                      unpacked.string() + "; the files of both are used\n");
  EXPECT_EQ(found.at("alice").size(), 4u);  // every file is still used
}

TEST(SubmissionDiscoveryTest, EmptyInputsGiveAnEmptyMap) {
  TempDir tmp;
  fs::create_directories(tmp / "empty");
  write_file(tmp / "nested" / "alice" / "hw1.py", "");  // never recursed into
  EXPECT_EQ(discover_ok({}), SubmissionMap{});
  EXPECT_EQ(discover_ok({tmp / "empty"}), SubmissionMap{});
  EXPECT_EQ(discover_ok({tmp / "nested"}), SubmissionMap{});
}

TEST(SubmissionDiscoveryTest, KeepsPathsAsGiven) {
  TempDir tmp;
  write_file(tmp / "sub" / "alice.py", "");
  // The path is deliberately not in its simplest form. Paths compare by their written components,
  // so the check below fails if discovery normalizes or resolves its input.
  const fs::path given = tmp / "sub" / "." / ".." / "sub";
  EXPECT_EQ(discover_ok({given}), (SubmissionMap{{"alice", {python(given / "alice.py")}}}));
}

TEST(SubmissionDiscoveryTest, FollowsTheInputLinkButNoLinkOutOfASubmission) {
  TempDir tmp;
  write_file(tmp / "store" / "real.py", "");
  write_file(tmp / "sub" / "carol.py", "");
  // A folder with a source file's name must not be taken for a file, and it brings no warning.
  fs::create_directories(tmp / "sub" / "dir_x.py");
  fs::create_symlink(tmp / "store" / "real.py", tmp / "sub" / "linked.py");
  fs::create_symlink(tmp / "store" / "gone.py", tmp / "sub" / "dangling.py");
  write_file(tmp / "sub" / "bad\xff.py", "");  // name not UTF-8
  fs::create_directory_symlink(tmp / "sub", tmp / "via_link");
  // The teacher's own path to the folder is followed; links in it are the
  // students' and may not leave the submission.
  EXPECT_EQ(discover_ok({tmp / "via_link"}, std::nullopt,
                        "[WARN] Student dangling: dangling.py is a symbolic link that leads outside the submission; "
                        "it is not graded\n"
                        "[WARN] Student linked: linked.py is a symbolic link that leads outside the submission; "
                        "it is not graded\n"),
            (SubmissionMap{{"carol", {python(tmp / "via_link" / "carol.py")}}}));
}

// A class as a hostile student and an honest one with links lay it out.
struct LinkedClass {
  // tmp must be declared before sub: members are initialized in this order, and sub is built from
  // tmp. The constructor body runs after both. The directory lives as long as the object, so a
  // test has to keep its LinkedClass until the last check.
  TempDir tmp;
  fs::path sub = tmp / "sub";
  LinkedClass() {
    write_file(tmp / "reference" / "solution.py", "def area(w, h):\n    return w * h\n");
    write_file(sub / "ana_impl.py", "def area(w, h):\n    return w * h\n");
    write_file(sub / "bob_hw.py", "");
    // Relative targets count from sub, the folder of the link, so "../reference" is one step out
    // of it. The plain names below stay in sub, and there it is the student id of the target that
    // decides.
    fs::create_symlink("../reference/solution.py", sub / "eve_lab.py");           // out of the folder
    fs::create_symlink("ana_impl.py", sub / "ana_lab.py");                        // ana's own file
    fs::create_symlink("bob_hw.py", sub / "mal_lab.py");                          // another student's
    fs::create_symlink(tmp / "reference" / "solution.py", sub / "zed_copy.zip");  // an archive
  }
};

TEST(SubmissionDiscoveryTest, ALinkIsItsStudentsOwnFileOrIsRefusedWithANote) {
  LinkedClass c;
  testing::StderrCapture capture;
  auto found = discover_flat({c.sub});
  ASSERT_TRUE(found) << found.error().text();
  // Ana's link leads to her own file, which is listed once under its real name. Mal's target lies
  // in the same folder but belongs to bob, so for mal it is outside the submission, and bob's own
  // entry is not affected.
  EXPECT_EQ(found->files, (SubmissionMap{{"ana", {python(c.sub / "ana_impl.py")}},
                                         {"bob", {python(c.sub / "bob_hw.py")}},
                                         {"eve", {}},
                                         {"mal", {}},
                                         {"zed", {}}}));
  const std::string outside = " is a symbolic link that leads outside the submission; it is not graded";
  EXPECT_EQ(found->notes, (SubmissionNotes{
                              {"eve", {"eve_lab.py" + outside}},
                              {"mal", {"mal_lab.py" + outside}},
                              {"zed", {"zed_copy.zip is a symbolic link to an archive; it is not unpacked or graded"}},
                          }));
  EXPECT_EQ(capture.text(), "");
  // The archive link is reported before the two source links, although zed comes last by name. The
  // order of the warnings is thus part of what is checked, while the notes are looked up by
  // student.
  EXPECT_EQ(testing::warning_lines(found->warnings),
            "[WARN] Student zed: zed_copy.zip is a symbolic link to an archive; it is not unpacked or graded\n"
            "[WARN] Student eve: eve_lab.py" + outside + "\n"
            "[WARN] Student mal: mal_lab.py" + outside + "\n");
  // No extraction root may appear, since the only archive name in the folder is a link and is
  // never opened for unpacking.
  EXPECT_FALSE(fs::exists(c.sub / ".tallyforge_extracted"));
}

TEST(SubmissionDiscoveryTest, AStudentWhoseArchiveCannotBeReadIsKeptWithANote) {
  TempDir tmp;
  write_file(tmp / "bob_lab5.zip", "not a zip at all");
  write_file(tmp / "ana_lab5.py", "");
  testing::StderrCapture capture;
  auto found = discover_flat({tmp.path()});
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(found->files, (SubmissionMap{{"ana", {python(tmp / "ana_lab5.py")}}, {"bob", {}}}));
  ASSERT_EQ(found->notes.size(), 1u);
  ASSERT_EQ(found->notes.at("bob").size(), 1u);
  // The note is checked at both ends only, because the reason in the parentheses comes from the
  // archive reader.
  EXPECT_TRUE(found->notes.at("bob")[0].starts_with("bob_lab5.zip could not be read as a zip archive ("))
      << found->notes.at("bob")[0];
  EXPECT_TRUE(found->notes.at("bob")[0].ends_with("); nothing in it was graded")) << found->notes.at("bob")[0];
  EXPECT_EQ(capture.text(), "");
  ASSERT_EQ(found->warnings.size(), 1u);
  EXPECT_TRUE(found->warnings[0].starts_with("Skipping corrupt archive " + (tmp / "bob_lab5.zip").native()))
      << found->warnings[0];
  // The map of discover_submissions keeps its promise: no empty list.
  testing::StderrCapture quiet;
  // Bob is missing here, while discover_flat above kept him with an empty list and a note. A
  // caller that must tell about such students needs the fuller result.
  EXPECT_EQ(discover_submissions({tmp.path()}).value(), (SubmissionMap{{"ana", {python(tmp / "ana_lab5.py")}}}));
}

TEST(SubmissionDiscoveryTest, RefusesIdsThatWouldNotShowAsThemselves) {
  TempDir tmp;
  // The marks are a line break, a right-to-left override and a right-to-left mark. Any of them
  // could make an id look like other text in a report, for example by starting a new line at
  // "2,100".
  for (const char* name : {"evil\n2,100_lab.py", "abc\u202edcba_lab.py", "rlm\u200f_lab.py", "ok_lab.py"}) {
    write_file(tmp / name, "");
  }
  // The mark is in the archive's name, so the file m.py is refused for the id it takes from its
  // folder. The archive is still unpacked first, which is why the warning names the unpacked file.
  write_zip(tmp / "zip\u2066_x.zip", {{"m.py", ""}});
  const std::string why = ": its student id holds a control character, a line break or a bidirectional mark\n";
  // Each warning shows the path with the mark replaced by U+FFFD, so the message does not carry
  // the character it complains about. The loose files come in sorted order, and the unpacked one
  // follows.
  EXPECT_EQ(discover_ok({tmp.path()}, std::nullopt,
                        "[WARN] Ignoring " + (tmp / "abc\ufffddcba_lab.py").native() + why +
                            "[WARN] Ignoring " + (tmp / "evil\ufffd2,100_lab.py").native() + why +
                            "[WARN] Ignoring " + (tmp / "rlm\ufffd_lab.py").native() + why +
                            "[WARN] Ignoring " + (tmp / ".tallyforge_extracted" / "zip\ufffd_x" / "m.py").native() +
                            why),
            (SubmissionMap{{"ok", {python(tmp / "ok_lab.py")}}}));
}

TEST(SubmissionDiscoveryTest, FailsOnAMissingInputAfterUnpackingEveryArchive) {
  TempDir tmp;
  write_zip(tmp / "first" / "alice.zip", {{"m.py", ""}});
  write_file(tmp / "a_file", "");
  // A path that does not exist and a path to a regular file give the same kind of error and the
  // same text.
  for (const fs::path& bad : {tmp / "missing", tmp / "a_file"}) {
    auto found = discover_submissions({tmp / "first", bad});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind(), DiscoveryError::Kind::kNotADirectory);
    EXPECT_EQ(found.error().text(), "not a directory: " + bad.native());
  }
  // The valid first input was unpacked even though the call failed, so a failed call may leave an
  // extraction folder on disk.
  EXPECT_TRUE(fs::exists(tmp / "first" / ".tallyforge_extracted" / "alice" / "m.py"));
}

TEST(SubmissionDiscoveryTest, FailsOnADirectoryItCannotList) {
  TempDir tmp;
  write_file(tmp / "locked" / "alice.py", "");
  ::chmod((tmp / "locked").c_str(), 0311);
  // Mode 0311 lets the owner enter the folder and write to it but not list it. Root normally
  // ignores such modes, so this object has to be in place before discovery runs, and the test is
  // skipped when the mode cannot be made to count.
  const testing::PermissionsBind bind;
  if (!bind.binds()) GTEST_SKIP() << "root's file access override cannot be dropped here";
  auto found = discover_submissions({tmp / "locked"});
  ASSERT_FALSE(found);
  // The folder exists and is a directory, so this is kIo and not kNotADirectory; 13 in the text is
  // the error number for denied permission.
  EXPECT_EQ(found.error().kind(), DiscoveryError::Kind::kIo);
  EXPECT_EQ(found.error().text(),
            "IO error reading " + (tmp / "locked").native() + ": Permission denied (os error 13)");
}

TEST(DiscoveryErrorTest, ShowsInvalidUtf8InPathsAsReplacementCharacters) {
  EXPECT_EQ(DiscoveryError::not_a_directory("/x/\xff").text(), "not a directory: /x/\xEF\xBF\xBD");
  // The path and the error number are enough to build the whole text: 2 is turned into the
  // system's message and also shown as a number.
  EXPECT_EQ(DiscoveryError::io("d\xff", 2).text(),
            "IO error reading d\xEF\xBF\xBD: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tf
