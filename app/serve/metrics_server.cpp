#include "app/serve/metrics_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "app/serve/listener.h"
#include "app/serve/timed_connections.h"
#include "board/clock.h"
#include "board/web/request_head.h"

namespace app {

namespace {

constexpr size_t kMaxConnections = 32;
constexpr int64_t kRequestMs = 5000;
constexpr char kOpenMetrics[] = "application/openmetrics-text; version=1.0.0; charset=utf-8";
constexpr char kTextFormat[] = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace

bool ParseMetricsAddress(const std::string& text, std::string& address, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  address = text.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  const std::string digits = text.substr(colon + 1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      value > 65535 || address.empty())
    return false;
  port = static_cast<uint16_t>(value);
  return true;
}

MetricsServer::MetricsServer(const std::string& address, uint16_t port,
                             const board::BoardCounters& counters,
                             const board::NodeStatusTable& nodes, int maxNodes)
    : counters_(counters), nodes_(nodes), maxNodes_(maxNodes) {
  const Listener bound = OpenListener(address, port);
  listener_ = bound.socket;
  address_ = bound.address;
  port_ = bound.port;
}

MetricsServer::~MetricsServer() {
  closeInNode();
}

void MetricsServer::closeInNode() {
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  for (const auto& [socket, connection] : connections_) close(socket);
  connections_.clear();
}

void MetricsServer::addWaits(std::vector<pollfd>& waits) const {
  if (listener_ < 0) return;
  waits.push_back({listener_, POLLIN, 0});
  for (const auto& [socket, connection] : connections_) waits.push_back({socket, POLLIN, 0});
}

void MetricsServer::serve(const std::vector<pollfd>& waits) {
  std::vector<int> ready;
  const bool accepting = ReadySockets(waits, listener_, connections_, ready);
  for (const int socket : ready) read(socket);
  if (accepting) accept();
}

void MetricsServer::accept() {
  for (;;) {
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) return;
    if (connections_.size() >= kMaxConnections) {
      close(socket);
      continue;
    }
    connections_[socket] = {{}, board::SteadyMs() + kRequestMs};
  }
}

void MetricsServer::read(int socket) {
  Connection& connection = connections_[socket];
  char bytes[4096];
  const ssize_t n = recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    close(socket);
    connections_.erase(socket);
    return;
  }
  connection.bytes.append(bytes, static_cast<size_t>(n));
  const board::RequestHead head = board::ParseRequestHead(connection.bytes);
  using Status = board::RequestHead::Status;
  if (head.status == Status::NeedMore) return;
  connections_.erase(socket);
  if (head.status != Status::Done)
    return answer(socket, "400 Bad Request", "text/plain", "bad request\n");
  const auto method = head.request.method();
  const std::string target(head.request.target());
  if (target != "/metrics" && target.rfind("/metrics?", 0) != 0)
    return answer(socket, "404 Not Found", "text/plain", "the figures are at /metrics\n");
  if (method != boost::beast::http::verb::get && method != boost::beast::http::verb::head)
    return answer(socket, "405 Method Not Allowed", "text/plain", "GET only\n");
  // OpenMetrics for a client that asks for it (Prometheus does), else the older text format.
  const bool openMetrics =
      board::LastHeader(head.request, "Accept").find("application/openmetrics-text") !=
      std::string_view::npos;
  const int busy = static_cast<int>(nodes_.busy().size());
  std::string body = board::OpenMetricsText(counters_, busy, maxNodes_ - busy, openMetrics);
  if (method == boost::beast::http::verb::head) body.clear();
  answer(socket, "200 OK", openMetrics ? kOpenMetrics : kTextFormat, body);
}

void MetricsServer::answer(int socket, const std::string& status, const std::string& type,
                           const std::string& body) {
  const std::string text = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
  // The figures are a few kilobytes: the socket's buffer takes them at once.
  ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;
  shutdown(socket, SHUT_WR);
  close(socket);
}

void MetricsServer::expire(int64_t nowMs) {
  ExpireConnections(connections_, nowMs, [](int) {});
}

int64_t MetricsServer::nextDeadlineMs() const {
  return NextDeadlineMs(connections_);
}

}  // namespace app
