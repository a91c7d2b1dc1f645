// The allocator's fixed tables answer only for their own entries.
#include <gtest/gtest.h>

#include <stdexcept>

#include "allocator/run.h"

namespace {

TEST(Tables, EntriesRunFromOneToTheSize) {
  allocator::Table<float, 3> t;
  t(1) = 1.5f;
  t(3) = 3.5f;
  EXPECT_EQ(t(1), 1.5f);
  EXPECT_EQ(t(2), 0.0f);
  EXPECT_EQ(t(3), 3.5f);
  // Both neighbours of the valid range, 0 and 4, must throw, as must values further out, instead
  // of reaching other memory.
  for (int k : {0, -1, 4, 5001}) EXPECT_THROW(t(k), std::out_of_range) << k;
  // Clearing sets the entries back to 0 and leaves the size as it was.
  t.clear();
  EXPECT_EQ(t(3), 0.0f);
}

TEST(Tables, GroupTablesHoldGroupsOneToFiveThousand) {
  using allocator::GroupTable;
  EXPECT_FALSE(GroupTable<float>::holds(0));
  EXPECT_TRUE(GroupTable<float>::holds(1));
  EXPECT_TRUE(GroupTable<float>::holds(5000));
  EXPECT_FALSE(GroupTable<float>::holds(5001));
  EXPECT_GE(allocator::maxalmena, 500);
}

}  // namespace
