#include "imaging/Cvactivelist.h"

#include <gtest/gtest.h>

namespace {

// What the union bitmap does before pinning a tile: release the oldest until -1, then activate.
void pin(CVActiveList& list, int index, std::vector<int>& released) {
    for (int oldest; (oldest = list.TakeOldest(-1)) != -1;) {
        released.push_back(oldest);
    }
    list.Activate(index);
}

TEST(ActiveList, HoldsCapacityPlusOneAndReleasesTheOldest) {
    CVActiveList list;
    list.Init(3, 10);
    EXPECT_EQ(list.Capacity(), 16);
    std::vector<int> released;
    for (int i = 0; i < 17; ++i) {
        pin(list, i, released);
    }
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(list.Count(), 17);
    pin(list, 17, released);
    EXPECT_EQ(released, std::vector<int>{0});
    EXPECT_FALSE(list.IsActive(0));
    EXPECT_TRUE(list.IsActive(17));

    // Touching an active tile makes it the newest: tile 1 outlives 2 now.
    EXPECT_FALSE(list.Activate(1));
    EXPECT_EQ(list.Count(), 17);
    released.clear();
    pin(list, 18, released);
    EXPECT_EQ(released, std::vector<int>{2});

    // Releasing all, oldest first.
    std::vector<int> rest;
    for (int oldest; (oldest = list.TakeOldest(0)) != -1;) {
        rest.push_back(oldest);
    }
    EXPECT_EQ(rest.size(), 17u);
    EXPECT_EQ(rest.front(), 3);
    EXPECT_EQ(rest.back(), 18);
    EXPECT_EQ(list.TakeOldest(0), -1);
}

TEST(ActiveList, EmptyListsForeignIndicesAndReinitialising) {
    CVActiveList list;
    EXPECT_EQ(list.TakeOldest(0), -1); // never initialised
    list.Init(2, 2);
    EXPECT_EQ(list.TakeOldest(0), -1);
    EXPECT_FALSE(list.Activate(-1));
    EXPECT_FALSE(list.Activate(4));
    EXPECT_FALSE(list.IsActive(4));
    EXPECT_TRUE(list.Activate(3));
    EXPECT_EQ(list.TakeOldest(1), -1); // no more than `keep` active

    // A new grid starts empty: the old entry can neither be taken nor counted twice.
    list.Init(1, 1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.TakeOldest(0), -1);
    EXPECT_TRUE(list.Activate(0));
    EXPECT_EQ(list.TakeOldest(0), 0);
}

} // namespace
