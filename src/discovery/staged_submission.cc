#include "discovery/staged_submission.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "base/text.h"
#include "discovery/submission_discovery.h"
#include "discovery/submission_link.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

bool is_source_file(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext.size() > 1 && detect_language(ext.substr(1)).has_value();
}

bool is_hidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

/// One file to copy: where its content is read from, and the name it gets.
struct StagedFile {
  fs::path content;
  fs::path name;
};

}  // namespace

Expected<StagedSubmission> StagedSubmission::create(const fs::path& source, const std::string& student_id) {
  std::error_code ec;
  // `source` itself is the caller's path and may be a link; below it,
  // nothing is followed out of the submission.
  const fs::file_status status = fs::status(source, ec);
  if (ec || (!fs::is_regular_file(status) && !fs::is_directory(status))) {
    return unexpected("no such file or folder: " + path_text(source));
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "tallyforge-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return unexpected("cannot create a temporary folder: " + os_error_text(errno));
  }
  StagedSubmission staged(pattern, fs::path(pattern) / ".tallyforge_extracted" / student_id);
  fs::create_directories(staged.directory_, ec);
  if (ec) return unexpected("cannot create " + path_text(staged.directory_) + ": " + ec.message());

  std::vector<StagedFile> files;
  if (fs::is_regular_file(status)) {
    files.push_back({source, source.filename()});
  } else {
    for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (is_hidden(it->path())) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      const fs::file_status own = it->symlink_status(ec);
      if (ec || !is_source_file(it->path())) continue;
      if (fs::is_regular_file(own)) {
        files.push_back({it->path(), it->path().filename()});
      } else if (fs::is_symlink(own)) {
        // A link is copied as the file it leads to inside the submission,
        // under its own name; any other link is refused and reported.
        const fs::path relative = it->path().lexically_relative(source);
        const LinkResolution resolved = resolve_beneath(source, relative);
        if (resolved.kind == LinkResolution::Kind::kInside && is_source_file(resolved.target)) {
          files.push_back({source / resolved.target, it->path().filename()});
        } else {
          staged.notes_.push_back(refused_link_sentence(path_text(relative), resolved.kind));
        }
      }
      if (files.size() > kMaxFiles) return unexpected("more than " + std::to_string(kMaxFiles) + " source files in " + path_text(source));
    }
    if (ec) return unexpected("cannot read " + path_text(source) + ": " + ec.message());
    std::sort(files.begin(), files.end(),
              [](const StagedFile& a, const StagedFile& b) { return a.content < b.content; });
  }
  std::set<fs::path> names;
  for (const StagedFile& file : files) {
    if (!names.insert(file.name).second) continue;
    fs::copy_file(file.content, staged.directory_ / file.name, ec);
    if (ec) return unexpected("cannot copy " + path_text(file.content) + ": " + ec.message());
    ++staged.file_count_;
  }
  return staged;
}

StagedSubmission::StagedSubmission(StagedSubmission&& other) noexcept
    : root_(std::move(other.root_)),
      directory_(std::move(other.directory_)),
      file_count_(other.file_count_),
      notes_(std::move(other.notes_)) {
  other.root_.clear();
}

StagedSubmission::~StagedSubmission() {
  if (root_.empty()) return;
  std::error_code ec;
  fs::remove_all(root_, ec);
}

}  // namespace tf
