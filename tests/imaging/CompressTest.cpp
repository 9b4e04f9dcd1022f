/*
 * Writes blocks with WriteBlock to a temporary file and reads them back with ReadBlock. Modes 0
 * and 7 store the bytes raw. Mode 2 stores a four-byte length word and then zlib's default-level
 * stream, or the raw bytes when compressing gains nothing. Mode 1 is refused. The fixture reopens
 * one file exclusively, and its helpers rewind so that every read starts at offset 0.
 */
#include "imaging/Compress.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class CompressTest : public ::testing::Test {
protected:
    void SetUp() override { reopen(CREATE_ALWAYS); }
    void TearDown() override { CloseHandle(file); }
    // The share mode is 0, so the old handle must be closed before the file is opened again.
    void reopen(DWORD disposition) {
        if (file) {
            CloseHandle(file);
        }
        file = CreateFileW(folder.wide("block").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    void rewind() { SetFilePointer(file, 0, nullptr, FILE_BEGIN); }
    // Rewinds again after reading so that the next ReadBlock starts at the block's first byte.
    Bytes contents() {
        rewind();
        Bytes all(GetFileSize(file, nullptr));
        DWORD done = 0;
        ReadFile(file, all.data(), static_cast<DWORD>(all.size()), &done, nullptr);
        rewind();
        return all;
    }
    void overwrite(const Bytes& bytes) {
        reopen(CREATE_ALWAYS);
        DWORD done = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        rewind();
    }

    testing_support::TempFolder folder;
    HANDLE file = nullptr;
};

// Runs of 97 equal bytes compress well. noise, with its fixed seed, gives the same bytes every run
// and does not shrink.
Bytes smooth(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(i / 97);
    }
    return b;
}

Bytes noise(std::size_t n) {
    std::mt19937 random(7);
    Bytes b(n);
    for (auto& v : b) {
        v = static_cast<std::uint8_t>(random());
    }
    return b;
}

// The length word is read in host byte order. Smooth data in mode 2 stores the zlib stream and its
// size. Noise, a single byte and an empty block are stored raw, with the length equal to the block
// size.
TEST_F(CompressTest, ModesWriteTheirFormsAndReadBack) {
    struct Case {
        Bytes data;
        int mode;
        bool compressed;
    } cases[] = {
        {smooth(5000), 0, false}, {smooth(5000), 7, false}, {smooth(5000), 2, true},
        {noise(5000), 2, false},  {Bytes(1, 9), 2, false},  {Bytes(), 2, false},
    };
    for (const Case& c : cases) {
        overwrite({});
        const DWORD n = static_cast<DWORD>(c.data.size());
        ASSERT_TRUE(WriteBlock(file, c.data.data(), n, c.mode));
        const Bytes stored = contents();
        if (c.mode != 2) {
            EXPECT_EQ(stored, c.data);
        } else {
            std::uint32_t length = 0;
            std::memcpy(&length, stored.data(), 4);
            if (c.compressed) {
                // Exactly zlib's own one-shot output at its default level.
                Bytes expect(compressBound(n));
                uLongf size = expect.size();
                compress(expect.data(), &size, c.data.data(), n);
                expect.resize(size);
                EXPECT_EQ(length, size);
                EXPECT_EQ(Bytes(stored.begin() + 4, stored.end()), expect);
            } else {
                EXPECT_EQ(length, n) << "stored raw";
                EXPECT_EQ(Bytes(stored.begin() + 4, stored.end()), c.data);
            }
        }
        Bytes back(c.data.size() + 1, 0xEE);
        ASSERT_TRUE(ReadBlock(file, back.data(), n, c.mode));
        back.pop_back();
        EXPECT_EQ(back, c.data);
    }
}

// Both calls return false, leave the file pointer at 0, and change neither the file nor the
// buffer.
TEST_F(CompressTest, ModeOneIsRefusedBothWaysWithoutTouchingTheFile) {
    const Bytes data = smooth(100);
    overwrite(data);
    EXPECT_FALSE(WriteBlock(file, data.data(), 100, 1));
    Bytes back(100, 0);
    EXPECT_FALSE(ReadBlock(file, back.data(), 100, 1));
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 0u);
    EXPECT_EQ(contents(), data);
    EXPECT_EQ(back, Bytes(100, 0));
}

// Each case must make a read of 4000 bytes fail. The cases are a flipped byte mid-stream, a stream
// missing its last 3 bytes, and a length word 100 past the file's end. The rest are a valid stream
// of only the first 2000 bytes, a two-byte length word, and a raw mode-0 block one byte short.
TEST_F(CompressTest, DamagedOrShortBlocksFail) {
    const Bytes data = smooth(4000);
    overwrite({});
    WriteBlock(file, data.data(), 4000, 2);
    const Bytes good = contents();
    std::uint32_t length = 0;
    std::memcpy(&length, good.data(), 4);

    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0xFF;
    Bytes cut(good.begin(), good.end() - 3);
    Bytes longer = good;
    std::uint32_t bigger = length + 100;
    std::memcpy(longer.data(), &bigger, 4);
    Bytes shorterOutput = good;
    // A valid stream that inflates to fewer bytes than the block.
    Bytes half(compressBound(2000));
    uLongf halfSize = half.size();
    compress(half.data(), &halfSize, data.data(), 2000);
    half.resize(halfSize);
    // Replaces the copy of the good block with four zero bytes. The half stream's length then
    // overwrites them and the stream is appended.
    shorterOutput.assign(4, 0);
    std::uint32_t halfLength = static_cast<std::uint32_t>(halfSize);
    std::memcpy(shorterOutput.data(), &halfLength, 4);
    shorterOutput.insert(shorterOutput.end(), half.begin(), half.end());

    struct Case {
        const char* what;
        Bytes file;
        int mode;
    } cases[] = {
        {"damaged stream", flipped, 2},
        {"stream cut short", cut, 2},
        {"length beyond the file", longer, 2},
        {"stream shorter than the block", shorterOutput, 2},
        {"length word cut", Bytes(good.begin(), good.begin() + 2), 2},
        {"raw block cut", Bytes(3999, 1), 0},
    };
    for (const Case& c : cases) {
        overwrite(c.file);
        Bytes back(4000);
        EXPECT_FALSE(ReadBlock(file, back.data(), 4000, c.mode)) << c.what;
    }
}

// A length of 1000 is not below the 64-byte block, so the 64 bytes after the length word are read
// as raw data.
TEST_F(CompressTest, ALengthNotBelowTheBlockReadsTheBlockRaw) {
    const Bytes data = noise(64);
    Bytes stored(4);
    const std::uint32_t length = 1000;
    std::memcpy(stored.data(), &length, 4);
    stored.insert(stored.end(), data.begin(), data.end());
    overwrite(stored);
    Bytes back(64);
    ASSERT_TRUE(ReadBlock(file, back.data(), 64, 2));
    EXPECT_EQ(back, data);
}

} // namespace
