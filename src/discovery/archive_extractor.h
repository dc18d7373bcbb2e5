// Archive extraction: unpacks every zip archive found directly in one
// submission directory into ".tallyforge_extracted/<archive stem>/" beside
// it, so that discovery scans the unpacked files like loose ones and gives
// them to the archive's student.
//
// Archives come from students and are treated as hostile. Each archive is
// held to the limits below (counted on the sizes its directory declares,
// before any data is read), its folders are flattened, unsafe, hidden and
// "__" names are skipped, nothing is written outside its extraction
// directory and nothing is overwritten: the first entry of a name wins.
// An extraction directory that already holds something is reused as it is,
// so unpacked files persist between runs.
//
// Nothing fails the caller: problems are skipped silently or returned as
// one warning sentence each, for the caller to show; nothing is printed.
// Two processes extracting the same directory at once are not coordinated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

/// Name of the directory, inside each submission directory, that holds one
/// extraction directory per archive.
inline constexpr std::string_view kExtractionRootName = ".tallyforge_extracted";

/// Whether `dir` lies inside an extraction root: an unpacked archive's
/// directory, which holds one student's files only.
inline bool inside_extraction_root(const std::filesystem::path& dir) {
  for (const auto& component : dir) {
    if (component.native() == kExtractionRootName) return true;
  }
  return false;
}

/// Largest declared entry taken: bounds the one buffer an entry is read into.
inline constexpr uint64_t kMaxEntryBytes = 5'000'000;
/// Most bytes written from one archive: bounds the disk an archive can fill.
inline constexpr uint64_t kMaxArchiveBytes = 50'000'000;
/// Most files written from one archive: far more than any assignment needs,
/// few enough that a flood of tiny entries stays cheap.
inline constexpr uint64_t kMaxArchiveFiles = 100;

/// Unpacks the zip archives directly in `dir` (a ".zip" extension in any
/// case; an archive that is itself a symbolic link is left out with a
/// warning) and returns their extraction directories in the order the
/// archives were met. Archives that cannot be opened or unpacked are left
/// out; one cut short by a limit keeps what was written. What the teacher
/// should know about them goes to `warnings`, one sentence each.
std::vector<std::filesystem::path> extract_archives(const std::filesystem::path& dir,
                                                    std::vector<std::string>& warnings);

/// What the student and the teacher read about an archive that is itself a
/// symbolic link: "{name} is a symbolic link to an archive; it is not
/// unpacked or graded". Such an archive is never unpacked, wherever it
/// leads.
std::string refused_archive_link_sentence(std::string_view name);

/// True when a file name has the ".zip" extension in any case.
bool has_zip_extension(std::string_view name);

/// What unpacking one archive gave: its extraction directory when it
/// contributes files, what its student should be told (an archive that
/// could not be read, a link entry refused), and what the teacher should
/// be told (the same, and entries or the rest of the archive left out by a
/// limit), one sentence each without a prefix.
struct ArchiveUnpacking {
  std::optional<std::filesystem::path> directory;
  std::vector<std::string> notes;
  std::vector<std::string> warnings;
};

/// Unpacks the one archive `dir`/`name`, which the caller has found to be a
/// regular file, the way extract_archives unpacks each of its archives.
/// An entry stored as a symbolic link is written with the content of the
/// entry it points at when that entry is a file of the same archive, and is
/// refused with a warning and a note otherwise: a link never leads out of
/// the archive.
ArchiveUnpacking unpack_archive(const std::filesystem::path& dir, std::string_view name);

}  // namespace tf
