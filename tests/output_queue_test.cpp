// The host's output queue (output_queue.h) never waits for its reader: what
// does not fit while the reader is behind is left out, and a note says so
// where it was; a reader that is gone ends the output.
#include "backends/host/output_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace {

// A reader that takes nothing until it is let in, and may go away.
struct GatedReader {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false, gone = false;
  std::string written;

  void Set(bool GatedReader::*flag) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      this->*flag = true;
    }
    opened.notify_all();
  }
  std::string Written() {
    std::lock_guard<std::mutex> lock(mutex);
    return written;
  }
};

TEST(HostOutputQueue, LeavesOutWhatDoesNotFitAndSaysSo) {
  // The queue lives as long as the process, as in the reader, and its writer
  // with it: the reader is shared between them.
  auto reader = std::make_shared<GatedReader>();
  auto* queue = new host::OutputQueue(
      [reader](const char* bytes, size_t length) -> long {
        std::unique_lock<std::mutex> lock(reader->mutex);
        reader->opened.wait(lock, [&] { return reader->open; });
        if (reader->gone) return -1;
        reader->written.append(bytes, length);
        return static_cast<long>(length);
      },
      16);
  auto put = [&](const std::string& text) { queue->Put(text.data(), text.size()); };
  put("one\n");
  put("two\n");
  put("three\nfour\nfive\n");  // 4 + 4 + 16 bytes: no room
  put("six\n");
  EXPECT_FALSE(queue->Drain(std::chrono::milliseconds(50)));  // the reader reads nothing yet
  reader->Set(&GatedReader::open);
  EXPECT_TRUE(queue->Drain(std::chrono::milliseconds(5000)));
  put("seven\n");
  EXPECT_TRUE(queue->Drain(std::chrono::milliseconds(5000)));
  EXPECT_EQ(reader->Written(), "one\ntwo\n\n[the reader of this output fell behind: 3 lines left out]\nsix\nseven\n");
  EXPECT_EQ(queue->DroppedBytes(), 16u);
  reader->Set(&GatedReader::gone);
  put("eight\n");
  EXPECT_FALSE(queue->Drain(std::chrono::milliseconds(5000)));
  EXPECT_TRUE(queue->ReaderGone());
  put("nine\n");
  EXPECT_EQ(reader->Written().find("eight"), std::string::npos);
}

}  // namespace
