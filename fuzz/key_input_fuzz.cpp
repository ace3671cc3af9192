// The module's key reads and getters on any bytes from the caller's line (and keys of the local
// keyboard), through the real board, against a model of the key decoding: every call returns
// what the decoding table and the acceptance rules give for the bytes it reads, and the caller
// hangs up in the same call in both. The model shares the module's table of sequences, so it
// checks the reads' order, timing and acceptance; the table's entries are pinned by the key
// wait tests.
//
// Input: a hotkey list part (cut at a NUL; a tail is added), a tail byte, a time limit byte, a
// part of getter choices, then chunks: a header byte (bit 7: local keys, low 6 bits: length)
// and its bytes. A chunk arrives only when the module waits with nothing left to read.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/host/host_slots.h"
#include "board/input_driver.h"
#include "fuzz/support/check.h"
#include "fuzz/support/fuzz_input.h"
#include "module/frame/entry.h"
#include "module/input/escape_table.h"
#include "module/input/hooks.h"
#include "module/input/key_wait.h"
#include "module/input/keys.h"
#include "module/input/multitasker.h"
#include "module/menu/hotkey_list.h"

namespace {

namespace key = lightbar::key;

struct Chunk {
  bool local = false;
  std::vector<uint8_t> bytes;
};

// Brings the next chunk only when the module waits and nothing is left to read.
class ChunkDriver : public board::InputDriver {
 public:
  ChunkDriver(std::vector<Chunk> chunks, board::VirtualClock& clock)
      : chunks_(std::move(chunks)), clock_(clock) {}
  bool awaitInput(board::Board& board) override { return deliver(board); }
  bool idle(board::Board& board) override {
    clock_.advance(board::kTimerTickMs);
    return board.inputWaiting() || deliver(board);
  }

 private:
  bool deliver(board::Board& board) {
    if (next_ >= chunks_.size()) return false;
    const Chunk& chunk = chunks_[next_++];
    if (chunk.local) {
      for (uint8_t byte : chunk.bytes) board.pressKey({0, byte});
    } else {
      board.receiveLine(chunk.bytes);
    }
    return true;
  }
  std::vector<Chunk> chunks_;
  size_t next_ = 0;
  board::VirtualClock& clock_;
};

struct ModelHangUp {};

// What the key reads should give, read off the chunks as the board would hand them out.
class Model {
 public:
  Model(std::vector<Chunk> chunks, int64_t clockMs) : chunks_(std::move(chunks)), ms_(clockMs) {}

  uint16_t poll() {
    if (queue_.empty()) return 0;
    const auto [c, remote] = pop();
    if (!remote || c == 0) return c;
    return decode(c, lightbar::kPollEscapeCount);
  }
  uint16_t wait() {
    const auto [c, remote] = waitByte();
    if (!remote || c == 0) return c;
    return decode(c, lightbar::kWaitEscapeCount);
  }
  uint16_t waitHotkey(const std::string& list) {
    for (;;) {
      if (const uint16_t k = accept(wait(), list)) return k;
      idle();
    }
  }
  uint16_t waitHotkeyTimed(const std::string& list, int16_t seconds) {
    const auto deadline = static_cast<uint32_t>(seconds) + static_cast<uint32_t>(ms_ / 1000);
    for (;;) {
      if (static_cast<uint32_t>(ms_ / 1000) >= deadline) return 0;
      if (const uint16_t k = accept(poll(), list)) return k;
      idle();
    }
  }
  int64_t clockMs() const { return ms_; }

