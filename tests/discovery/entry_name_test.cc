#include "discovery/entry_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tf {
namespace {

using namespace std::string_literals;

struct NameCase {
  std::string stored;
  std::optional<std::string> written;  // nothing: the entry is skipped
};

TEST(EntryNameTest, StoredNamesBecomeOneSafeFileName) {
  const std::vector<NameCase> cases = {
      {"main.py", "main.py"},
      {"src/lib/tools.py", "tools.py"},
      {"src\\lib\\tools.py", "tools.py"},
      // climbing out of the extraction directory
      {"../../etc/x.py", std::nullopt},
      {"a/../../x.py", std::nullopt},
      {"..\\x.py", std::nullopt},
      {"..", std::nullopt},
      // ".." inside the name only undoes a folder
      {"a/../w.py", "w.py"},
      {"a/b/../../w.py", "w.py"},
      {"./a/./v.py", "v.py"},
      // absolute names lose their root and drive
      {"/abs/y.py", "y.py"},
      {"//server/share/u.py", "u.py"},
      {"C:\\dir\\z.py", "z.py"},
      {"c:/dir/z.py", "z.py"},
      {"C:z.py", "z.py"},
      {"/C:/dir/z.py", "z.py"},
      // a drive after a normal component
      {"a/C:/z.py", std::nullopt},
      {"a\\D:z.py", std::nullopt},
      // NUL bytes anywhere
      {"x.py\0../../evil"s, std::nullopt},
      {"\0main.py"s, std::nullopt},
      // reduced to nothing
      {"", std::nullopt},
      {"/", std::nullopt},
      {"a/..", std::nullopt},
      {"C:", std::nullopt},
      // hidden and special names
      {".DS_Store", std::nullopt},
      {"__MACOSX/._main.py", std::nullopt},
      {"src/._main.py", std::nullopt},
      {"pkg/__init__.py", std::nullopt},
      {"__pycache__/m.pyc", "m.pyc"},
      {"a/.hidden/ok.py", "ok.py"},
      {"_single.py", "_single.py"},
      // names are bytes; invalid UTF-8 is shown as U+FFFD
      {"dir/caf\xe9.py", "caf\xEF\xBF\xBD.py"},
      {"ab:c.py", "ab:c.py"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(extracted_file_name(c.stored), c.written) << "stored name: " << c.stored;
  }
}

TEST(EntryNameTest, SafeComponentsKeepTheFolders) {
  using Components = std::vector<std::string_view>;
  EXPECT_EQ(safe_entry_components("/a\\b//c/./d/../e.py"), (Components{"a", "b", "c", "e.py"}));
  EXPECT_EQ(safe_entry_components("C:\\"), Components{});
  EXPECT_EQ(safe_entry_components("a/../.."), std::nullopt);
}

}  // namespace
}  // namespace tf
