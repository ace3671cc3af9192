/*
 * Keeps the slots in an anonymous shared mapping, so that a write in one process is seen by the
 * others that share it. A call opens with begin, which sets busy last; setUser, setWhere,
 * setTerminal and setCounts then update the slot, and end clears busy. The texts are guarded by
 * the slot's sequence count, while the numbers are separate atomics. read copies a slot out, and
 * busy collects those copies over the whole table.
 */
#include "board/control/node_status.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace board {

namespace {

template <size_t N>
void Copy(char (&to)[N], std::string_view text) {
  // Longer text is cut to leave a closing zero: 80 bytes into a 64-byte field keep the first 63.
  // The rest of the field is zeroed, so nothing of a longer earlier text remains.
  const size_t length = std::min(text.size(), N - 1);
  std::memcpy(to, text.data(), length);
  std::memset(to + length, 0, N - length);
}

template <size_t N>
std::string Text(const char (&from)[N]) {
  return std::string(from, strnlen(from, N));
}

}  // namespace

std::unique_ptr<NodeStatusTable> NodeStatusTable::Shared(int first, int count) {
  if (count <= 0) return nullptr;
  void* memory = mmap(nullptr, sizeof(Slot) * static_cast<size_t>(count), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto* slots = static_cast<Slot*>(memory);
  // The atomics have to be constructed in the mapped memory itself. This must be done before a
  // fork, as constructing again would wipe slots in use.
  for (int i = 0; i < count; ++i) new (&slots[i]) Slot();
  return std::unique_ptr<NodeStatusTable>(new NodeStatusTable(slots, first, count));
}

NodeStatusTable::~NodeStatusTable() {
  munmap(slots_, sizeof(Slot) * static_cast<size_t>(count_));
}

// With first_ 1 and count_ 4, node 4 is slots_[3] and node 5 gives null. The writers silently do
// nothing on null.
NodeStatusTable::Slot* NodeStatusTable::slot(int node) const {
  if (node < first_ || node >= first_ + count_) return nullptr;
  return &slots_[node - first_];
}

void NodeStatusTable::begin(int node, std::string_view peer, std::string_view transport,
                            int64_t nowMs) {
  Slot* s = slot(node);
  if (!s) return;
  // The count goes odd before the copying and even after it. This needs one writer at a time per
  // slot: two overlapping ones would take it from 4 to 5 to 6, and it would look settled in
  // mid-write.
  s->sequence.fetch_add(1, std::memory_order_acq_rel);
  Copy(s->user, "");
  Copy(s->peer, peer);
  Copy(s->transport, transport);
  Copy(s->encoding, "");
  Copy(s->where, "login");
  s->sequence.fetch_add(1, std::memory_order_release);
  s->cols = 0;
  s->rows = 0;
  s->sinceMs = nowMs;
  s->lastInputMs = nowMs;
  s->bytesIn = 0;
  s->bytesOut = 0;
  // Set after all the rest, so that a reader that finds a free slot turned busy gets the new
  // call's values and not the last one's.
  s->busy = 1;
}

void NodeStatusTable::end(int node) {
  if (Slot* s = slot(node)) s->busy = 0;
}

// The member pointer's type admits only fields of kTextBytes. The shorter encoding field does not
// fit it, so setTerminal does its own counting.
void NodeStatusTable::setText(int node, char (Slot::*field)[kTextBytes], std::string_view text) {
  Slot* s = slot(node);
  if (!s) return;
  s->sequence.fetch_add(1, std::memory_order_acq_rel);
  Copy(s->*field, text);
  s->sequence.fetch_add(1, std::memory_order_release);
}

void NodeStatusTable::setUser(int node, std::string_view user) {
  setText(node, &Slot::user, user);
}

void NodeStatusTable::setWhere(int node, std::string_view where) {
  setText(node, &Slot::where, where);
}

void NodeStatusTable::setTerminal(int node, std::string_view encoding, int cols, int rows) {
  Slot* s = slot(node);
  if (!s) return;
  s->sequence.fetch_add(1, std::memory_order_acq_rel);
  Copy(s->encoding, encoding);
  s->sequence.fetch_add(1, std::memory_order_release);
  s->cols = cols;
  s->rows = rows;
}

void NodeStatusTable::setCounts(int node, uint64_t bytesIn, uint64_t bytesOut,
                                int64_t lastInputMs) {
  Slot* s = slot(node);
  if (!s) return;
  s->bytesIn.store(bytesIn, std::memory_order_relaxed);
  s->bytesOut.store(bytesOut, std::memory_order_relaxed);
  s->lastInputMs.store(lastInputMs, std::memory_order_relaxed);
}

std::optional<NodeStatus> NodeStatusTable::read(int node) const {
  const Slot* s = slot(node);
  if (!s || !s->busy) return std::nullopt;
  NodeStatus status;
  status.node = node;
  // A writer holds the texts only for a copy's time: a few tries see them whole.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint32_t before = s->sequence.load(std::memory_order_acquire);
    if (before & 1) continue;
    status.user = Text(s->user);
    status.peer = Text(s->peer);
    status.transport = Text(s->transport);
    status.encoding = Text(s->encoding);
    status.where = Text(s->where);
    // The fence keeps the text copies ahead of the second load of the count. If the count was 6
    // before and is 8 now, the copies may mix two updates and are taken again.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s->sequence.load(std::memory_order_relaxed) == before) break;
  }
  status.cols = s->cols;
  status.rows = s->rows;
  status.sinceMs = s->sinceMs;
  status.lastInputMs = s->lastInputMs;
  status.bytesIn = s->bytesIn;
  status.bytesOut = s->bytesOut;
  return status;
}

std::vector<NodeStatus> NodeStatusTable::busy() const {
  std::vector<NodeStatus> out;
  for (int node = first_; node < first_ + count_; ++node)
    if (auto status = read(node)) out.push_back(std::move(*status));
  return out;
}

}  // namespace board
