// Standard output that never holds the program up: what the program writes
// (the console's text, the text mirror) is queued, and a thread of its own
// hands it to the reader of standard output as fast as that reader takes
// it. When the reader falls behind and the queue is full, new text is left
// out and a note says how much, once there is room again; when the reader
// has gone (a closed pipe), nothing more is written.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class OutputQueue {
 public:
  // Writes some of the bytes, waiting as long as it must; answers how many,
  // or a negative number when the reader is gone. It lives as long as the
  // queue, with what it holds.
  using Writer = std::function<long(const char* bytes, size_t length)>;
  OutputQueue(Writer writer, size_t capacity);
  // The queue's thread may be blocked in a write for good: the queue lives
  // as long as the process (make it with new, and never delete it).
  ~OutputQueue() = delete;

  // Queues the bytes, or leaves them out when they do not fit; never waits.
  void Put(const char* bytes, size_t length);
  // Waits until everything queued is written, the reader is gone or the
  // time is up; answers whether everything was written.
  bool Drain(std::chrono::milliseconds limit);
  bool ReaderGone();
  // Bytes left out so far for want of room.
  size_t DroppedBytes();

 private:
  void Run();
  // Under the lock: the note of what was left out since the last one.
  void NoteDrops();

  Writer writer_;
  size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::string pending_;
  size_t writing_ = 0;  // bytes taken by the thread, not yet written
  size_t droppedBytes_ = 0, droppedLines_ = 0, droppedSinceNote_ = 0;
  bool gone_ = false;
  std::thread thread_;
};

}  // namespace host
