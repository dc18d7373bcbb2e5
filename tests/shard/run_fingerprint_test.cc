/*
 * Checks how two runs are recognised as graded alike. tests_digest condenses a tests folder into a
 * short text that follows file names and contents, and fingerprint_mismatch compares two
 * fingerprints, made of such a digest and the options of the run, and words the first difference.
 * The digest has to ignore files that appear during grading, or shards of the same run would seem
 * to differ.
 */
#include "shard/run_fingerprint.h"

#include <gtest/gtest.h>

#include "run/run_test_support.h"

namespace tf {
namespace {

using testing::TempDir;

TEST(TestsDigest, FollowsNamesAndContentsButNotBytecodeOrHiddenFiles) {
  TempDir dir;
  dir.write("01_add.toml", "[meta]\nname = \"add\"\n");
  dir.write("helpers/checker.py", "def check(a, b): return a == b\n");
  const std::string original = *tests_digest(dir.path());
  EXPECT_TRUE(original.starts_with("fnv1a64:")) << original;
  // The prefix takes 8 characters and a 64-bit hash takes 16 hex digits.
  EXPECT_EQ(original.size(), 8u + 16u);

  // Written by an interpreter or an editor while shards run: no change.
  dir.write("helpers/__pycache__/checker.cpython-312.pyc", "bytecode");
  dir.write(".01_add.toml.swp", "editor state");
  EXPECT_EQ(*tests_digest(dir.path()), original);

  // Teacher's edits: every one changes the digest.
  struct Edit {
    const char* what;
    const char* name;
    const char* text;
  };
  // The last edit adds a file with no contents, so its name alone has to change the digest.
  for (const Edit& e : {Edit{"content", "01_add.toml", "[meta]\nname = \"sum\"\n"},
                        Edit{"helper in a subfolder", "helpers/checker.py", "def check(a, b): return True\n"},
                        Edit{"new file", "02_more.toml", ""}}) {
    // Starts from the original files again, so that the edits do not add up.
    TempDir edited;
    edited.write("01_add.toml", "[meta]\nname = \"add\"\n");
    edited.write("helpers/checker.py", "def check(a, b): return a == b\n");
    edited.write(e.name, e.text);
    EXPECT_NE(*tests_digest(edited.path()), original) << e.what;
  }
  // The same bytes under another name.
  TempDir renamed;
  renamed.write("01_sum.toml", "[meta]\nname = \"add\"\n");
  renamed.write("helpers/checker.py", "def check(a, b): return a == b\n");
  EXPECT_NE(*tests_digest(renamed.path()), original);
  // Bytes moved from the end of one file to the start of the next.
  TempDir a, b;
  // Both folders hold the names 1 and 2 and, read in order, the bytes "xyz". Only a digest that
  // marks where a file ends tells them apart.
  a.write("1", "xy");
  a.write("2", "z");
  b.write("1", "x");
  b.write("2", "yz");
  EXPECT_NE(*tests_digest(a.path()), *tests_digest(b.path()));
}

TEST(TestsDigest, MissingFolderIsAnError) {
  TempDir dir;
  auto digest = tests_digest(dir.path() / "nope");
  ASSERT_FALSE(digest.ok());
  // The reason after the path is left open, so just the start is compared.
  EXPECT_TRUE(digest.error().starts_with("cannot read " + (dir.path() / "nope").string() + ": ")) << digest.error();
}

TEST(FingerprintMismatch, NamesTheFirstDifference) {
  const RunFingerprint base{"fnv1a64:1", {{"policy", "linear"}, {"python", "python3"}, {"timeout", "10"}}};
  struct Case {
    RunFingerprint other;
    const char* message;  // null: no mismatch
  };
  // The tests digest and then the options are compared. When policy and timeout both differ,
  // policy is named; an option that one side lacks counts as a difference too. The interpreter is
  // worded without dashes, unlike the other options.
  const Case cases[] = {
      {base, nullptr},
      {{"fnv1a64:2", base.options}, "partial B was graded with other tests than A"},
      {{"fnv1a64:1", {{"policy", "linear"}, {"python", "python3"}, {"timeout", "5"}}},
       "partial B was graded with --timeout 5, A with --timeout 10"},
      {{"fnv1a64:1", {{"policy", "sqrt"}, {"python", "python3"}, {"timeout", "5"}}},
       "partial B was graded with --policy sqrt, A with --policy linear"},
      {{"fnv1a64:1", {{"policy", "linear"}, {"timeout", "10"}}},
       "partial B was graded with no --python, A with --python python3"},
      {{"fnv1a64:1",
        {{"interpreter", "/usr/bin/python3.11"}, {"policy", "linear"}, {"python", "python3"}, {"timeout", "10"}}},
       "partial B was graded with the interpreter /usr/bin/python3.11, A with no known interpreter"},
  };
  for (const Case& c : cases) {
    auto mismatch = fingerprint_mismatch("A", base, "B", c.other);
    if (c.message == nullptr) {
      EXPECT_FALSE(mismatch.has_value()) << *mismatch;
    } else {
      // value_or makes a mismatch that was not found show up as "(none)" in the failure, where
      // reading the empty optional would be undefined.
      EXPECT_EQ(mismatch.value_or("(none)"), c.message);
    }
  }
}

}  // namespace
}  // namespace tf