 private:
  struct Entry {
    uint8_t byte;
    bool remote;
  };
  static uint16_t accept(uint16_t k, const std::string& list) {
    if (k == 0) return 0;
    if (k >= 0x100) return k;
    const auto u = static_cast<uint8_t>(k >= 'a' && k <= 'z' ? k - 32 : k);
    return list.find(static_cast<char>(u)) != std::string::npos ? u : 0;
  }
  // The module's own decoding table; the model gives the reads' order: polls, then a wait.
  uint16_t decode(uint8_t c, int polls) {
    if (c != lightbar::kEscByte) return lightbar::SingleByteKey(c);
    uint8_t d = 0;
    for (int i = 0; i < polls && d == 0 && !queue_.empty(); ++i) d = pop().byte;
    if (!lightbar::IsEscapeIntroducer(d)) return key::kEsc;
    return lightbar::EscapeSequenceKey(d, waitByte().byte);
  }
  Entry pop() {
    const Entry e = queue_.front();
    queue_.pop_front();
    return e;
  }
  Entry waitByte() {
    while (queue_.empty())
      if (!deliver()) throw ModelHangUp{};
    return pop();
  }
  void idle() {
    ms_ += board::kTimerTickMs;
    if (queue_.empty() && !deliver()) throw ModelHangUp{};
  }
  bool deliver() {
    if (next_ >= chunks_.size()) return false;
    const Chunk& chunk = chunks_[next_++];
    for (uint8_t byte : chunk.bytes) {
      // The BIOS ring holds 15 keys; an extended key (character 0) goes to the hooks.
      if (chunk.local && (byte == 0 || queue_.size() == 15)) continue;
      if (!chunk.local) {
        // The line's Enter forms: CR LF and CR NUL are one CR, a lone LF is a CR.
        const bool partOfEnter = afterCr_ && (byte == 0x0A || byte == 0x00);
        afterCr_ = !partOfEnter && byte == 0x0D;
        if (partOfEnter) continue;
        if (byte == 0x0A) byte = 0x0D;
      }
      queue_.push_back({byte, !chunk.local});
    }
    return true;
  }
  bool afterCr_ = false;
  std::vector<Chunk> chunks_;
  size_t next_ = 0;
  std::deque<Entry> queue_;
  int64_t ms_;
};

constexpr int kMaxCalls = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in({data, size});
  const auto listBytes = in.take(in.byte() % 40);
  std::string list(listBytes.begin(), listBytes.end());
  list = list.substr(0, list.find('\0'));
  list += (in.byte() & 1) ? lightbar::kEditTail : lightbar::kNormalTail;
  const auto seconds = static_cast<int16_t>(static_cast<int8_t>(in.byte()) % 5);
  const auto choicePart = in.take(1 + in.byte() % 32);
  const std::vector<uint8_t> choices(choicePart.begin(), choicePart.end());
  if (choices.empty()) return 0;
  const int64_t startMs = 1'700'000'000'000 + in.byte() * 37;
  std::vector<Chunk> chunks;
  while (!in.empty()) {
    const uint8_t header = in.byte();
    const auto bytes = in.take(header & 0x3F);
    chunks.push_back({(header & 0x80) != 0, {bytes.begin(), bytes.end()}});
  }

  board::VirtualClock clock(startMs);
  ChunkDriver driver(chunks, clock);
  fuzz::NullLine line;
  board::BoardSettings settings;
  settings.caller.speed = 38400;
  board::Board board(settings, clock, line, driver);
  board::FillHostTable(board, *PexModuleHeader.hostTable);
  lightbar::Hooks() = {};
  lightbar::DetectMultitasker();
  Model model(chunks, startMs);

  for (int call = 0; call < kMaxCalls; ++call) {
    const int choice = choices[static_cast<size_t>(call) % choices.size()] % 4;
    uint16_t expected = 0;
    uint16_t got = 0;
    bool modelGone = false;
    bool boardGone = false;
    try {
      switch (choice) {
        case 0:
          expected = model.poll();
          break;
        case 1:
          expected = model.wait();
          break;
        case 2:
          expected = model.waitHotkey(list);
          break;
        default:
          expected = model.waitHotkeyTimed(list, seconds);
          break;
      }
    } catch (const ModelHangUp&) {
      modelGone = true;
    }
    try {
      switch (choice) {
        case 0:
          got = lightbar::PollInputKey();
          break;
        case 1:
          got = lightbar::WaitInputKey();
          break;
        case 2:
          got = lightbar::WaitHotkey(list);
          break;
        default:
          got = lightbar::WaitHotkeyTimed(list, seconds);
          break;
      }
    } catch (const board::HangUp&) {
      boardGone = true;
    }
    FUZZ_CHECK(lightbar::Hooks().waitingInHost == 0, "call %d (getter %d) left WaitingInHost set",
               call, choice);
    FUZZ_CHECK(modelGone == boardGone, "call %d (getter %d): hang-up %d in the model, %d read",
               call, choice, modelGone, boardGone);
    if (boardGone) break;
    FUZZ_CHECK(got == expected, "call %d (getter %d): key %04x, the decoding gives %04x", call,
               choice, got, expected);
    FUZZ_CHECK(clock.nowMs() == model.clockMs(), "call %d: clock %lld, model %lld", call,
               static_cast<long long>(clock.nowMs()), static_cast<long long>(model.clockMs()));
    if (choice == 2) FUZZ_CHECK(got != 0, "WaitHotkey returned 0");
  }
  return 0;
}
