#include "discovery/submission_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/zip_fixture.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;
using Kind = LinkResolution::Kind;

TEST(ResolveBeneathTest, FollowsLinksOnlyWhileTheyStayBelowTheRoot) {
  TempDir tmp;
  const fs::path root = tmp / "sub";
  write_file(root / "real.py", "");
  write_file(root / "pkg" / "mod.py", "");
  write_file(tmp / "reference" / "solution.py", "");
  fs::create_directories(root / "empty");
  fs::create_symlink("real.py", root / "same.py");
  fs::create_symlink("same.py", root / "chain.py");
  fs::create_symlink("../real.py", root / "pkg" / "up.py");
  fs::create_directory_symlink("pkg", root / "alias");
  fs::create_symlink("alias/mod.py", root / "through_dir.py");
  fs::create_symlink("../reference/solution.py", root / "escape.py");
  fs::create_symlink(root / "real.py", root / "absolute.py");  // even into the root: refused
  fs::create_directory_symlink("..", root / "parent");
  fs::create_symlink("parent/sub/real.py", root / "round_trip.py");
  fs::create_symlink("pkg/../../reference/solution.py", root / "climb.py");
  fs::create_symlink("gone.py", root / "dangling.py");
  fs::create_symlink("loop_b.py", root / "loop_a.py");
  fs::create_symlink("loop_a.py", root / "loop_b.py");
  fs::create_directory_symlink("empty", root / "folder.py");
  fs::create_symlink("real.py/x", root / "file_as_dir.py");

  const std::vector<std::tuple<std::string, Kind, std::string>> cases = {
      {"real.py", Kind::kInside, "real.py"},
      {"same.py", Kind::kInside, "real.py"},
      {"chain.py", Kind::kInside, "real.py"},
      {"pkg/up.py", Kind::kInside, "real.py"},
      {"through_dir.py", Kind::kInside, "pkg/mod.py"},
      {"escape.py", Kind::kOutside, ""},
      {"absolute.py", Kind::kOutside, ""},
      {"round_trip.py", Kind::kOutside, ""},
      {"climb.py", Kind::kOutside, ""},
      {"dangling.py", Kind::kNoFile, ""},
      {"loop_a.py", Kind::kNoFile, ""},
      {"folder.py", Kind::kNoFile, ""},
      {"file_as_dir.py", Kind::kNoFile, ""},
      {"missing.py", Kind::kNoFile, ""},
  };
  for (const auto& [link, kind, target] : cases) {
    const LinkResolution resolved = resolve_beneath(root, link);
    EXPECT_EQ(resolved.kind, kind) << link;
    EXPECT_EQ(resolved.target, fs::path(target)) << link;
  }
}

TEST(ResolveBeneathTest, AMissingRootResolvesNothing) {
  TempDir tmp;
  EXPECT_EQ(resolve_beneath(tmp / "none", "x.py").kind, Kind::kNoFile);
}

TEST(ResolveBeneathTest, SentencesSayWhyTheLinkIsRefused) {
  EXPECT_EQ(refused_link_sentence("lab.py", Kind::kOutside),
            "lab.py is a symbolic link that leads outside the submission; it is not graded");
  EXPECT_EQ(refused_link_sentence("lab.py", Kind::kNoFile),
            "lab.py is a symbolic link that leads to no file of the submission; it is not graded");
}

}  // namespace
}  // namespace tf
