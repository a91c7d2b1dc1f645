#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "records/background.h"

namespace {

// Work started behind hands back its failure at join(), whether it ran on a
// thread or, with threads off, at once where it was started; work that must
// have a thread of its own is refused then, and nothing of it is done.
TEST(Background, HandsBackTheFailureOnAThreadOrWithout) {
  for (const bool threads : {true, false}) {
    records::Background::allow_threads(threads);
    records::Background task;
    std::thread::id ran_on;
    bool done = false;
    task.start([&] {
      ran_on = std::this_thread::get_id();
      done = true;
      throw std::runtime_error("the work failed");
    });
    EXPECT_EQ(task.on_thread(), threads);
    try {
      task.join();
      ADD_FAILURE() << "no failure handed back";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "the work failed");
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(ran_on == std::this_thread::get_id(), !threads);
    EXPECT_NO_THROW(task.join());  // handed back once

    bool served = false;
    EXPECT_EQ(task.try_start([&] { served = true; }), threads);
    task.join();
    EXPECT_EQ(served, threads);
  }
  records::Background::allow_threads(true);
}

}  // namespace
