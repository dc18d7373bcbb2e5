#include "discovery/archive_extractor.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>

#include "base/text.h"
#include "discovery/directory_listing.h"
#include "discovery/entry_name.h"
#include "discovery/extraction_directory.h"
#include "discovery/file_name_parts.h"
#include "discovery/submission_link.h"
#include "discovery/zip_archive.h"

namespace tf {
namespace {

bool is_link(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string joined_components(const std::vector<std::string_view>& components) {
  std::string text;
  for (std::string_view c : components) {
    if (!text.empty()) text += '/';
    text += c;
  }
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}


// The archive's stem names its extraction directory. A stem of "." or ".."
// (from "..zip" or "...zip") would name the extraction root or the
// submission directory itself, so it falls back to "unknown" like a stem
// that cannot be read.
std::string extraction_directory_name(std::string_view archive_name) {
  const auto parts = split_file_name(archive_name);
  if (!parts || !is_valid_utf8(parts->stem) || parts->stem == "." || parts->stem == "..") {
    return "unknown";
  }
  return std::string(parts->stem);
}

// Normalised stored names of the archive's file entries (not folders, not
// links) -> their index, the first of equal names kept.
std::map<std::string, uint64_t> file_entries(const ZipArchive& zip) {
  std::map<std::string, uint64_t> files;
  for (uint64_t index = 0; index < zip.entry_count(); ++index) {
    const std::optional<ZipEntry> entry = zip.entry(index);
    if (!entry || entry->is_directory() || entry->is_link) continue;
    const auto components = safe_entry_components(entry->name);
    if (components && !components->empty()) files.try_emplace(joined_components(*components), index);
  }
  return files;
}

// The index of the file entry a link entry points at, looked up among the
// archive's own entries relative to the link's folder; nothing when the
// target is absolute, climbs above the archive or names no file entry
// (`outside` says which).
std::optional<uint64_t> link_target(const ZipArchive& zip, uint64_t index, const ZipEntry& link,
                                    const std::map<std::string, uint64_t>& files, bool& outside) {
  outside = false;
  // A link's target is a path of a few hundred bytes at most.
  constexpr uint64_t kMaxTargetBytes = 4096;
  const std::optional<std::string> target = zip.read(index, link, kMaxTargetBytes);
  if (!target) return std::nullopt;
  const auto link_components = safe_entry_components(link.name);
  const bool absolute = target->starts_with('/') || target->starts_with('\\') ||
                        (target->size() >= 2 && (*target)[1] == ':');
  if (absolute || !link_components || link_components->empty()) {
    outside = true;
    return std::nullopt;
  }
  std::string combined;
  for (size_t i = 0; i + 1 < link_components->size(); ++i) combined += std::string((*link_components)[i]) + "/";
  combined += *target;
  const auto resolved = safe_entry_components(combined);
  if (!resolved) {
    outside = true;
    return std::nullopt;
  }
  const auto found = files.find(joined_components(*resolved));
  if (found == files.end()) return std::nullopt;
  return found->second;
}

// Writes the archive's entries into `out` in entry order, within the
// per-archive limits. A link entry is written with its target's content,
// or refused with a warning and a note for the student.
void unpack_entries(const ZipArchive& zip, const ExtractionDirectory& out, const std::filesystem::path& archive,
                    ArchiveUnpacking& result) {
  uint64_t written_bytes = 0;
  uint64_t written_files = 0;
  const uint64_t count = zip.entry_count();
  std::optional<std::map<std::string, uint64_t>> files;  // built at the first link entry
  for (uint64_t index = 0; index < count; ++index) {
    const std::optional<ZipEntry> entry = zip.entry(index);
    if (!entry || entry->is_directory()) continue;
    uint64_t source = index;
    ZipEntry data = *entry;
    if (entry->is_link) {
      if (!files) files = file_entries(zip);
      bool outside = false;
      const std::optional<uint64_t> target = link_target(zip, index, *entry, *files, outside);
      const std::optional<ZipEntry> target_entry = target ? zip.entry(*target) : std::nullopt;
      if (!target_entry) {
        const std::string sentence = refused_link_sentence(
            lossy_utf8(entry->name) + " in " + path_text(archive.filename()),
            outside ? LinkResolution::Kind::kOutside : LinkResolution::Kind::kNoFile);
        result.warnings.push_back(sentence);
        result.notes.push_back(sentence);
        continue;
      }
      source = *target;
      data = *target_entry;
    }
    if (data.size > kMaxEntryBytes) {
      result.warnings.push_back("Skipping oversized entry in " + path_text(archive) + ": " +
                                lossy_utf8(entry->name) + " (" + std::to_string(data.size) + " bytes)");
      continue;
    }
    if (data.size + written_bytes > kMaxArchiveBytes) {
      result.warnings.push_back("Archive " + path_text(archive) + " exceeds total extraction limit (" +
                                std::to_string(kMaxArchiveBytes) + "B), stopping");
      return;
    }
    if (written_files >= kMaxArchiveFiles) {
      result.warnings.push_back("Archive " + path_text(archive) + " exceeds file count limit (" +
                                std::to_string(kMaxArchiveFiles) + "), stopping");
      return;
    }
    const std::optional<std::string> name = extracted_file_name(entry->name);
    if (!name || out.has(*name)) continue;
    const std::optional<std::string> content = zip.read(source, data, kMaxEntryBytes);
    if (!content) continue;
    // A failed write still counts: the limits bound the work an archive
    // can cause, whatever its outcome.
    out.write_new_file(*name, *content);
    written_bytes += content->size();
    ++written_files;
  }
}

// Unpacks one archive into `target`; the unpacking's directory is set when
// it is to be scanned.
ArchiveUnpacking unpack_into(const std::filesystem::path& archive, const std::filesystem::path& root,
                             const std::filesystem::path& target) {
  ArchiveUnpacking result;
  auto zip = ZipArchive::open(archive);
  if (!zip) {
    if (zip.error().kind == ZipOpenError::Kind::kCorrupt) {
      result.warnings.push_back("Skipping corrupt archive " + path_text(archive) + ": " + zip.error().message);
      result.notes.push_back(path_text(archive.filename()) + " could not be read as a zip archive (" +
                             zip.error().message + "); nothing in it was graded");
    } else {
      result.notes.push_back(path_text(archive.filename()) + " could not be opened (" + zip.error().message +
                             "); nothing in it was graded");
    }
    return result;
  }
  auto out = ExtractionDirectory::create(root, target);
  if (!out) {
    result.warnings.push_back("Cannot create extract dir " + path_text(target) + ": " + os_error_text(out.error()));
    result.notes.push_back(path_text(archive.filename()) + " could not be unpacked (" + os_error_text(out.error()) +
                           "); nothing in it was graded");
    return result;
  }
  unpack_entries(*zip, *out, archive, result);
  result.directory = target;
  return result;
}

}  // namespace

bool has_zip_extension(std::string_view name) {
  const auto parts = split_file_name(name);
  if (!parts || !parts->extension || !is_valid_utf8(*parts->extension)) return false;
  return ascii_lower(*parts->extension) == "zip";
}

ArchiveUnpacking unpack_archive(const std::filesystem::path& dir, std::string_view name) {
  const std::filesystem::path root = dir / kExtractionRootName;
  const std::filesystem::path target = root / extraction_directory_name(name);
  if (holds_previous_extraction(root, target)) return {target, {}};
  return unpack_into(dir / name, root, target);
}

std::vector<std::filesystem::path> extract_archives(const std::filesystem::path& dir,
                                                    std::vector<std::string>& warnings) {
  std::vector<std::filesystem::path> extracted;
  const DirectoryListing listing = list_directory(dir);
  for (const std::string& name : listing.names) {
    if (!has_zip_extension(name)) continue;
    if (is_link(dir / name)) {
      warnings.push_back(refused_archive_link_sentence(name));
      continue;
    }
    if (!leads_to_regular_file(dir / name)) continue;
    ArchiveUnpacking unpacked = unpack_archive(dir, name);
    warnings.insert(warnings.end(), unpacked.warnings.begin(), unpacked.warnings.end());
    if (unpacked.directory) extracted.push_back(std::move(*unpacked.directory));
  }
  return extracted;
}

std::string refused_archive_link_sentence(std::string_view name) {
  return lossy_utf8(name) + " is a symbolic link to an archive; it is not unpacked or graded";
}

}  // namespace tf
