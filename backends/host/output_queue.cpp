/*
 * Hands bytes from callers to one detached thread through a string guarded by a mutex. Put appends
 * or drops under the lock and wakes the thread; Run swaps the string out and calls the writer with
 * the lock released, so a slow writer holds up no caller. Drain waits on a second condition, which
 * Run signals once nothing is pending.
 */
#include "backends/host/output_queue.h"

#include <algorithm>
#include <utility>

namespace host {

OutputQueue::OutputQueue(Writer writer, size_t capacity) : writer_(std::move(writer)), capacity_(capacity) {
  thread_ = std::thread([this] { Run(); });
  thread_.detach();
}

void OutputQueue::Put(const char* bytes, size_t length) {
  if (length == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (gone_) return;
  // Bytes the thread has taken count until written: with a capacity of 100, 60 in writing and 30
  // pending, 10 more fit, but 11 are dropped whole.
  if (pending_.size() + writing_ + length > capacity_) {
    droppedBytes_ += length;
    droppedLines_ += static_cast<size_t>(std::count(bytes, bytes + length, '\n'));
    // Counts calls, not lines, so a dropped piece without a newline still gets its note.
    droppedSinceNote_++;
    return;
  }
  NoteDrops();
  pending_.append(bytes, length);
  wake_.notify_one();
}

void OutputQueue::NoteDrops() {
  if (droppedSinceNote_ == 0) return;
  pending_ += "\n[the reader of this output fell behind: " + std::to_string(droppedLines_) + " lines left out]\n";
  droppedLines_ = 0;
  droppedSinceNote_ = 0;
  wake_.notify_one();
}

void OutputQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !pending_.empty(); });
    std::string chunk;
    chunk.swap(pending_);
    writing_ = chunk.size();
    lock.unlock();
    size_t done = 0;
    bool gone = false;
    while (done < chunk.size()) {
      long n = writer_(chunk.data() + done, chunk.size() - done);
      if (n < 0) {
        gone = true;
        break;
      }
      done += static_cast<size_t>(n);
      lock.lock();
      writing_ = chunk.size() - done;
      lock.unlock();
    }
    lock.lock();
    writing_ = 0;
    if (gone) {
      gone_ = true;
      pending_.clear();
    }
    if (pending_.empty()) drained_.notify_all();
    if (gone_) {
      // Nothing more is written: the thread rests for good.
      drained_.notify_all();
      wake_.wait(lock, [] { return false; });
    }
  }
}

bool OutputQueue::Drain(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Drops that no later Put has announced are noted here, before the wait.
  if (!gone_) NoteDrops();
  return drained_.wait_for(lock, limit, [this] { return gone_ || (pending_.empty() && writing_ == 0); }) && !gone_;
}

bool OutputQueue::ReaderGone() {
  std::lock_guard<std::mutex> lock(mutex_);
  return gone_;
}

size_t OutputQueue::DroppedBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return droppedBytes_;
}

}  // namespace host
