/*
 * Checks the queue that carries work from other threads to the game thread, and the rule about
 * which thread that is. Posters may be on any thread, while tasks run inside drain() on the thread
 * that calls it. The queue tests each use a queue of their own; the thread tests share one
 * process-wide owner, so they must hand it back.
 */
#include "platform/game_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/log_capture.h"

namespace {

TEST(GameThreadQueue, RunsTasksFromManyThreadsInPostingOrderPerThread) {
  engine::GameThreadQueue queue;
  constexpr int kThreads = 4, kPerThread = 1000;
  // Needs no lock: the tasks that fill it run only in drain(), on this thread.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) queue.post([&seen, t, i] { seen[t].push_back(i); });
    });
  // Drains while the posters are still posting, until all 4 * 1000 tasks have run.
  size_t ran = 0;
  while (ran < size_t{kThreads} * kPerThread) ran += queue.drain();
  for (auto& p : posters) p.join();
  EXPECT_EQ(queue.drain(), 0u);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t{kPerThread});
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

TEST(GameThreadQueue, TaskPostedWhileDrainingRunsAtTheNextDrain) {
  engine::GameThreadQueue queue;
  int order = 0, inner = -1;
  queue.post([&] { queue.post([&] { inner = ++order; }); });
  EXPECT_EQ(queue.drain(), 1u);
  // Still -1: the first drain ran only the outer task, and the one it posted waited.
  EXPECT_EQ(inner, -1);
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(inner, 1);
}

TEST(GameThreadQueue, ThrowingTaskIsLoggedAndTheRestStillRun) {
  mzo::testing::LogCapture log;
  engine::GameThreadQueue queue;
  bool after = false;
  queue.post([] { throw std::runtime_error("bad reply"); });
  queue.post([&] { after = true; });
  // The throwing task counts as run.
  EXPECT_EQ(queue.drain(), 2u);
  EXPECT_TRUE(after);
  EXPECT_TRUE(log.contains("bad reply"));
}

}  // namespace

namespace {

TEST(GameThread, TheFirstThreadToAskOwnsItUntilAnotherBindsIt) {
  ASSERT_TRUE(engine::isGameThread());
  // Starts as the opposite of the expected answer, so the check fails if the thread never wrote
  // it.
  bool worker = true;
  std::thread([&] { worker = engine::isGameThread(); }).join();
  EXPECT_FALSE(worker);
  std::thread([&] {
    engine::bindGameThread();
    worker = engine::isGameThread();
  }).join();
  EXPECT_TRUE(worker);
  EXPECT_FALSE(engine::isGameThread());
  // Takes ownership back, since later tests expect this thread to have it.
  engine::bindGameThread();
  EXPECT_TRUE(engine::isGameThread());
}

#ifndef NDEBUG
TEST(GameThreadDeathTest, EngineStateTouchedOffTheGameThreadStopsADebugBuild) {
  // The threadsafe style runs the test binary anew for the child instead of continuing from a
  // plain fork, which matters as the statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(engine::isGameThread());
  EXPECT_DEATH(std::thread([] { engine::assertGameThread(); }).join(), "off the game thread");
}
#endif

}  // namespace
