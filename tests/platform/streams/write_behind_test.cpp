// The write-behind thread's contract, checked by the sink it writes to: up
// to kInHand pieces wait in hand, so a Hand() returns at once while fewer
// are, and otherwise once the oldest is written, and the caller may refill
// the buffer of the piece kInHand before at once; pieces arrive whole, in
// order, one at a time; Wait() and the destructor leave nothing in hand.
#include <gtest/gtest.h>

#include "platform/streams/write_behind.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records each piece as the thread is given it; each write lingers, so a
// caller that did not wait for it would be seen refilling its buffer.
struct CheckingSink {
  std::vector<std::string> received;
  std::atomic<int> writing{0};
  std::atomic<int> overlaps{0};
  std::atomic<size_t> written{0};

  static void Write(void* context, const char* text, size_t n) {
    auto& sink = *static_cast<CheckingSink*>(context);
    if (++sink.writing > 1) ++sink.overlaps;
    const std::string first(text, n);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The same bytes at the end as at the start: no one refilled the piece.
    sink.received.push_back(std::string(text, n) == first ? first : "changed while written: " + first);
    --sink.writing;
    ++sink.written;
  }
};

TEST(WriteBehind, AHandWaitsOnlyForRoomAndThePiecesArriveWholeInOrder) {
  constexpr size_t kPieces = 40;
  constexpr size_t kInHand = platform::WriteBehind::kInHand;
  CheckingSink sink;
  std::vector<std::string> expected;
  {
    platform::WriteBehind behind(&CheckingSink::Write, &sink);
    std::string buffers[kInHand + 1];  // the caller's, filled in turn
    for (size_t piece = 0; piece < kPieces; ++piece) {
      std::string& buffer = buffers[piece % (kInHand + 1)];
      buffer = "piece " + std::to_string(piece) + std::string(100 + piece, char('a' + piece % 26));
      expected.push_back(buffer);
      ASSERT_TRUE(behind.Hand(buffer.data(), buffer.size()));
      // At most kInHand in hand: the next buffer to fill is the caller's again.
      EXPECT_GE(sink.written.load() + kInHand, piece + 1) << "Hand of piece " << piece << " returned early";
    }
    behind.Wait();
    EXPECT_EQ(sink.written.load(), kPieces);
    // One more after the wait, left to the destructor.
    expected.push_back("last");
    ASSERT_TRUE(behind.Hand(expected.back().data(), expected.back().size()));
  }
  EXPECT_EQ(sink.received, expected);
  EXPECT_EQ(sink.overlaps.load(), 0);
}

// A sink that writes nothing until it is let go.
struct HeldSink {
  std::atomic<bool> go{false};
  std::atomic<size_t> written{0};
  static void Write(void* context, const char*, size_t) {
    auto& sink = *static_cast<HeldSink*>(context);
    while (!sink.go.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ++sink.written;
  }
};

// While the thread is stuck on the first piece, kInHand pieces are taken
// without waiting: the conversion goes on formatting.
TEST(WriteBehind, PiecesUpToTheLimitAreTakenWithoutWaiting) {
  HeldSink sink;
  const char piece[] = "piece";
  {
    platform::WriteBehind behind(&HeldSink::Write, &sink);
    for (size_t i = 0; i < platform::WriteBehind::kInHand; ++i) ASSERT_TRUE(behind.Hand(piece, sizeof piece));
    EXPECT_EQ(sink.written.load(), 0u);
    sink.go = true;
    behind.Wait();
    EXPECT_EQ(sink.written.load(), platform::WriteBehind::kInHand);
  }
}

}  // namespace
