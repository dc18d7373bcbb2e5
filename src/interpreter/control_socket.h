// The packets between the host and a student's interpreter server (the warm
// and the shared one): JSON objects on a SOCK_SEQPACKET socket, one object
// per packet, the host's requests carrying the case's descriptors.
//
// Thread safety: free functions; a socket is used by one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "json/json_value.h"

namespace tf {

/// Room for any answer of a server.
inline constexpr size_t kServerAnswerBytes = 64 * 1024;

/// Sends `text` as one packet with `nfds` descriptors; false when it could
/// not be sent whole (the server is gone or its socket is full).
bool send_packet(int fd, const std::string& text, const int* fds, size_t nfds);

/// One packet of the server, parsed; nullopt at end of file, on an error
/// or when it is not a JSON object. `would_block` tells an empty socket.
std::optional<Json> receive_packet(int fd, bool* would_block = nullptr);

/// Waits up to `millis` for a packet of the server.
std::optional<Json> await_packet(int fd, int millis);

/// Waits up to `millis` for the server's {"ready": true}; false when
/// another packet or none came.
bool await_ready(int fd, int millis);

/// The two ends of a new control socket (close-on-exec both): the host
/// keeps `host`, the server gets `server`. nullopt when none can be made.
struct ControlPair {
  UniqueFd host;
  UniqueFd server;
};
std::optional<ControlPair> make_control_pair();

}  // namespace tf
