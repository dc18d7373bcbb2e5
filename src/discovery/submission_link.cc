/*
 * Resolves a path below a root one component at a time, reading each link as text instead of
 * letting the kernel follow it. Components still to resolve wait in a queue, and a link's target
 * goes to its front, ahead of whatever followed the link. The resulting kind selects the wording
 * of the refusal sentence.
 */
#include "discovery/submission_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "base/unique_fd.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Components of a path in order; "/" first for an absolute one.
void push_front_components(std::deque<std::string>& todo, const fs::path& p) {
  std::vector<std::string> parts;
  for (const auto& component : p) parts.push_back(component.native());
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

fs::path joined(const std::vector<std::string>& parts) {
  fs::path p;
  for (const std::string& part : parts) p /= part;
  return p;
}

}  // namespace

LinkResolution resolve_beneath(const fs::path& root, const fs::path& relative) {
  using Kind = LinkResolution::Kind;
  const UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd.valid()) return {};
  // `done` holds the components resolved so far: real directories (and,
  // at the end, the file), never a link, so the kernel follows nothing when
  // it is looked up relative to the root.
  std::vector<std::string> done;
  std::deque<std::string> todo;
  push_front_components(todo, relative);
  int hops = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.front());
    todo.pop_front();
    if (name.empty() || name == ".") continue;
    // An absolute target counts as outside even if it names a file below the root.
    if (name == "/") return {Kind::kOutside, {}};
    if (name == "..") {
      if (done.empty()) return {Kind::kOutside, {}};
      done.pop_back();
      continue;
    }
    done.push_back(name);
    const fs::path here = joined(done);
    struct stat st;
    if (::fstatat(root_fd.get(), here.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinkHops) return {};
      // One byte more than the reported length: a completely filled buffer means the target may be
      // cut off, and it is refused below.
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = ::readlinkat(root_fd.get(), here.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
      target.resize(static_cast<size_t>(n));
      // A target is relative to the link's folder: for "a/l" -> "../b.py", `done` returns to "a",
      // then ".." empties it and "b.py" resolves at the root.
      done.pop_back();
      push_front_components(todo, target);
      continue;
    }
    // Without this check, "x.py/../y.py" would pass through a regular file.
    if (!todo.empty() && !S_ISDIR(st.st_mode)) return {};
    if (todo.empty() && !S_ISREG(st.st_mode)) return {};
  }
  if (done.empty()) return {};
  return {Kind::kInside, joined(done)};
}

std::string refused_link_sentence(const std::string& shown, LinkResolution::Kind kind) {
  return shown + " is a symbolic link that leads " +
         (kind == LinkResolution::Kind::kOutside ? "outside the submission" : "to no file of the submission") +
         "; it is not graded";
}

}  // namespace tf
