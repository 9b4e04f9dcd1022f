#pragma once
// A temporary folder standing in for the temporary-files folder, a tile budget restored after
// each test, and rows of known bytes to write into union bitmaps and read back.

#include "imaging/Cvunion.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

class UnionTest : public testing::Test {
protected:
    ~UnionTest() override { TileBudget::SetLimit(budget_); }

    // Names of the files in the temporary folder.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    static std::string native(const String& windowsPath) {
        std::string path = platform::text::toUtf8(windowsPath);
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }

    // The bytes of image row y that carry pixels (row padding excluded).
    static std::size_t rowBytes(const TUnionBitmap& image) {
        return (static_cast<std::size_t>(image.Width) * image.BitsPerPixel + 7) / 8;
    }

    static BYTE patternByte(int y, std::size_t i, unsigned seed) {
        return static_cast<BYTE>((y * 131 + static_cast<int>(i) * 7 + seed * 29) ^ (i >> 5));
    }

    static void writePattern(TUnionBitmap& image, unsigned seed) {
        ASSERT_TRUE(image.BeginRowAccess());
        for (int y = 0; y < image.Height; ++y) {
            for (std::size_t i = 0; i < rowBytes(image); ++i) {
                image.RowBits[i] = patternByte(y, i, seed);
            }
            image.PutRow(y);
        }
        image.EndRowAccess();
    }

    // Every pixel row of the image, read through row access.
    static std::vector<std::string> readRows(TUnionBitmap& image) {
        std::vector<std::string> rows;
        if (!image.BeginRowAccess()) {
            return rows;
        }
        for (int y = 0; y < image.Height; ++y) {
            const BYTE* row = image.GetRow(y);
            rows.emplace_back(reinterpret_cast<const char*>(row), rowBytes(image));
        }
        image.EndRowAccess();
        return rows;
    }

    static int residentTiles(const TUnionBitmap& image, int level) {
        return static_cast<int>(std::count_if(image.Tiles[level].begin(), image.Tiles[level].end(),
                                              [](auto* tile) { return tile->BitsPerPixel != 0; }));
    }

    testing_support::TempFolder temp;
    testing_support::ScopedEnv tmpdir{"TMPDIR", temp.path()};

private:
    std::size_t budget_ = TileBudget::Limit();
};
