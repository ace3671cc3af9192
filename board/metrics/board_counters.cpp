/*
 * Counts the board's events in a fixed table of labelled series and writes them out as metrics
 * text. A log line enters through count(), which picks a family and labels from the event's name;
 * add() then finds or claims the slot with that key. For output, series() copies the taken slots
 * and OpenMetricsText() groups them by family. The table can lie in shared memory, where forked
 * processes add to the same figures; additions are atomic, and the lock is needed only to claim a
 * slot. Slots fill from the front and stay taken.
 */
#include "board/metrics/board_counters.h"

#include <sys/mman.h>

#include <charconv>
#include <cstring>
#include <map>
#include <new>

namespace board {

namespace {

// The families, each with its help; every one is in the text, with or without samples.
struct Family {
  const char* name;
  const char* help;
};
// The order here is the order of the output. A family counted by add() but not listed here does
// not reach the text.
constexpr Family kFamilies[] = {
    {"lightbar_calls", "Calls that took a node, by transport."},
    {"lightbar_logins", "Logins, by result (ok, failed)."},
    {"lightbar_refusals", "Connections refused, by reason."},
    {"lightbar_doors", "Door runs, by door and how they ended."},
    {"lightbar_door_refusals", "Doors refused to a caller, by door and reason."},
    {"lightbar_bytes", "Bytes of ended calls, by direction (in from callers, out to them)."},
    {"lightbar_login_penalties", "Login tries made to wait after failed logins."},
    {"lightbar_disconnects", "Calls ended, by reason."},
    {"lightbar_sysop_actions", "The sysop's actions on the control socket, by action."},
};

// Takes the leading digits, so "12x" gives 12. Text that does not start with a digit, or a number
// too large for 64 bits, leaves the value at 0.
uint64_t Number(const std::string& text) {
  uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Builds the label part of a key, such as {door="chess",end="ok"}. The same pairs in another order
// would make another series, so a family's labels must keep their order.
std::string Labels(std::initializer_list<std::pair<const char*, std::string>> labels) {
  std::string out = "{";
  for (const auto& [name, value] : labels) {
    if (out.size() > 1) out += ',';
    out += name;
    out += '=';
    out += LabelValue(value);
  }
  return out + "}";
}

}  // namespace

// Quotes a label value, escaping backslash, quote and newline, so that a value from a log line
// cannot end its quotes or its line early.
std::string LabelValue(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A shared anonymous mapping stays common to the parent and the children it forks, so it must be
// made before the fork. Returns null when the mapping fails.
std::unique_ptr<BoardCounters> BoardCounters::Shared() {
  void* memory =
      mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  return std::unique_ptr<BoardCounters>(new BoardCounters(new (memory) Table(), true));
}

std::unique_ptr<BoardCounters> BoardCounters::Private() {
  return std::unique_ptr<BoardCounters>(new BoardCounters(new Table(), false));
}

// The table is released the way it was obtained. Unmapping affects this process alone; others that
// share the table keep it.
BoardCounters::~BoardCounters() {
  if (shared_)
    munmap(table_, sizeof(Table));
  else
    delete table_;
}

void BoardCounters::add(std::string_view family, std::string_view labels, uint64_t n) {
  std::string key = std::string(family) + std::string(labels);
  // A key needs room for its closing zero byte. A longer one goes to the dropped count instead of
  // being cut, since two cut keys could become the same series.
  if (key.size() >= kKeyBytes) {
    table_->dropped += n;
    return;
  }
  // The series are found in order: one taken is never freed, so a match needs no lock.
  for (Series& series : table_->series) {
    if (series.key[0] == 0) {
      // Spins until the previous value was 0, which means this process now holds the lock.
      while (table_->lock.exchange(1, std::memory_order_acquire)) {
      }
      // Another process may have taken this one meanwhile.
      if (series.key[0] == 0) {
        // The first byte marks the slot as taken, so it is written last, after the rest of the
        // key. Otherwise a process reading without the lock could see half a key.
        std::memcpy(series.key + 1, key.data() + 1, key.size() - 1);
        std::atomic_thread_fence(std::memory_order_release);
        reinterpret_cast<std::atomic<char>*>(series.key)->store(key[0], std::memory_order_release);
        series.value.fetch_add(n, std::memory_order_relaxed);
        table_->lock.store(0, std::memory_order_release);
        return;
      }
      table_->lock.store(0, std::memory_order_release);
    }
    // Also reached after losing the race for an empty slot: the winner may have stored this very
    // key, and going on without comparing would create it twice.
    if (std::strncmp(series.key, key.c_str(), kKeyBytes) == 0) {
      series.value.fetch_add(n, std::memory_order_relaxed);
      return;
    }
  }
  // Each slot holds some other key, so the amount is recorded as dropped.
  table_->dropped += n;
}

// Translates a log line into counter additions by its event name; an event not named here changes
// nothing.
void BoardCounters::count(const LogFields& line) {
  const std::string event = line.get("event");
  if (event == "connect") {
    add("lightbar_calls", Labels({{"transport", line.get("transport")}}), 1);
  } else if (event == "login") {
    add("lightbar_logins", Labels({{"result", "ok"}}), 1);
  } else if (event == "login-failed") {
    add("lightbar_logins", Labels({{"result", "failed"}}), 1);
  } else if (event == "refused") {
    add("lightbar_refusals", Labels({{"reason", line.get("reason")}}), 1);
  } else if (event == "refused-summary") {
    // The refusals of a window that had no line of their own.
    for (const auto& [reason, count] : SummedReasons(line.get("reasons")))
      add("lightbar_refusals", Labels({{"reason", reason}}), count);
  } else if (event == "door") {
    add("lightbar_doors", Labels({{"door", line.get("door")}, {"end", line.get("end")}}), 1);
  } else if (event == "door-refused") {
    add("lightbar_door_refusals",
        Labels({{"door", line.get("door")}, {"reason", line.get("reason")}}), 1);
  } else if (event == "disconnect") {
    add("lightbar_disconnects", Labels({{"reason", line.get("reason")}}), 1);
    add("lightbar_bytes", Labels({{"direction", "in"}}), Number(line.get("bytes_in")));
    add("lightbar_bytes", Labels({{"direction", "out"}}), Number(line.get("bytes_out")));
  } else if (event == "login-penalty") {
    // There are no labels, so the key is the bare family name, without braces.
    add("lightbar_login_penalties", "", 1);
  } else if (event == "sysop") {
    add("lightbar_sysop_actions", Labels({{"action", line.get("action")}}), 1);
  }
}

std::vector<std::pair<std::string, uint64_t>> BoardCounters::series() const {
  std::vector<std::pair<std::string, uint64_t>> out;
  for (const Series& series : table_->series) {
    // Pairs with the release store in add(): once the first byte is seen as set, the rest of the
    // key can be read without the lock.
    const char first =
        reinterpret_cast<const std::atomic<char>*>(series.key)->load(std::memory_order_acquire);
    // Slots are claimed in order, so the first empty one ends the list.
    if (first == 0) break;
    out.emplace_back(std::string(series.key, strnlen(series.key, kKeyBytes)),
                     series.value.load(std::memory_order_relaxed));
  }
  return out;
}

// Both formats end sample names in "_total". They differ in the TYPE and HELP lines, which carry
// that ending only in the plain format, and in the closing "# EOF", which only OpenMetrics gets.
std::string OpenMetricsText(const BoardCounters& counters, int busyNodes, int freeNodes,
                            bool openMetrics) {
  std::map<std::string, std::vector<std::pair<std::string, uint64_t>>> byFamily;
  for (auto& [key, value] : counters.series()) {
    // A key without a brace is all family name: substr with npos takes the whole of it, and the
    // labels are empty.
    const size_t brace = key.find('{');
    byFamily[key.substr(0, brace)].emplace_back(brace == std::string::npos ? "" : key.substr(brace),
                                                value);
  }
  std::string out;
  out += "# TYPE lightbar_nodes gauge\n# HELP lightbar_nodes Nodes, by state (busy, free).\n";
  out += "lightbar_nodes{state=\"busy\"} " + std::to_string(busyNodes) + "\n";
  out += "lightbar_nodes{state=\"free\"} " + std::to_string(freeNodes) + "\n";
  for (const Family& family : kFamilies) {
    const std::string name = family.name;
    const std::string named = openMetrics ? name : name + "_total";
    out += "# TYPE " + named + " counter\n# HELP " + named + " " + family.help + "\n";
    auto samples = byFamily[name];
    // The figures that are there from the start, counted or not.
    const auto ensure = [&samples](const std::string& labels) {
      // Compares whole label texts, so the strings passed below must be spelled exactly as
      // Labels() builds them, or the same figure would appear twice.
      for (const auto& [have, value] : samples)
        if (have == labels) return;
      samples.emplace_back(labels, 0);
    };
    if (name == "lightbar_logins") {
      ensure("{result=\"ok\"}");
      ensure("{result=\"failed\"}");
    } else if (name == "lightbar_bytes") {
      ensure("{direction=\"in\"}");
      ensure("{direction=\"out\"}");
    } else if (name == "lightbar_login_penalties") {
      ensure("");
    }
    for (const auto& [labels, value] : samples)
      out += name + "_total" + labels + " " + std::to_string(value) + "\n";
  }
  return openMetrics ? out + "# EOF\n" : out;
}

}  // namespace board
