/*
 * Passes JSON objects over a Unix packet socket, attaching descriptors as SCM_RIGHTS control data.
 * Sending and receiving return at once; the only wait is the poll in await_packet, which then
 * leaves the reading to receive_packet, and await_ready builds on that. A system call cut short by
 * a signal is started again.
 */
#include "interpreter/control_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "json/json_text.h"

namespace tf {
namespace {

// A request carries at most a case's five descriptors.
constexpr size_t kMaxDescriptors = 5;

}  // namespace

bool send_packet(int fd, const std::string& text, const int* fds, size_t nfds) {
  if (nfds > kMaxDescriptors) return false;
  iovec iov{const_cast<char*>(text.data()), text.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // Sized for the largest request, and aligned because CMSG_FIRSTHDR treats these bytes as a
  // cmsghdr.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  if (nfds > 0) {
    std::memset(control, 0, sizeof control);
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * nfds);
    cmsghdr* header = CMSG_FIRSTHDR(&msg);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * nfds);
    std::memcpy(CMSG_DATA(header), fds, sizeof(int) * nfds);
  }
  ssize_t sent;
  do {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the host.
    sent = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(text.size());
}

std::optional<Json> receive_packet(int fd, bool* would_block) {
  std::vector<char> buffer(kServerAnswerBytes);
  ssize_t got;
  do {
    got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  // End of file gives got == 0 and so false here, which lets a caller tell a closed socket from an
  // empty one.
  if (would_block) *would_block = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (got <= 0) return std::nullopt;
  auto parsed = parse_json(std::string_view(buffer.data(), static_cast<size_t>(got)));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

std::optional<Json> await_packet(int fd, int millis) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, millis);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  // A hang-up also wakes poll; the read then meets end of file and gives nullopt.
  return receive_packet(fd);
}

bool await_ready(int fd, int millis) {
  auto ready = await_packet(fd, millis);
  return ready && ready->find("ready") != ready->end();
}

std::optional<ControlPair> make_control_pair() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  return ControlPair{UniqueFd(pair[0]), UniqueFd(pair[1])};
}

}  // namespace tf
