// The board's figures: the log's lines read back, counted, written as OpenMetrics text; and
// serve --metrics scraped while callers come and go, checked by Prometheus's own promtool.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "board/log/event_log.h"
#include "board/log/logfmt_reader.h"
#include "board/metrics/board_counters.h"
#include "support/needed_programs.h"
#include "support/run_program.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace {

// The value mixes spaces, quotes, a backslash, a control byte and an equals sign, so it comes back
// whole only if the reader undoes exactly the escaping that the writer applied.
TEST(LogfmtReader, ReadsBackWhatTheLogWrites) {
  const std::string odd = "a \"quoted\" back\\slash\x01 and=equals";
  const std::string text = board::LogLine("door").add("door", odd).add("node", 3).text();
  // The reader gets the line without the last character of text().
  const auto fields = board::ReadLogLine(text.substr(0, text.size() - 1));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->get("event"), "door");
  EXPECT_EQ(fields->get("door"), odd);
  EXPECT_EQ(fields->get("node"), "3");
  EXPECT_FALSE(fields->has("nothing"));
  // In order: nothing at all, words without a key, an event that is not the first field, and a
  // quote left open. Each must give no result rather than part of the fields.
  for (const char* bad : {"", "not a log line", "node=1 event=x", "event=x door=\"open"})
    EXPECT_FALSE(board::ReadLogLine(bad)) << bad;
}

TEST(BoardCounters, TheLogsLinesAreTheFigures) {
  // Private() has to give a table of its own: the fresh one asked for further down still shows
  // nought after this one has counted.
  auto counters = board::BoardCounters::Private();
  const char* lines[] = {
      "event=connect node=1 transport=telnet peer=1.2.3.4:5",
      "event=connect node=2 transport=ssh peer=1.2.3.4:6",
      "event=connect node=3 transport=telnet peer=1.2.3.4:7",
      "event=login node=1 user=alice",
      "event=login-failed node=2",
      "event=login-penalty node=2 wait=2.0",
      "event=refused peer=1.2.3.4:8 reason=busy transport=telnet",
      "event=refused-summary address=1.2.3.4 count=5 seconds=60.0 reasons=busy:3,banned:2",
      "event=door node=1 door=\"Trade \\\"Wars\\\"\" status=0 seconds=3.0 end=exit",
      "event=disconnect node=1 reason=quit seconds=9.0 bytes_in=10 bytes_out=2000",
      "event=disconnect node=2 reason=hangup seconds=1.0 bytes_in=5 bytes_out=100",
      "event=sysop action=end node=3",
      "event=terminal node=1 encoding=utf8 cols=80 rows=25",  // no figure
  };
  // The reader's result is dereferenced unchecked, so each line added to the array has to parse.
  for (const char* line : lines) counters->count(*board::ReadLogLine(line));
  // The busy and free nodes are handed in, not worked out from the lines: three connects and two
  // disconnects would leave one node busy, yet the text must say 2.
  const std::string text = board::OpenMetricsText(*counters, 2, 30);
  // The busy refusals add up over two kinds of line: 1 from the refused line and 3 from the
  // summary's reasons make 4. The summary's count=5 is not added on top. Bytes are summed over
  // both disconnects: 10 + 5 = 15 in, 2000 + 100 = 2100 out. The door's name is unescaped by the
  // reader and escaped again in its label.
  for (const char* sample : {
           "lightbar_nodes{state=\"busy\"} 2\n",
           "lightbar_nodes{state=\"free\"} 30\n",
           "lightbar_calls_total{transport=\"telnet\"} 2\n",
           "lightbar_calls_total{transport=\"ssh\"} 1\n",
           "lightbar_logins_total{result=\"ok\"} 1\n",
           "lightbar_logins_total{result=\"failed\"} 1\n",
           "lightbar_login_penalties_total 1\n",
           "lightbar_refusals_total{reason=\"busy\"} 4\n",
           "lightbar_refusals_total{reason=\"banned\"} 2\n",
           "lightbar_doors_total{door=\"Trade \\\"Wars\\\"\",end=\"exit\"} 1\n",
           "lightbar_bytes_total{direction=\"in\"} 15\n",
           "lightbar_bytes_total{direction=\"out\"} 2100\n",
           "lightbar_disconnects_total{reason=\"quit\"} 1\n",
           "lightbar_sysop_actions_total{action=\"end\"} 1\n",
       })
    EXPECT_NE(text.find(sample), std::string::npos) << sample << text;
  // OpenMetrics wants this marker as the very end of the text; it is six characters with its
  // newline.
  EXPECT_EQ(text.substr(text.size() - 6), "# EOF\n");
  // Before any line the families are there, with the figures that start at nought.
  const std::string fresh = board::OpenMetricsText(*board::BoardCounters::Private(), 0, 32);
  // A failed login that has not happened yet is still written as 0, so a scraper sees the series
  // before its first rise.
  EXPECT_NE(fresh.find("lightbar_logins_total{result=\"failed\"} 0\n"), std::string::npos);
  EXPECT_NE(fresh.find("# TYPE lightbar_doors counter\n"), std::string::npos);
}

// Each new label set takes a place in a table of fixed size. Past that limit new series are
// discarded, and the loss is counted instead of growing the table.
TEST(BoardCounters, AFullTableDropsAndSaysSo) {
  auto counters = board::BoardCounters::Private();
  for (size_t i = 0; i < board::BoardCounters::kSeries + 10; ++i)
    counters->add("lightbar_doors", "{door=\"" + std::to_string(i) + "\"}", 1);
  EXPECT_EQ(counters->series().size(), board::BoardCounters::kSeries);
  EXPECT_EQ(counters->dropped(), 10u);
  // The table is already full and this label is new, so the add raises the drops from 10 to 11.
  counters->add("lightbar_doors", "{door=\"" + std::string(500, 'x') + "\"}", 1);
  EXPECT_EQ(counters->dropped(), 11u);
}

