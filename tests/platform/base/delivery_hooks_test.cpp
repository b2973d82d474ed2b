// The seams a recorder and a replayer use: named delivery sources, the drain hooks, batches.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/game_thread.h"

namespace {

using engine::GameThreadQueue;

class DeliveryHooks : public ::testing::Test {
 protected:
  // The hooks go first: a finished test's lambdas hold references to its locals, so a leftover
  // task drained with the hooks still set would call into dead variables. The drain then empties
  // the shared queue for the next test.
  void TearDown() override {
    GameThreadQueue::shared().setHooks({});
    GameThreadQueue::shared().drain();
  }
};

TEST_F(DeliveryHooks, EachDrainNamesTheSourcesOfItsTasksInRunningOrder) {
  GameThreadQueue& queue = GameThreadQueue::shared();
  std::vector<std::vector<std::string>> batches;
  int drains = 0;
  engine::DeliveryHooks hooks;
  hooks.beforeDrain = [&] { ++drains; };
  // Called only when a drain ran something: the two drains below raise the count to 2 but leave
  // one batch.
  hooks.onBatch = [&](const std::vector<std::string>& sources) { batches.push_back(sources); };
  queue.setHooks(hooks);
  std::vector<int> ran;
  queue.post([&] { ran.push_back(1); });
  std::thread worker([&] {
    engine::setDeliverySource("w#1");
    queue.post([&] { ran.push_back(2); });
  });
  worker.join();
  EXPECT_EQ(queue.drain(), 2u);
  EXPECT_EQ(queue.drain(), 0u);
  EXPECT_EQ(drains, 2) << "the hook hears empty drains too";
  ASSERT_EQ(batches.size(), 1u);
  // The test thread never named itself, so its task carries the empty source. The worker's task
  // carries the name set before it posted.
  EXPECT_EQ(batches[0], (std::vector<std::string>{"", "w#1"}));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(DeliveryHooks, AHeldDeliveryRunsOnlyWhenItsHolderLetsItIn) {
  GameThreadQueue& queue = GameThreadQueue::shared();
  std::vector<std::function<void()>> held;
  engine::DeliveryHooks hooks;
  hooks.hold = [&](const std::string& source, std::function<void()>& task) {
    // Returning false leaves the task to the queue; returning true means the hook has taken it, so
    // it must be moved out first.
    if (source != "w#1") return false;
    held.push_back(std::move(task));
    return true;
  };
  queue.setHooks(hooks);
  int ran = 0;
  std::thread worker([&] {
    engine::setDeliverySource("w#1");
    queue.post([&] { ++ran; });
    // A task keeps the source its thread had when posting, so one thread can post under two names.
    engine::setDeliverySource("w#2");
    queue.post([&] { ran += 10; });
  });
  worker.join();
  // The held task is not counted, and only the one adding 10 runs.
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(ran, 10);
  ASSERT_EQ(held.size(), 1u);
  queue.post(std::move(held[0]));  // from the game thread: unnamed, not held again
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(ran, 11);
}

TEST_F(DeliveryHooks, ABatchReachesTheQueueWhole) {
  GameThreadQueue& queue = GameThreadQueue::shared();
  int ran = 0;
  {
    // Batches nest: the end of the inner one releases nothing, and both tasks arrive when the
    // outer one is destroyed.
    GameThreadQueue::Batch outer;
    queue.post([&] { ++ran; });
    {
      GameThreadQueue::Batch inner;
      queue.post([&] { ++ran; });
    }
    EXPECT_EQ(queue.drain(), 0u) << "nothing before the outermost batch ends";
  }
  EXPECT_EQ(queue.drain(), 2u);
  EXPECT_EQ(ran, 2);
}

TEST_F(DeliveryHooks, WorkersOfAKindAreNumberedInTheOrderTheyWereMade) {
  std::string first = engine::nextDeliverySource("hooks-test"), second = engine::nextDeliverySource("hooks-test");
  EXPECT_EQ(first, "hooks-test#1");
  EXPECT_EQ(second, "hooks-test#2");
  // Each kind has its own count, so a new kind starts again at 1.
  EXPECT_EQ(engine::nextDeliverySource("other-kind"), "other-kind#1");
}

}  // namespace
