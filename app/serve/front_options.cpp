#include "app/serve/front_options.h"

#include "app/command_error.h"

namespace app {

namespace {

constexpr int kLastNode = 800;  // the node bits of an option's access reach node 800
constexpr int64_t kWarningMs = 60000;

// "N/S": N connections in S seconds; "0": no limit.
void ParseConnectLimit(const std::string& text, board::AddressLimitSettings& limits) {
  if (text == "0") {
    limits.connectLimit = 0;
    return;
  }
  const size_t slash = text.find('/');
  const auto number = [&](const std::string& part) {
    if (part.empty() || part.size() > 6 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError("--connect-limit: '" + text + "' is not N/S (connections per seconds) or 0");
    return std::stoi(part);
  };
  if (slash == std::string::npos) number("");
  const int count = number(text.substr(0, slash));
  const int seconds = number(text.substr(slash + 1));
  if (seconds == 0 && count != 0)
    throw UsageError("--connect-limit: the seconds of '" + text + "' must be above 0");
  limits.connectLimit = count;
  limits.connectWindowMs = int64_t{seconds} * 1000;
}

}  // namespace

int64_t IdleWarningMs(int64_t idleMs) {
  return idleMs >= 2 * kWarningMs ? kWarningMs : idleMs / 2;
}

void FrontOptions::addTo(CLI::App& command) {
  command
      .add_option("--idle-timeout", idleTimeoutS,
                  "end a call after S seconds without a byte from the caller, with a warning a "
                  "minute before (halfway for under two minutes); 0: never")
      ->check(CLI::Range(int64_t{0}, int64_t{86400 * 7}))
      ->capture_default_str();
  command
      .add_option("--stall-timeout", stallTimeoutS,
                  "end a call whose caller takes no output for S seconds; 0: never")
      ->check(CLI::Range(int64_t{0}, int64_t{86400}))
      ->capture_default_str();
  command
      .add_option("--login-timeout", loginTimeoutS,
                  "a caller who has not logged in S seconds after connecting is dropped (telnet "
                  "and web: from the first prompt; SSH: the handshake with its password); 0: "
                  "never")
      ->check(CLI::Range(int64_t{0}, int64_t{86400}))
      ->capture_default_str();
  command
      .add_option("--ipv6-prefix", ipv6Prefix,
                  "the limits per address count an IPv6 caller by its network of this many "
                  "leading bits (one host's /64 holds countless addresses); 128: each address")
      ->check(CLI::Range(1, 128))
      ->capture_default_str();
  command.add_option("--per-address", perAddress, "nodes one address may hold at once; 0: any")
      ->check(CLI::Range(0, kLastNode))
      ->capture_default_str();
  command
      .add_option("--connect-limit", connectLimit,
                  "N/S: an address that connects more than N times in S seconds is banned; 0: "
                  "no limit")
      ->capture_default_str();
  command
      .add_option("--ban", banS,
                  "seconds an address over the connect limit is refused; 0: only while over")
      ->check(CLI::Range(int64_t{0}, int64_t{86400 * 30}))
      ->capture_default_str();
  command.add_option("--max-nodes", maxNodes, "callers served at once (1 to 800)")
      ->check(CLI::Range(1, kLastNode))
      ->capture_default_str();
  command
      .add_option("--first-node", firstNode,
                  "the first node number; several servers can share one range of nodes")
      ->check(CLI::Range(1, kLastNode))
      ->capture_default_str();
  command.add_option("--proxy-from", proxyFrom,
                     "CIDR of a load balancer whose PROXY header (v1 or v2) gives the caller's "
                     "address (on the web port, a proxy's X-Forwarded-For does too); repeat for "
                     "more. A PROXY header from anyone else is refused, X-Forwarded-For ignored");
  command.add_option("--log", log,
                     "write the log to FILE (appended; SIGHUP reopens it) instead of standard "
                     "error");
}

void FrontOptions::apply(ServerSettings& settings) const {
  if (firstNode + maxNodes - 1 > kLastNode)
    throw UsageError("--first-node: nodes " + std::to_string(firstNode) + " to " +
                     std::to_string(firstNode + maxNodes - 1) + " go past node 800");
  settings.maxNodes = maxNodes;
  settings.firstNode = firstNode;
  settings.node.timeouts.idleMs = idleTimeoutS * 1000;
  settings.node.timeouts.idleWarningMs = IdleWarningMs(idleTimeoutS * 1000);
  settings.node.timeouts.stallMs = stallTimeoutS * 1000;
  settings.node.loginTimeoutMs = loginTimeoutS * 1000;
  // Without a login deadline the SSH handshake still ends, after the idle time (or ten minutes).
  settings.node.line.sshLoginGraceMs = loginTimeoutS > 0  ? loginTimeoutS * 1000
                                       : idleTimeoutS > 0 ? idleTimeoutS * 1000
                                                          : int64_t{600000};
  settings.limits.v6PrefixBits = ipv6Prefix;
  settings.node.v6PrefixBits = ipv6Prefix;
  settings.limits.perAddress = perAddress;
  settings.limits.banMs = banS * 1000;
  ParseConnectLimit(connectLimit, settings.limits);
  settings.proxyFrom.clear();
  for (const std::string& text : proxyFrom) {
    const auto range = board::ParseCidr(text);
    if (!range) throw UsageError("--proxy-from: '" + text + "' is not an address or CIDR range");
    settings.proxyFrom.push_back(*range);
  }
  settings.logPath = log;
}

}  // namespace app
