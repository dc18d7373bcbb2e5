#include "discovery/archive_extractor.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/text.h"
#include "base/write_all.h"
#include "discovery/directory_listing.h"
#include "discovery/entry_name.h"
#include "discovery/extraction_directory.h"
#include "discovery/file_name_parts.h"
#include "discovery/zip_archive.h"

namespace tf {
namespace {

void warn(const std::string& line) { write_diagnostic(line); }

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

// Writes the archive's entries into `out` in entry order, within the
// per-archive limits.
void unpack_entries(const ZipArchive& zip, const ExtractionDirectory& out,
                    const std::filesystem::path& archive) {
  uint64_t written_bytes = 0;
  uint64_t written_files = 0;
  const uint64_t count = zip.entry_count();
  for (uint64_t index = 0; index < count; ++index) {
    const std::optional<ZipEntry> entry = zip.entry(index);
    if (!entry || entry->is_directory()) continue;
    if (entry->size > kMaxEntryBytes) {
      warn("[WARN] Skipping oversized entry in " + path_text(archive) + ": " +
           lossy_utf8(entry->name) + " (" + std::to_string(entry->size) + " bytes)\n");
      continue;
    }
    if (entry->size + written_bytes > kMaxArchiveBytes) {
      warn("[WARN] Archive " + path_text(archive) + " exceeds total extraction limit (" +
           std::to_string(kMaxArchiveBytes) + "B), stopping\n");
      return;
    }
    if (written_files >= kMaxArchiveFiles) {
      warn("[WARN] Archive " + path_text(archive) + " exceeds file count limit (" +
           std::to_string(kMaxArchiveFiles) + "), stopping\n");
      return;
    }
    const std::optional<std::string> name = extracted_file_name(entry->name);
    if (!name || out.has(*name)) continue;
    const std::optional<std::string> content = zip.read(index, *entry, kMaxEntryBytes);
    if (!content) continue;
    // A failed write still counts: the limits bound the work an archive
    // can cause, whatever its outcome.
    out.write_new_file(*name, *content);
    written_bytes += content->size();
    ++written_files;
  }
}

// Unpacks one archive; true when its extraction directory is to be scanned.
bool unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& root,
                     const std::filesystem::path& target) {
  auto zip = ZipArchive::open(archive);
  if (!zip) {
    if (zip.error().kind == ZipOpenError::Kind::kCorrupt) {
      warn("[WARN] Skipping corrupt archive " + path_text(archive) + ": " + zip.error().message +
           "\n");
    }
    return false;
  }
  auto out = ExtractionDirectory::create(root, target);
  if (!out) {
    warn("[WARN] Cannot create extract dir " + path_text(target) + ": " +
         os_error_text(out.error()) + "\n");
    return false;
  }
  unpack_entries(*zip, *out, archive);
  return true;
}

}  // namespace

bool has_zip_extension(std::string_view name) {
  const auto parts = split_file_name(name);
  if (!parts || !parts->extension || !is_valid_utf8(*parts->extension)) return false;
  return ascii_lower(*parts->extension) == "zip";
}

std::optional<std::filesystem::path> extract_archive(const std::filesystem::path& dir, std::string_view name) {
  const std::filesystem::path root = dir / kExtractionRootName;
  const std::filesystem::path target = root / extraction_directory_name(name);
  if (holds_previous_extraction(root, target) || unpack_archive(dir / name, root, target)) return target;
  return std::nullopt;
}

std::vector<std::filesystem::path> extract_archives(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> extracted;
  const DirectoryListing listing = list_directory(dir);
  for (const std::string& name : listing.names) {
    if (!has_zip_extension(name) || !leads_to_regular_file(dir / name)) continue;
    if (auto target = extract_archive(dir, name)) extracted.push_back(std::move(*target));
  }
  return extracted;
}

}  // namespace tf
