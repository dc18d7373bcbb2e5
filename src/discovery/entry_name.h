// How the stored name of an archive entry becomes the name of the file
// written for it. Stored names come from students and may try to climb
// out of the extraction directory ("../../x.py"), be absolute ("/abs/y.py",
// "C:\dir\z.py") or hide a NUL. Folders inside the archive are not
// recreated: only the last component of a safe name is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

/// The components of a stored name made safe, reading '/' and '\' both as
/// separators: leading root markers and drive prefixes ("C:") are dropped,
/// "." is dropped and ".." removes the component before it. Nothing when
/// the name holds a NUL, climbs above its start, or has a drive prefix
/// after a normal component.
std::optional<std::vector<std::string_view>> safe_entry_components(std::string_view stored);

/// The file name an entry is written under: the last safe component as
/// text (invalid UTF-8 replaced by U+FFFD). Nothing when the name is
/// rejected, reduces to nothing, or starts with "." (hidden files, the
/// "._name" resource forks some archivers add) or "__" ("__init__.py").
std::optional<std::string> extracted_file_name(std::string_view stored);

}  // namespace tf
