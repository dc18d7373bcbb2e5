// Non-blocking pipe transfers for the runner's poll loop: draining an output
// pipe into a buffer and feeding an input pipe, without ever raising SIGPIPE
// in the host when the child has gone away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tf {

enum class PipeState {
  kOpen,       // more may come
  kClosed,     // end of file or a read error; the pipe has been closed
  kOverLimit,  // the buffer passed its limit; reading stopped there
};

/// Reads everything the pipe holds now and appends it to `buffer`, stopping
/// once the buffer holds more than `limit` bytes (at most one pipe's worth
/// more). Closes the pipe (leaving `pipe` invalid) at end of file or on a
/// read error; the bytes read before an error stay in the buffer. An absent
/// pipe reads nothing and counts as closed.
PipeState read_pipe(UniqueFd& pipe, std::string& buffer, size_t limit);

/// Reads everything the pipe holds now, appends to `buffer` what fits in
/// `limit` bytes and discards the rest, so a stream read this way never
/// passes its bound. Closes the pipe as read_pipe does; never kOverLimit.
PipeState read_pipe_truncating(UniqueFd& pipe, std::string& buffer, size_t limit);

/// Writes as much of `data[*written...]` as the pipe takes now and advances
/// `*written`. Closes the pipe when everything is written, so the child sees
/// end of file, or when writing fails (the child exited or closed its
/// input); such a failure is not an error for the caller. Returns true while
/// the pipe is still open.
bool write_pipe(UniqueFd& pipe, std::string_view data, size_t* written);

}  // namespace tf
