// Symbolic links inside a submission. A student can hand in a link (a Git
// repository keeps them, a zip archive from a Unix machine stores them):
// one that points at another of the student's files is read as that file;
// one that leads anywhere else (a reference solution, another student's
// work, /etc) is refused. The decision is made by resolving the link one
// component at a time below the submission's own folder, with lstat and
// readlink relative to an open descriptor of that folder, never by
// comparing path texts: an absolute target, a ".." above the folder or a
// link met on the way that does either leaves the submission.
// Stateless; safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace tf {

/// Links followed in one resolution before giving up, as the kernel's own
/// limit: enough for any real chain, finite for a loop.
inline constexpr int kMaxLinkHops = 40;

struct LinkResolution {
  enum class Kind {
    kInside,    ///< a regular file inside the root; `target` names it
    kOutside,   ///< the link leads out of the root
    kNoFile,    ///< dangling, a loop, or something other than a regular file
  };
  Kind kind = Kind::kNoFile;
  /// For kInside: the file's path relative to the root, made of real
  /// directories only, so that it can be opened with O_NOFOLLOW reads.
  std::filesystem::path target;
};

/// Resolves `relative` (a path below `root`, usually a link) without ever
/// leaving `root`.
LinkResolution resolve_beneath(const std::filesystem::path& root, const std::filesystem::path& relative);

/// The sentence a student and the teacher read about a refused link:
/// "{shown} is a symbolic link that leads outside the submission; it is not
/// graded" or "{shown} is a symbolic link that leads to no file of the
/// submission; it is not graded".
std::string refused_link_sentence(const std::string& shown, LinkResolution::Kind kind);

}  // namespace tf
