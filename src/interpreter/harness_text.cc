/*
 * Joins the embedded Python sources into complete programs, each built on first use and kept in a
 * static. The returned references therefore stay the same for the whole process, and
 * HarnessPrograms relies on this when it stores their addresses and compares text by its data
 * pointer.
 */
#include "interpreter/harness_text.h"

#include "tallyforge/harness_sources.h"

namespace tf {

// The newline between parts keeps the last line of one from running into the first line of the
// next.
std::string assemble_harness(std::string_view body) {
  std::string text = harness_sources::k_notebook;
  text += "\n";
  text += harness_sources::k_own_modules;
  text += "\n";
  text += harness_sources::k_harness_common;
  text += "\n";
  text += body;
  return text;
}

const std::string& single_call_harness_text() {
  static const std::string text = assemble_harness(harness_sources::k_single_call);
  return text;
}

const std::string& chain_harness_text() {
  static const std::string text = assemble_harness(harness_sources::k_chain);
  return text;
}

const std::string& program_launcher_text() {
  // "+" cannot join two plain character strings, so the first part becomes a std::string.
  static const std::string text = std::string(harness_sources::k_notebook) + "\n" + harness_sources::k_own_modules +
                                  "\n" + harness_sources::k_program;
  return text;
}

std::string assemble_server(std::string_view body) {
  std::string text = harness_sources::k_server_common;
  text += "\n";
  text += body;
  return text;
}

const std::string& warm_server_text() {
  static const std::string text = assemble_server(harness_sources::k_warm_server);
  return text;
}

const std::string& shared_server_text() {
  static const std::string text = assemble_server(harness_sources::k_shared_server);
  return text;
}

}  // namespace tf
