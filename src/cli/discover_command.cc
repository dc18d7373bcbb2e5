/*
 * Runs discovery alone and prints one line for each file found, then the totals. The layout is
 * settled first, because discovery, the heading and the search for ignored files all depend on it.
 * The list goes to standard output and the warnings to standard error, so the list can be piped by
 * itself. In the flat layout a second pass over the folders explains the files that were passed
 * over.
 */
#include "cli/discover_command.h"

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "base/text.h"
#include "cli/exit_code.h"
#include "cli/terminal_text.h"
#include "cli/layout_option.h"
#include "discovery/class_discovery.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// Why discovery passes over a regular file of an input folder, or nothing
// when the file is a student's.
std::optional<std::string> ignored_because(const fs::path& file) {
  const std::string name = file.filename().string();
  const size_t dot = name.rfind('.');
  // A name with no dot, or with its only dot in front, has no extension. Otherwise the text after
  // the last dot decides: "a.b.py" is looked up as "py".
  if (dot == std::string::npos || dot == 0 || !detect_language(name.substr(dot + 1))) return "not a source file";
  if (!extract_sid(name)) return "no student id at the start of its name";
  return std::nullopt;
}

// Regular files directly in the input folders that no student got.
std::vector<std::pair<fs::path, std::string>> ignored_files(const std::vector<std::string>& inputs) {
  std::vector<std::pair<fs::path, std::string>> ignored;
  for (const std::string& input : inputs) {
    // With the error code, a folder that cannot be opened yields no entries instead of throwing.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(input, ec)) {
      if (!entry.is_regular_file(ec)) continue;
      const std::string ext = entry.path().extension().string();
      if (ext == ".zip") continue;  // archives are unpacked and reported by discovery
      if (auto reason = ignored_because(entry.path())) ignored.emplace_back(entry.path(), *reason);
    }
  }
  // Directory order is unspecified; sorting by path keeps the warnings in the same order from run
  // to run.
  std::sort(ignored.begin(), ignored.end());
  return ignored;
}

}  // namespace

CLI::App* add_discover_command(CLI::App& app, DiscoverArgs& args) {
  CLI::App* cmd = app.add_subcommand("discover", "List the students and files found in submission folders");
  cmd->add_option("submissions", args.submissions, "folders of submissions")->required();
  add_layout_option(*cmd, args.layout, "how the folders map files to students (default: guessed)");
  return cmd;
}

int run_discover_command(const DiscoverArgs& args) {
  std::vector<fs::path> inputs(args.submissions.begin(), args.submissions.end());
  const bool guessed = args.layout.empty();
  const SubmissionLayout layout = guessed ? guess_layout(inputs) : layout_of_option(args.layout);
  auto found = discover_class(inputs, layout);
  if (!found) return fail(found.error().text());
  for (const std::string& warning : found->warnings) fmt::print(stderr, "[WARN] {}\n", warning);
  fmt::print("{}\n", guessed ? guessed_layout_line(layout) : "Layout: " + std::string(layout_name(layout)));
  size_t width = 7;
  // Measured on the same shortened text that is printed below. The padding there is an unsigned
  // subtraction, so a width taken from other text could wrap around to a huge count. An id 4
  // columns wide in a column of 7 gets 3 spaces.
  for (const auto& [id, files] : found->files) width = std::max(width, display_width(terminal_safe(id, 40)));
  size_t file_count = 0;
  for (const auto& [id, files] : found->files) {
    const auto name = found->names.find(id);
    // A student without a known name gets no trailing column, not even its two spaces.
    const std::string shown_name = name == found->names.end() ? "" : "  " + terminal_safe(name->second, 60);
    for (const StudentFile& file : files) {
      fmt::print("{}{}  {}  ({}){}\n", terminal_safe(id, 40),
                 std::string(width - display_width(terminal_safe(id, 40)), ' '), terminal_safe(path_text(file.path)),
                 file.language, shown_name);
      ++file_count;
    }
  }
  // ignored_because judges names by the flat rule, an id and a source extension, so its reasons
  // would not fit other layouts.
  if (layout == SubmissionLayout::kFlat) {
    for (const auto& [path, reason] : ignored_files(args.submissions)) {
      fmt::print(stderr, "[WARN] Ignoring {}: {}\n", terminal_safe(path_text(path)), reason);
    }
  }
  const size_t students = found->files.size();
  fmt::print("{} {}, {} {}\n", students, students == 1 ? "student" : "students", file_count,
             file_count == 1 ? "file" : "files");
  return kExitSuccess;
}

}  // namespace tf
