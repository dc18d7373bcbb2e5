#include "spec/spec_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/file_text.h"
#include "base/text.h"
#include "base/unique_dir.h"
#include "spec/spec_path.h"
#include "spec/spec_reader.h"

namespace tf {

namespace fs = std::filesystem;

std::string SpecError::text() const {
  switch (kind) {
    case Kind::kIo: return "IO error reading " + path_text(path) + ": " + detail;
    case Kind::kNotADirectory: return "not a directory: " + path_text(path);
    case Kind::kToml: return "TOML parse error in " + path_text(path) + ": " + detail;
  }
  return detail;
}

namespace {

/// Relative `imports` entries become relative to the specification's
/// directory; absolute ones stay. No other normalisation.
void resolve_imports(TestMeta& meta, const fs::path& file_path) {
  fs::path parent = file_path.parent_path();
  if (parent.empty()) return;
  for (std::string& entry : meta.imports) {
    fs::path p(entry);
    if (!p.is_absolute()) entry = path_text(parent / p);
  }
}

/// Reference solutions, setup scripts and checker scripts: beside the
/// specification first, the working folder as the fallback (SpecPath).
void resolve_file_paths(TestSpec& spec, const fs::path& file_path) {
  auto resolve = [&](std::optional<std::string>& written) {
    if (written) written = resolve_spec_path(*written, file_path).path;
  };
  for (SetupStep& step : spec.setup) resolve(step.file);
  for (TestCase& c : spec.cases) {
    if (c.check && !c.check->is_name()) resolve(std::get<CheckSpec>(c.check->form).python);
    if (c.parametrize) resolve(c.parametrize->oracle.reference);
  }
}

/// The extension rule: the text after the last dot is exactly "toml", and a
/// name whose only dot leads it has no extension.
bool has_toml_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return name.compare(dot + 1, std::string::npos, "toml") == 0;
}

bool is_existing_directory(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Expected<TestSpec, SpecError> load_spec(const fs::path& file_path) {
  auto text = read_utf8_file(file_path);
  if (!text) return unexpected(SpecError{SpecError::Kind::kIo, file_path, text.error()});
  auto spec = parse_spec_text(*text);
  if (!spec) return unexpected(SpecError{SpecError::Kind::kToml, file_path, spec.error()});
  resolve_imports(spec->meta, file_path);
  resolve_file_paths(*spec, file_path);
  return std::move(spec).value();
}

Expected<std::vector<fs::path>, SpecError> spec_files_in_dir(const fs::path& dir) {
  if (!is_existing_directory(dir)) return unexpected(SpecError{SpecError::Kind::kNotADirectory, dir, ""});
  UniqueDir d(::opendir(dir.c_str()));
  if (!d) return unexpected(SpecError{SpecError::Kind::kIo, dir, os_error_text(errno)});
  std::vector<fs::path> files;
  while (dirent* entry = ::readdir(d.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (has_toml_extension(name)) files.push_back(dir / name);
  }
  // Within one directory, path order is the byte order of the names.
  std::stable_sort(files.begin(), files.end());
  return files;
}

Expected<std::vector<TestSpec>, SpecError> load_specs_from_dir(const fs::path& dir) {
  auto files = spec_files_in_dir(dir);
  if (!files) return unexpected(files.error());
  std::vector<TestSpec> specs;
  for (const fs::path& file : *files) {
    auto spec = load_spec(file);
    if (!spec) return unexpected(spec.error());
    specs.push_back(std::move(spec).value());
  }
  return specs;
}

}  // namespace tf