// GET `target` on the loopback port: the whole answer.
std::string HttpGet(uint16_t port, const std::string& target, const std::string& accept = "") {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect gives an empty answer, which the callers' searches for a status line then
  // report.
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket);
    return {};
  }
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" +
                              (accept.empty() ? "" : "Accept: " + accept + "\r\n") + "\r\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE could end
  // the whole test program.
  ssize_t sent = ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
  (void)sent;
  std::string answer;
  char bytes[4096];
  // The answer ends when the server closes the connection. No Content-Length is looked at, so a
  // server that kept the connection open would hold this loop.
  ssize_t n = 0;
  while ((n = recv(socket, bytes, sizeof bytes, 0)) > 0) answer.append(bytes, n);
  close(socket);
  return answer;
}

TEST(ServeMetrics, TheFiguresFollowTheCallsAndPassPromtool) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"promtool", "prometheus"}}));
  test::ServeMenus dirs;
  test::TempDir state;
  // One node is enough to make the second caller a refusal. Port 0 lets the system choose a free
  // metrics port, which portOf then reports.
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN", "--state",
                             state.path(), "--max-nodes", "1", "--metrics", "127.0.0.1:0"});
  const uint16_t port = server.portOf("metrics");
  ASSERT_NE(port, 0) << server.log();
  {
    test::TelnetClient caller(server.port());
    // The menu on the screen shows that the first caller holds the only node before the second one
    // dials.
    ASSERT_TRUE(caller.waitFor(test::ServeMenus::FirstOption(1)));
    test::TelnetClient refused(server.port());  // every node busy
    ASSERT_TRUE(refused.waitClosed());
    const std::string busy = HttpGet(port, "/metrics");
    EXPECT_NE(busy.find("lightbar_nodes{state=\"busy\"} 1\n"), std::string::npos) << busy;
    caller.send("M");
    ASSERT_TRUE(caller.waitFor("Press Q to quit"));
    caller.send("Q");
    ASSERT_TRUE(caller.waitClosed());
  }
  // The caller can see its connection close before the server has finished its bookkeeping.
  // Waiting for the log line and then for no busy nodes keeps the next scrape from running ahead
  // of the figures.
  ASSERT_TRUE(server.waitForLog("event=disconnect node=1 reason=quit"));
  ASSERT_TRUE(server.waitForNodes(0));
  // As Prometheus asks for them.
  const std::string answer =
      HttpGet(port, "/metrics",
              "application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5");
  // rfind from position 0 matches only at the start, so this checks a prefix.
  ASSERT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("Content-Type: application/openmetrics-text; version=1.0.0"),
            std::string::npos);
  const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
  for (const char* sample :
       {"lightbar_nodes{state=\"busy\"} 0\n", "lightbar_calls_total{transport=\"telnet\"} 1\n",
        "lightbar_refusals_total{reason=\"busy\"} 1\n",
        "lightbar_disconnects_total{reason=\"quit\"} 1\n"})
    EXPECT_NE(body.find(sample), std::string::npos) << sample << body;
  // The number of bytes sent depends on the menus and the screens drawn, so only a figure of 0 is
  // ruled out.
  EXPECT_EQ(body.find("lightbar_bytes_total{direction=\"out\"} 0\n"), std::string::npos) << body;
  EXPECT_EQ(body.substr(body.size() - 6), "# EOF\n");
  EXPECT_NE(body.find("# TYPE lightbar_calls counter\n"), std::string::npos);
  // Without the ask, the older text format, which promtool checks.
  const std::string plain = HttpGet(port, "/metrics");
  EXPECT_NE(plain.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << plain;
  const std::string plainBody = plain.substr(plain.find("\r\n\r\n") + 4);
  // This format's TYPE line carries the full sample name with _total, where the OpenMetrics one
  // names the family without it.
  EXPECT_NE(plainBody.find("# TYPE lightbar_calls_total counter\n"), std::string::npos);
  EXPECT_NE(plainBody.find("lightbar_calls_total{transport=\"telnet\"} 1\n"), std::string::npos);
  test::TempDir scratch;
  scratch.write("metrics.txt", plainBody);
  // promtool reads the metrics from its standard input, so a shell is needed for the redirection.
  const auto checked = test::RunProgram(
      "/bin/sh",
      {"-c", test::FindProgram("promtool") + " check metrics < " + scratch.file("metrics.txt")});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err << body;

  EXPECT_EQ(HttpGet(port, "/").rfind("HTTP/1.1 404", 0), 0u);
  EXPECT_EQ(HttpGet(port, "/metrics\x01").rfind("HTTP/1.1 400", 0), 0u);
  // A second server on the same address is refused at its start, in one line.
  test::TempDir other;
  // The second server has its own state directory and any free telnet port, which leaves the
  // metrics address as the clash.
  const auto second = test::RunLightbar({"serve", "--open", "--menus", dirs.menus.path(), "--menu",
                                         "MAIN", "--port", "0", "--state", other.path(),
                                         "--metrics", "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("Address already in use"), std::string::npos) << second.err;
  // The first newline is also the last character, so the message is exactly one line.
  EXPECT_EQ(second.err.find('\n'), second.err.size() - 1) << second.err;
}

}  // namespace
