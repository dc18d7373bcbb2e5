// The Python harness programs handed to a child with "-c": each text is
// assembled once from the harness files embedded at build time. What a
// harness receives on its payload channel is built where cases are
// prepared (run/harness_payload.h); the messages in both directions, the
// channels and the rules the warm server relies on (every harness text
// that defines functions ends with the one call that does the work) are
// described in docs/harness-protocol.md.
//
// Each harness text is the notebook loader (src/harness/notebook.py), the
// finder of the student's own modules (src/harness/own_modules.py), the
// shared part (src/harness/harness_common.py: the import allow-list, the
// import guard, the fuzzy function lookup) and one harness body
// (src/harness/single_call.py or src/harness/chain.py).
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tf {

/// The notebook loader and the shared part followed by `body`.
std::string assemble_harness(std::string_view body);

/// The complete single-call harness text.
const std::string& single_call_harness_text();

/// The complete chain harness text (src/harness/chain.py after the shared
/// part).
const std::string& chain_harness_text();

/// The launcher of a whole program (src/harness/program.py after the
/// notebook loader and the own-module finder), run with the program's path,
/// then the directories it may import from (absolute paths) and its own
/// modules as "name=path" arguments.
const std::string& program_launcher_text();

/// The part both interpreter servers share (src/harness/server_common.py)
/// followed by `body`.
std::string assemble_server(std::string_view body);

/// The warm interpreter's server (src/harness/warm_server.py after the
/// servers' shared part), run with its control socket as descriptor 3.
const std::string& warm_server_text();

/// The shared interpreter's server (src/harness/shared_server.py after the
/// servers' shared part), run with its control socket as descriptor 3.
const std::string& shared_server_text();

}  // namespace tf
