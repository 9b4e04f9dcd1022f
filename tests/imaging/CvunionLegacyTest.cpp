/*
 * Runs TUnionBitmap on the older platform family, chosen through environment variables held for
 * the fixture's lifetime, with a resource library picked per test and a reported free-resource
 * value. Without the library all tiles stay resident and the tile limits come from physical
 * memory; a library lacking the expected entry point shows an error box; a low resource value
 * makes each new tile push out an older one unless that one is busy.
 */
#include "UnionFixture.h"

#include "platform/kernel/Memory.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/HeadlessBackend.h"

using testing_support::ScopedEnv;

namespace {

// On the older platform family, with the resource library of `folder` (or none).
class LegacyTest : public UnionTest {
protected:
    // emplace replaces any earlier setting, so a test can change the resource value midway, as the
    // scarce-resources test does.
    void use(const std::string& folder, const std::optional<std::string>& freeResources) {
        library_.emplace("FABRISK_LIBRARY_PATH", std::string(RESOURCE_MODULES_DIR) + "/" + folder);
        resources_.emplace("FABRISK_TEST_FREE_RESOURCES", freeResources);
    }

    // Brings tiles 0, 1, 2 of a three-tile image in, in that order.
    static void bringIn(TUnionBitmap& image) {
        for (int index = 0; index < 3; ++index) {
            image.EnsureTile(index, 0);
        }
    }

    // Platform id 1 and the headless display hold for every test of the fixture.
    ScopedEnv platform_{"FABRISK_PLATFORM_ID", "1"};
    ScopedEnv display_{"FABRISK_DISPLAY", "headless"};
    std::optional<ScopedEnv> library_;
    std::optional<ScopedEnv> resources_;
};

TEST_F(LegacyTest, LimitsComeFromPhysicalMemoryAndNothingGoesWithoutTheLibrary) {
    use("none", std::nullopt);
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1440, 480, 8, nullptr));
    bringIn(image);
    EXPECT_EQ(residentTiles(image, 0), 3);
    EXPECT_EQ(image.Legacy, 1);
    EXPECT_EQ(image.PlatformId, 1u);

    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    // The level-0 limit is half of 66% of physical memory per 1440 x 480-byte block, and the
    // level-3 limit is 33% of it per block an eighth that size, both capped at INT32_MAX.
    const auto budget = static_cast<long long>(static_cast<double>(status.dwTotalPhys) * 0.66);
    const long long s0 = 1440LL * 480;
    EXPECT_EQ(image.TileLimits[0],
              static_cast<std::int32_t>(std::min<long long>(budget * 0.5 / s0, INT32_MAX)));
    EXPECT_EQ(image.TileLimits[3],
              static_cast<std::int32_t>(std::min<long long>(
                  budget * 0.33 / static_cast<long long>(s0 * 0.125), INT32_MAX)));

    image.Clear();
    EXPECT_EQ(image.Legacy, 0);
    EXPECT_EQ(image.FirstUse, 1);
}

// With the entry point absent, each tile brought in after the first shows an error box, so three
// tiles give two boxes.
TEST_F(LegacyTest, AMissingEntryPointIsReportedOnEveryCallWithResidentTiles) {
    use("noprobe", std::nullopt);
    auto& boxes = vcl::headless()->boxes;
    boxes.clear();
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1440, 480, 8, nullptr));
    bringIn(image);
    EXPECT_EQ(residentTiles(image, 0), 3);
    ASSERT_EQ(boxes.size(), 2u); // the first tile came into an empty level
    EXPECT_EQ(boxes[0].text, u"Error getting pointer to _MyGetFreeSystemResources32()");
}

TEST_F(LegacyTest, ScarceResourcesEvictOneTileAtATime) {
    use("probe", "10");
    TUnionBitmap image;
    ASSERT_TRUE(image.Create(1440, 480, 8, nullptr));
    bringIn(image);
    EXPECT_EQ(residentTiles(image, 0), 1);
    EXPECT_TRUE(image.IsTileLoaded(2, 0));

    // A tile with an outstanding context cannot be evicted, so bringing tile 0 back leaves two
    // tiles resident.
    HDC dc = image.GetTileDC(2, 0); // busy: cannot go
    image.EnsureTile(0, 0);
    EXPECT_EQ(residentTiles(image, 0), 2);
    image.ReleaseTileDC(dc, 2, 0);

    resources_.emplace("FABRISK_TEST_FREE_RESOURCES", "80"); // ample: the limits decide
    image.EnsureTile(1, 0);
    EXPECT_EQ(residentTiles(image, 0), 3);
}

} // namespace
