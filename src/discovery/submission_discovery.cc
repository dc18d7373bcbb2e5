#include "discovery/submission_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

#include "base/text.h"
#include "discovery/archive_extractor.h"
#include "discovery/directory_listing.h"
#include "discovery/file_name_parts.h"
#include "discovery/submission_link.h"

namespace tf {
namespace {

using ExtensionFilter = std::optional<std::vector<std::string>>;

// A Jupyter notebook is a Python submission: the harness runs its code
// cells as one module.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kLanguages{{
    {"c", "c"},
    {"cc", "cpp"},
    {"cpp", "cpp"},
    {"cxx", "cpp"},
    {"go", "go"},
    {"ipynb", "python"},
    {"java", "java"},
    {"js", "javascript"},
    {"py", "python"},
    {"rs", "rust"},
    {"ts", "typescript"},
}};

// The last normal component of a path, the way "a/b/" and "a/b/." both end
// in "b"; nothing when the path ends in "..".
std::optional<std::string> last_name(const std::filesystem::path& p) {
  std::optional<std::string> last;
  for (const auto& component : p) {
    const std::string& text = component.native();
    if (text.empty() || text == ".") continue;
    last = text;
  }
  if (!last || *last == ".." || *last == "/") return std::nullopt;
  return last;
}

// Files inside an extraction directory belong to the student named by the
// directory (that is, by the archive) when that name gives an id.
std::optional<std::string> extraction_directory_sid(const std::filesystem::path& dir) {
  if (!inside_extraction_root(dir)) return std::nullopt;
  const auto name = last_name(dir);
  return name ? extract_sid(*name) : std::nullopt;
}

/// Where a student's files came from: the directory scanned (an unpacked
/// archive's extraction directory, or an input directory of loose files)
/// and what to call it in a warning (the extraction directory, or the first
/// loose file).
struct Source {
  std::string key;
  std::string shown;
};
using SourceMap = std::map<std::string, Source>;

// An id must show as itself in every report: a line break would forge a
// row for tools reading grades.csv line by line, a bidirectional mark would
// reorder what a page or a terminal shows.
void warn_unsafe_id(const std::filesystem::path& file, FlatDiscovery& found) {
  found.warnings.push_back("Ignoring " + replace_display_controls(path_text(file)) +
                           ": its student id holds a control character, a line break or a bidirectional mark");
}

// A student whose work was refused is graded all the same, with the note.
void add_note(FlatDiscovery& found, const std::string& sid, const std::string& sentence) {
  found.warnings.push_back("Student " + sid + ": " + sentence);
  found.notes[sid].push_back(sentence);
  found.files.try_emplace(sid);
}

