#include "discovery/class_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "base/file_text.h"
#include "base/text.h"
#include "discovery/archive_extractor.h"
#include "discovery/blackboard_receipt.h"
#include "discovery/directory_listing.h"
#include "discovery/export_name.h"
#include "discovery/gradescope_metadata.h"
#include "discovery/student_folder.h"
#include "discovery/submission_link.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Metadata files and receipts are a few kilobytes; anything far larger is
// not what the platform wrote and is not read.
constexpr size_t kMaxMetadataBytes = size_t{8} << 20;

/// Builds the result while refusing to merge two students: each id keeps
/// the key of the one source it came from.
class SubmissionCollector {
 public:
  /// Adds the files of one source (a folder, a name prefix) to student `id`.
  std::optional<DiscoveryError> add(const std::string& id, const std::optional<std::string>& name,
                                    const std::string& key, const fs::path& shown, std::vector<StudentFile> files,
                                    const std::vector<std::string>& notes = {}) {
    // An id must show as itself in every report (see discovery's flat
    // scan); a name is only shown, so what would not show is replaced.
    if (!is_display_safe(id)) {
      warn("Ignoring " + replace_display_controls(path_text(shown)) +
           ": its student id holds a control character, a line break or a bidirectional mark");
      return std::nullopt;
    }
    auto [seen, inserted] = sources_.try_emplace(id, Source{key, shown});
    if (!inserted && seen->second.key != key) return DiscoveryError::collision(id, seen->second.shown, shown);
    if (name && !name->empty()) result_.names.emplace(id, replace_display_controls(*name));
    if (!notes.empty()) {
      std::vector<std::string>& kept = result_.notes[id];
      kept.insert(kept.end(), notes.begin(), notes.end());
    }
    std::vector<StudentFile>& list = result_.files[id];
    list.insert(list.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    return std::nullopt;
  }

  /// A sentence for the teacher, in the order met.
  void warn(std::string sentence) { result_.warnings.push_back(std::move(sentence)); }

  void warn_all(const std::vector<std::string>& sentences) {
    result_.warnings.insert(result_.warnings.end(), sentences.begin(), sentences.end());
  }

  /// Student `id` (already added) handed in late.
  void mark_late(const std::string& id) {
    if (result_.files.contains(id)) result_.late.insert(id);
  }

  ClassDiscovery finish() && {
    for (auto it = result_.files.begin(); it != result_.files.end();) {
      if (!it->second.empty() || result_.notes.contains(it->first)) {
        std::stable_sort(it->second.begin(), it->second.end(),
                         [](const StudentFile& a, const StudentFile& b) { return a.path < b.path; });
        ++it;
        continue;
      }
      warn("Student " + it->first + " (" + path_text(sources_.at(it->first).shown) +
           ") handed in no source file and is left out");
      result_.names.erase(it->first);
      result_.late.erase(it->first);
      it = result_.files.erase(it);
    }
    return std::move(result_);
  }

 private:
  struct Source {
    std::string key;
    fs::path shown;
  };
  std::map<std::string, Source> sources_;
  ClassDiscovery result_;
};

bool is_link(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

/// The names directly in an input directory, sorted, junk left out.
Expected<std::vector<std::string>, DiscoveryError> list_input(const fs::path& input) {
  if (!leads_to_directory(input)) return unexpected(DiscoveryError::not_a_directory(input));
  DirectoryListing listing = list_directory(input);
  if (listing.open_error != 0) return unexpected(DiscoveryError::io(input, listing.open_error));
  if (listing.read_error != 0) return unexpected(DiscoveryError::io(input, listing.read_error));
  std::erase_if(listing.names, [](const std::string& name) { return is_export_junk(name); });
  std::sort(listing.names.begin(), listing.names.end());
  return listing.names;
}

/// A source file or archive the layout cannot give to anyone: worth a line,
/// since it is probably a student's work.
void warn_unattributed(const fs::path& dir, const std::string& name, std::string_view why,
                       SubmissionCollector& collector) {
  if (!submission_language(name) && !has_zip_extension(name)) return;
  collector.warn("Ignoring " + path_text(dir / name) + ": " + std::string(why));
}

// ------------------------------------------------------------ one folder per student

struct FolderOwner {
  std::string id;
  std::optional<std::string> name;
};

/// Every student folder of `input`: `owners` names the students of a folder
/// (none: not a student's folder).
using FolderOwners = std::function<std::vector<FolderOwner>(const std::string& folder_name)>;

std::optional<DiscoveryError> scan_student_folders(const fs::path& input, const std::vector<std::string>& names,
                                                   const FolderOwners& owners, SubmissionCollector& collector) {
  for (const std::string& name : names) {
    const fs::path folder = input / name;
    if (!is_plain_directory(folder)) {
      if (is_plain_file(folder)) warn_unattributed(input, name, "not inside a student folder", collector);
      continue;
    }
    const std::vector<FolderOwner> students = is_valid_utf8(name) ? owners(name) : std::vector<FolderOwner>{};
    if (students.empty()) continue;
    auto found = collect_student_files(folder);
    if (!found) return found.error();
    collector.warn_all(found->warnings);
    for (const FolderOwner& student : students) {
      if (auto error = collector.add(student.id, student.name, path_text(folder), folder, found->files,
                                     found->notes)) {
        return error;
      }
    }
  }
  return std::nullopt;
}

/// GitHub Classroom names repositories "<assignment>-<user>". The
/// assignment is the hyphen-ended prefix all repositories share; a lone
/// repository's is taken to end at its last hyphen.
size_t github_prefix_length(const fs::path& input, const std::vector<std::string>& names) {
  std::optional<std::string_view> common;
  for (const std::string& name : names) {
    if (!is_plain_directory(input / name)) continue;
    if (!common) {
      common = name;
      continue;
    }
    size_t n = 0;
    while (n < common->size() && n < name.size() && (*common)[n] == name[n]) ++n;
    common = common->substr(0, n);
  }
  if (!common) return 0;
  const size_t hyphen = common->rfind('-');
  return hyphen == std::string_view::npos ? 0 : hyphen + 1;
}

GradescopeMetadata read_gradescope_metadata(const fs::path& input, SubmissionCollector& collector) {
  auto text = read_untrusted_utf8_file(input / kGradescopeMetadataName, kMaxMetadataBytes);
  if (!text) {
    collector.warn("No readable " + std::string(kGradescopeMetadataName) + " in " + path_text(input) +
                   "; students are named by their submission folders");
    return {};
  }
  return parse_gradescope_metadata(*text);
}

std::vector<FolderOwner> gradescope_owners(const GradescopeMetadata& metadata, const std::string& folder_name) {
  const std::optional<std::string> submission = parse_gradescope_folder(folder_name);
  if (!submission) return {};
  std::vector<FolderOwner> owners;
  if (auto it = metadata.find(*submission); it != metadata.end()) {
    // A group submission belongs to each of its members.
    for (const GradescopeSubmitter& who : it->second) {
      const std::string& id = !who.sid.empty() ? who.sid : !who.email.empty() ? who.email : folder_name;
      owners.push_back({id, who.name});
    }
  }
  if (owners.empty()) owners.push_back({folder_name, std::nullopt});
  return owners;
}

// ------------------------------------------------------------ name prefixes

using NameParserFn = std::optional<ExportName> (*)(std::string_view);


/// The files of one submission of a prefixed export.
struct PrefixGroup {
  ExportName who;
  fs::path shown;
  std::vector<StudentFile> files;
  std::vector<std::string> notes;
};

/// The export file a link of a prefixed export stands for: the file it
/// leads to when that is a file of the same submission directly beside it
/// (same prefix); nothing, with a note, otherwise.
std::optional<std::string> linked_export_file(const fs::path& input, const std::string& name, const ExportName& who,
                                              NameParserFn parse, std::vector<std::string>& notes,
                                              SubmissionCollector& collector) {
  LinkResolution resolved = resolve_beneath(input, name);
  if (resolved.kind == LinkResolution::Kind::kInside) {
    const std::string target = resolved.target.native();
    const std::optional<ExportName> owner = parse(target);
    if (resolved.target.filename() == resolved.target && owner && owner->submission == who.submission &&
        !owner->rest.empty()) {
      return target;
    }
    resolved.kind = LinkResolution::Kind::kOutside;
  }
  const std::string sentence = refused_link_sentence(who.rest.empty() ? name : who.rest, resolved.kind);
  collector.warn(path_text(input / name) + ": " + sentence);
  notes.push_back(sentence);
  return std::nullopt;
}

/// Blackboard: the receipt's username and name replace what the file names
/// suggest, and of several attempts of one student only the latest (the
/// greatest time stamp, the end of the key) is kept.
void apply_blackboard_receipts(const fs::path& input, std::map<std::string, PrefixGroup>& groups,
                               SubmissionCollector& collector) {
  std::map<std::string, std::string> latest;  // id -> key of its latest attempt
  for (auto& [key, group] : groups) {
    auto text = read_untrusted_utf8_file(input / (key + ".txt"), kMaxMetadataBytes);
    if (auto receipt = text ? parse_blackboard_receipt(*text) : std::nullopt) {
      group.who.id = receipt->user;
      group.who.display_name = receipt->display_name;
    }
    auto [seen, inserted] = latest.try_emplace(group.who.id, key);
    if (!inserted && seen->second < key) seen->second = key;
  }
  std::erase_if(groups, [&](const auto& entry) {
    const std::string& kept = latest.at(entry.second.who.id);
    if (kept == entry.first) return false;
    collector.warn("Student " + entry.second.who.id + " has several attempts; " + path_text(entry.second.shown) +
                   " is left out for the later " + kept);
    return true;
  });
}

std::optional<DiscoveryError> scan_prefixed(const fs::path& input, const std::vector<std::string>& names,
                                            SubmissionLayout layout, SubmissionCollector& collector) {
  const NameParserFn parse = layout == SubmissionLayout::kCanvas ? parse_canvas_name
                           : layout == SubmissionLayout::kMoodle ? parse_moodle_name
                                                                : parse_blackboard_name;
  std::map<std::string, PrefixGroup> groups;
  for (const std::string& name : names) {
    std::optional<ExportName> who = parse(name);
    if (!who) {
      warn_unattributed(input, name, "not named the way " + std::string(layout_name(layout)) + " names files",
                        collector);
      continue;
    }
    const fs::path path = input / name;
    auto [group, inserted] = groups.try_emplace(who->submission, PrefixGroup{*who, path, {}, {}});
    // One late file makes the submission late.
    group->second.who.late = group->second.who.late || who->late;
    std::vector<StudentFile>& files = group->second.files;
    std::vector<std::string>& notes = group->second.notes;
    std::optional<StudentFolderFiles> found;
    if (is_plain_directory(path)) {
      auto collected = collect_student_files(path);
      if (!collected) return collected.error();
      found = std::move(*collected);
    } else if (is_plain_file(path) && !who->rest.empty()) {
      found = files_of_export_file(input, name);
    } else if (is_link(path) && (submission_language(name) || has_zip_extension(name))) {
      if (auto target = linked_export_file(input, name, *who, parse, notes, collector)) {
        found = files_of_export_file(input, *target);
      }
    }
    if (found) {
      files.insert(files.end(), found->files.begin(), found->files.end());
      notes.insert(notes.end(), found->notes.begin(), found->notes.end());
      collector.warn_all(found->warnings);
    }
  }
  if (layout == SubmissionLayout::kBlackboard) apply_blackboard_receipts(input, groups, collector);
  for (auto& [key, group] : groups) {
    std::stable_sort(group.files.begin(), group.files.end(),
                     [](const StudentFile& a, const StudentFile& b) { return a.path < b.path; });
    // A link and the file it leads to are one file.
    group.files.erase(std::unique(group.files.begin(), group.files.end()), group.files.end());
    if (auto error = collector.add(group.who.id, group.who.display_name, path_text(input / key), group.shown,
                                   std::move(group.files), group.notes)) {
      return error;
    }
    if (group.who.late) collector.mark_late(group.who.id);
  }
  return std::nullopt;
}

std::optional<DiscoveryError> scan_input(const fs::path& input, SubmissionLayout layout,
                                         SubmissionCollector& collector) {
  auto names = list_input(input);
  if (!names) return names.error();
  switch (layout) {
    case SubmissionLayout::kFlat:
      break;
    case SubmissionLayout::kFolders:
      return scan_student_folders(input, *names, [](const std::string& folder) {
        return std::vector<FolderOwner>{{folder, std::nullopt}};
      }, collector);
    case SubmissionLayout::kGithubClassroom: {
      const size_t prefix = github_prefix_length(input, *names);
      return scan_student_folders(input, *names, [prefix](const std::string& folder) {
        if (folder.size() <= prefix) return std::vector<FolderOwner>{};
        return std::vector<FolderOwner>{{folder.substr(prefix), std::nullopt}};
      }, collector);
    }
    case SubmissionLayout::kGradescope: {
      const GradescopeMetadata metadata = read_gradescope_metadata(input, collector);
      std::erase(*names, std::string(kGradescopeMetadataName));
      return scan_student_folders(input, *names, [&metadata](const std::string& folder) {
        return gradescope_owners(metadata, folder);
      }, collector);
    }
    case SubmissionLayout::kCanvas:
    case SubmissionLayout::kMoodle:
    case SubmissionLayout::kBlackboard:
      return scan_prefixed(input, *names, layout, collector);
  }
  return std::nullopt;
}

// ------------------------------------------------------------ guessing

/// Layouts from the most specific to the least: the first wins a tie.
constexpr std::array<SubmissionLayout, 7> kGuessOrder{
    SubmissionLayout::kGradescope, SubmissionLayout::kMoodle,  SubmissionLayout::kBlackboard,
    SubmissionLayout::kCanvas,     SubmissionLayout::kGithubClassroom, SubmissionLayout::kFolders,
    SubmissionLayout::kFlat,
};

/// Whether the entry `name` of `input` looks like part of a `layout` export.
bool looks_like(SubmissionLayout layout, const fs::path& input, const std::string& name) {
  const fs::path path = input / name;
  switch (layout) {
    case SubmissionLayout::kGradescope:
      return name == kGradescopeMetadataName || (parse_gradescope_folder(name) && is_plain_directory(path));
    case SubmissionLayout::kMoodle:
      return parse_moodle_name(name).has_value();
    case SubmissionLayout::kBlackboard:
      return parse_blackboard_name(name).has_value();
    case SubmissionLayout::kCanvas:
      return parse_canvas_name(name).has_value() && is_plain_file(path);
    case SubmissionLayout::kGithubClassroom:
      return is_plain_directory(path) && name.find('-') != std::string::npos;
    case SubmissionLayout::kFolders:
      return is_plain_directory(path);
    case SubmissionLayout::kFlat:
      return is_plain_file(path) && extract_sid(name) && (submission_language(name) || has_zip_extension(name));
  }
  return false;
}

}  // namespace

Expected<ClassDiscovery, DiscoveryError> discover_class(const std::vector<fs::path>& inputs,
                                                        SubmissionLayout layout) {
  if (layout == SubmissionLayout::kFlat) {
    auto found = discover_flat(inputs);
    if (!found) return unexpected(found.error());
    return ClassDiscovery{std::move(found->files), {}, std::move(found->notes), {}, std::move(found->warnings)};
  }
  SubmissionCollector collector;
  for (const fs::path& input : inputs) {
    if (auto error = scan_input(input, layout, collector)) return unexpected(std::move(*error));
  }
  return std::move(collector).finish();
}

SubmissionLayout guess_layout(const std::vector<fs::path>& inputs) {
  std::array<size_t, kGuessOrder.size()> counts{};
  bool any_repository = false;
  for (const fs::path& input : inputs) {
    auto names = list_input(input);
    if (!names) continue;
    for (const std::string& name : *names) {
      for (size_t i = 0; i < kGuessOrder.size(); ++i) counts[i] += looks_like(kGuessOrder[i], input, name) ? 1 : 0;
      any_repository = any_repository || is_plain_directory(input / name / ".git");
    }
  }
  // Hyphenated folders are GitHub Classroom's only when one of them at
  // least is a clone.
  const size_t github = static_cast<size_t>(
      std::find(kGuessOrder.begin(), kGuessOrder.end(), SubmissionLayout::kGithubClassroom) - kGuessOrder.begin());
  if (!any_repository) counts[github] = 0;
  size_t best = 0;
  for (size_t i = 1; i < kGuessOrder.size(); ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  return counts[best] == 0 ? SubmissionLayout::kFlat : kGuessOrder[best];
}

}  // namespace tf