// Whether a loose entry of `dir` is taken as a file: itself when it is a regular
// file. A link to a file of the same submission (the same unpacked archive,
// or a file of the same student in the same folder) stands for that file,
// which the scan takes on its own: not taken, no note. A link anywhere
// else is refused: not taken, with a note.
bool is_own_file(const std::filesystem::path& dir, const std::string& name, const std::string& sid,
                 bool whole_folder_is_one_submission, const ExtensionFilter& extensions, FlatDiscovery& found) {
  struct stat st;
  if (::lstat((dir / name).c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  if (!S_ISLNK(st.st_mode)) return false;
  LinkResolution resolved = resolve_beneath(dir, name);
  if (resolved.kind == LinkResolution::Kind::kInside) {
    const std::string target = resolved.target.native();
    const bool same_folder = resolved.target.filename() == resolved.target;
    if (same_folder && (whole_folder_is_one_submission || extract_sid(target) == sid) &&
        submission_language(target, extensions)) {
      return false;
    }
    resolved.kind = same_folder && submission_language(target, extensions) ? LinkResolution::Kind::kOutside
                                                                            : LinkResolution::Kind::kNoFile;
  }
  add_note(found, sid, refused_link_sentence(lossy_utf8(name), resolved.kind));
  return false;
}

std::optional<DiscoveryError> scan_directory(const std::filesystem::path& dir,
                                             const ExtensionFilter& extensions,
                                             FlatDiscovery& found, SourceMap& sources) {
  if (!leads_to_directory(dir)) return DiscoveryError::not_a_directory(dir);
  const DirectoryListing listing = list_directory(dir);
  if (listing.open_error != 0) return DiscoveryError::io(dir, listing.open_error);
  if (listing.read_error != 0) return DiscoveryError::io(dir, listing.read_error);

  const std::optional<std::string> dir_sid = extraction_directory_sid(dir);
  // In name order, so that warnings name the same files on every run.
  std::vector<std::string> names = listing.names;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::optional<std::string> language = submission_language(name, extensions);
    if (!language) continue;
    const std::optional<std::string> sid = dir_sid ? dir_sid : extract_sid(name);
    if (!sid) continue;
    if (!is_display_safe(*sid)) {
      warn_unsafe_id(dir / name, found);
      continue;
    }
    if (!is_own_file(dir, name, *sid, dir_sid.has_value(), extensions, found)) continue;
    std::filesystem::path file = dir / name;
    // Files of one student from two submissions (two archives, an archive
    // and loose files, loose files of two input directories) are all kept,
    // but the teacher should know. Loose files of one directory are one
    // submission; an archive is one.
    const std::string key = path_text(dir);
    const std::string shown = path_text(dir_sid ? dir : file);
    auto [seen, inserted] = sources.try_emplace(*sid, Source{key, shown});
    if (!inserted && seen->second.key != key) {
      found.warnings.push_back("Student " + *sid + " has two submissions: " + seen->second.shown + " and " + shown +
                               "; the files of both are used");
      seen->second = Source{key, shown};
    }
    found.files[*sid].push_back(StudentFile{std::move(file), std::move(*language)});
  }
  return std::nullopt;
}

// Unpacks the archives directly in `input`, in the order the listing gives
// them, and returns their extraction directories. What the student of an
// archive should know (an archive that cannot be read, a refused link) goes
// to the archive's student, who is then present even with no file.
std::vector<std::filesystem::path> unpack_input(const std::filesystem::path& input, FlatDiscovery& found) {
  std::vector<std::filesystem::path> extracted;
  const DirectoryListing listing = list_directory(input);
  for (const std::string& name : listing.names) {
    if (!has_zip_extension(name)) continue;
    std::optional<std::string> sid = extract_sid(name);
    if (sid && !is_display_safe(*sid)) sid.reset();  // the scan refuses the files, with a warning
    struct stat st;
    if (::lstat((input / name).c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (sid) {
        add_note(found, *sid, refused_archive_link_sentence(name));
      } else {
        found.warnings.push_back(refused_archive_link_sentence(name));
      }
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    ArchiveUnpacking unpacked = unpack_archive(input, name);
    found.warnings.insert(found.warnings.end(), unpacked.warnings.begin(), unpacked.warnings.end());
    if (unpacked.directory) extracted.push_back(std::move(*unpacked.directory));
    if (!sid || unpacked.notes.empty()) continue;
    // The warnings about the archive say what its notes say.
    std::vector<std::string>& notes = found.notes[*sid];
    notes.insert(notes.end(), unpacked.notes.begin(), unpacked.notes.end());
    found.files.try_emplace(*sid);
  }
  return extracted;
}

}  // namespace

Expected<FlatDiscovery, DiscoveryError> discover_flat(const std::vector<std::filesystem::path>& inputs,
                                                      const ExtensionFilter& extensions) {
  FlatDiscovery found;
  std::vector<std::filesystem::path> scan_list = inputs;
  for (const auto& input : inputs) {
    std::vector<std::filesystem::path> extracted = unpack_input(input, found);
    scan_list.insert(scan_list.end(), extracted.begin(), extracted.end());
  }

  SourceMap sources;
  for (const auto& dir : scan_list) {
    if (auto error = scan_directory(dir, extensions, found, sources)) return unexpected(std::move(*error));
  }
  for (auto& [sid, files] : found.files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const StudentFile& a, const StudentFile& b) { return a.path < b.path; });
  }
  return found;
}

Expected<SubmissionMap, DiscoveryError> discover_submissions(
    const std::vector<std::filesystem::path>& inputs, const ExtensionFilter& extensions) {
  auto found = discover_flat(inputs, extensions);
  if (!found) return unexpected(std::move(found.error()));
  std::erase_if(found->files, [](const auto& entry) { return entry.second.empty(); });
  return std::move(found->files);
}

std::optional<std::string> submission_language(std::string_view name, const ExtensionFilter& extensions) {
  if (!is_valid_utf8(name)) return std::nullopt;
  const auto parts = split_file_name(name);
  if (!parts || !parts->extension) return std::nullopt;
  const std::string_view ext = *parts->extension;
  if (extensions && std::find(extensions->begin(), extensions->end(), ext) == extensions->end()) {
    return std::nullopt;
  }
  return detect_language(ext);
}

std::optional<std::string> extract_sid(std::string_view name) {
  const auto parts = split_file_name(name);
  if (!parts || !is_valid_utf8(parts->stem)) return std::nullopt;
  const std::string_view sid = parts->stem.substr(0, parts->stem.find('_'));
  if (sid.empty()) return std::nullopt;
  return std::string(sid);
}

std::optional<std::string> detect_language(std::string_view extension) {
  for (const auto& [ext, language] : kLanguages) {
    if (ext == extension) return std::string(language);
  }
  return std::nullopt;
}

}  // namespace tf
