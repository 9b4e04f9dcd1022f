/*
 * Tests the emulated Win32 file calls against real files kept in per-test temporary folders. Each
 * check opens through a small Handle wrapper that closes the handle at scope exit, and after each
 * failing call the test reads GetLastError to check the error code. Table-driven tests cover
 * creation dispositions and share modes; the others check 64-bit seeking, overlapped offsets,
 * access rights, deletion, directories and invalid handles. The cross-process test forks a child
 * that holds a file open without sharing, and uses two pipes to order the child's open, the
 * parent's checks and the child's exit.
 */
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testing_support::readFile;
using testing_support::runInChild;
using testing_support::TempFolder;
using testing_support::writeFile;

namespace {

// Closes a handle when the test ends, whatever it asserted.
struct Handle {
    // Owns the handle. open returns it as a prvalue, so C++17 guaranteed elision leaves exactly
    // one owner. A copy would close the same handle twice.
    HANDLE h;
    // INVALID_HANDLE_VALUE marks a failed open, so there is nothing to close.
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
};

Handle open(const String& name, DWORD access, DWORD share, DWORD disposition) {
    return Handle{CreateFileW(name.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
}

constexpr DWORD readWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TEST(Files, DispositionsCreateOpenAndTruncateAsWindowsDoes) {
    // Each row gives whether the file exists beforehand, whether the open should succeed, the
    // expected last error, and the contents afterwards. nullptr means there is no file to read.
    const struct {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* after;
    } cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    // A fresh folder for each case, so a file created by one row never shows up in the next.
    for (const auto& c : cases) {
        TempFolder folder;
        if (c.exists) {
            writeFile(folder.file("f.bin"), "old");
        }
        // A sentinel error value, so successful opens are shown to set ERROR_SUCCESS or
        // ERROR_ALREADY_EXISTS themselves instead of leaving the old value.
        SetLastError(12345);
        Handle file = open(folder.wide("f.bin"), readWrite, 0, c.disposition);
        SCOPED_TRACE(testing::Message()
                     << "disposition " << c.disposition << " exists " << c.exists);
        EXPECT_EQ(file.valid(), c.opens);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.after) {
            EXPECT_EQ(readFile(folder.file("f.bin")), c.after);
        }
    }
}

TEST(Files, MissingFolderAndBadArgumentsFail) {
    TempFolder folder;
    Handle missing = open(folder.wide("no/such/file"), GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_FALSE(missing.valid());
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Opening a folder as a file is refused with access denied, even with full sharing.
    Handle directory = open(folder.wide(), GENERIC_READ, shareAll, OPEN_EXISTING);
    EXPECT_FALSE(directory.valid());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Truncating needs write access. The missing file "x" shows the parameter check comes before
    // the existence check.
    Handle readOnlyTruncate = open(folder.wide("x"), GENERIC_READ, 0, TRUNCATE_EXISTING);
    EXPECT_FALSE(readOnlyTruncate.valid());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Files, ReadWriteSeekAndSizeWithSixtyFourBitOffsets) {
    TempFolder folder;
    Handle file = open(folder.wide("big.bin"), readWrite, 0, CREATE_ALWAYS);
    ASSERT_TRUE(file.valid());
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file.h, "hello", 5, &done, nullptr));
    EXPECT_EQ(done, 5u);

    // Five gigabytes and two bytes in: past what a 32-bit offset can hold (the file stays sparse).
    LONG high = 1;
    // With a high part of 1, the offset is 2^32 + 0x40000002 = 5,368,709,122. The low 32 bits come
    // back, and the high part is written back to high.
    EXPECT_EQ(SetFilePointer(file.h, 0x40000002, &high, FILE_BEGIN), 0x40000002u);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(WriteFile(file.h, "Z", 1, &done, nullptr));
    DWORD sizeHigh = 0;
    // One byte is written at 0x1_40000002, so the size is 0x1_40000003, split into a low DWORD and
    // sizeHigh.
    EXPECT_EQ(GetFileSize(file.h, &sizeHigh), 0x40000003u);
    EXPECT_EQ(sizeHigh, 1u);
    LONGLONG position = 0;
    EXPECT_TRUE(SetFilePointerEx(file.h, -3, &position, FILE_END));
    // Three bytes back from the end, 0x1_40000003 - 3, gives 0x1_40000000.
    EXPECT_EQ(position, 0x140000000LL);
    EXPECT_FALSE(SetFilePointerEx(file.h, -1, nullptr, FILE_BEGIN));

    // Without a high part the new position must fit in 32 bits.
    EXPECT_EQ(SetFilePointer(file.h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetFilePointer(file.h, -6, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);

    // Relative moves, then reading back and cutting the file.
    EXPECT_EQ(SetFilePointer(file.h, 1, nullptr, FILE_BEGIN), 1u);
    EXPECT_EQ(SetFilePointer(file.h, 2, nullptr, FILE_CURRENT), 3u);
    char buffer[8] = {};
    ASSERT_TRUE(ReadFile(file.h, buffer, 2, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "lo");
    EXPECT_EQ(SetFilePointer(file.h, 4, nullptr, FILE_BEGIN), 4u);
    // Cutting at position 4 drops the high part of the size to zero.
    ASSERT_TRUE(SetEndOfFile(file.h));
    EXPECT_EQ(GetFileSize(file.h, &sizeHigh), 4u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_EQ(SetFilePointer(file.h, 10, nullptr, FILE_BEGIN), 10u);
    ASSERT_TRUE(SetEndOfFile(file.h)); // extending fills with zeros
    EXPECT_EQ(GetFileSize(file.h, nullptr), 10u);

    // Reading at the end succeeds with nothing read.
    ASSERT_TRUE(ReadFile(file.h, buffer, 8, &done, nullptr));
    EXPECT_EQ(done, 0u);
}

TEST(Files, OverlappedPositionsLeaveTheFilePointerAlone) {
    TempFolder folder;
    Handle file = open(folder.wide("f.bin"), readWrite, 0, CREATE_NEW);
    ASSERT_TRUE(file.valid());
    DWORD moved = 0;
    ASSERT_TRUE(WriteFile(file.h, "abcdef", 6, &moved, nullptr));
    // Offset 2 with OffsetHigh 1 aims the write at 4 GiB plus 2, far beyond the six bytes already
    // written.
    OVERLAPPED at;
    at.Offset = 2;
    at.OffsetHigh = 1; // 4 GB + 2
    ASSERT_TRUE(WriteFile(file.h, "XY", 2, &moved, &at));
    // InternalHigh holds the byte count of the overlapped transfer.
    EXPECT_EQ(at.InternalHigh, 2u);
    LONGLONG position = -1;
    ASSERT_TRUE(SetFilePointerEx(file.h, 0, &position, FILE_CURRENT));
    EXPECT_EQ(position, 6); // where the plain write left it
    char back[3] = {};
    // back has a third byte that stays zero, so the two bytes read compare as a C string.
    ASSERT_TRUE(ReadFile(file.h, back, 2, &moved, &at));
    EXPECT_STREQ(back, "XY");
    // The plain read starts at position 6, inside the gap the far write left, so it gets two zero
    // bytes.
    ASSERT_TRUE(ReadFile(file.h, back, 2, &moved, nullptr)); // at the end of "abcdef"
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(back[0], '\0');
    at = OVERLAPPED{};
    at.Offset = 1;
    ASSERT_TRUE(ReadFile(file.h, back, 2, &moved, &at));
    EXPECT_STREQ(back, "bc");
}

TEST(Files, AccessRightsLimitWhatAHandleMayDo) {
    TempFolder folder;
    writeFile(folder.file("f"), "data");
    Handle reader = open(folder.wide("f"), GENERIC_READ, shareAll, OPEN_EXISTING);
    // done starts non-zero so the test can show that a refused write resets it to 0.
    DWORD done = 7;
    EXPECT_FALSE(WriteFile(reader.h, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(SetEndOfFile(reader.h));
    Handle writer = open(folder.wide("f"), GENERIC_WRITE, shareAll, OPEN_EXISTING);
    char buffer[4];
    EXPECT_FALSE(ReadFile(writer.h, buffer, 4, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Files, ShareModesHoldWithinTheProcess) {
    // Each row opens the same file twice: the second open must fit both the first handle's share
    // mode and the first handle's access, and must itself allow that access.
    const struct {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    } cases[] = {
        {readWrite, 0, GENERIC_READ, shareAll, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, shareAll, false},
        // The second open refuses write sharing while the first already writes.
        {GENERIC_WRITE, shareAll, GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_WRITE, shareAll, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {0, 0, readWrite, 0, true}, // an open without access never conflicts on access
    };
    for (const auto& c : cases) {
        // Each row gets its own folder and file, so handles from one row can't affect the next.
        TempFolder folder;
        writeFile(folder.file("f"), "x");
        Handle first = open(folder.wide("f"), c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_TRUE(first.valid());
        Handle second = open(folder.wide("f"), c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second.valid(), c.secondOpens)
            << std::hex << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/"
            << c.secondShare;
        // Only a refused second open is expected to leave ERROR_SHARING_VIOLATION.
        if (!c.secondOpens) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
    }

    // Once the holder closes, the file opens again.
    TempFolder folder;
    {
        Handle holder = open(folder.wide("f"), readWrite, 0, CREATE_ALWAYS);
        // The temporary Handle closes at the end of the statement, so it leaves the holder as the
        // only open handle.
        EXPECT_FALSE(open(folder.wide("f"), GENERIC_READ, shareAll, OPEN_EXISTING).valid());
    }
    // The holder was closed when its scope ended, so even a share mode of 0 succeeds.
    EXPECT_TRUE(open(folder.wide("f"), GENERIC_READ, 0, OPEN_EXISTING).valid());
}

TEST(Files, ShareModesHoldAcrossProcesses) {
    TempFolder folder;
    writeFile(folder.file("held"), "precious");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    // The child holds the file with a share mode of 0 and reports '1' or '0' through ready. It
    // then blocks on release until the parent has finished its checks.
    if (child == 0) {
        HANDLE h = CreateFileW(folder.wide("held").c_str(), readWrite, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        const char ok = h != INVALID_HANDLE_VALUE ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        char go;
        (void)!read(release[0], &go, 1);
        // _exit skips the gtest and TempFolder destructors in the child, so the child does not
        // delete the parent's folder.
        _exit(0);
    }
    char ok = 0;
    // Waiting for the child's byte ensures the exclusive open happened before any check below.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');

    EXPECT_FALSE(open(folder.wide("held"), GENERIC_READ, shareAll, OPEN_EXISTING).valid());
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(open(folder.wide("held"), readWrite, 0, CREATE_ALWAYS).valid());
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readFile(folder.file("held")), "precious"); // not truncated by the refused open
    EXPECT_FALSE(DeleteFileW(folder.wide("held").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

    (void)!write(release[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(open(folder.wide("held"), readWrite, 0, OPEN_EXISTING).valid());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        close(fd);
    }
}

TEST(Files, DeleteAttributesAndFolders) {
    TempFolder folder;
    EXPECT_FALSE(DeleteFileW(folder.wide("missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(folder.wide("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    writeFile(folder.file("f"), "x");
    EXPECT_EQ(GetFileAttributesW(folder.wide("f").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A folder reports exactly FILE_ATTRIBUTE_DIRECTORY, with no other bits set.
    EXPECT_EQ(GetFileAttributesW(folder.wide().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    {
        Handle shared = open(folder.wide("f"), GENERIC_READ, shareAll, OPEN_EXISTING);
        // The open handle granted FILE_SHARE_DELETE, so the delete succeeds while it is still
        // open.
        EXPECT_TRUE(DeleteFileW(folder.wide("f").c_str())); // delete sharing was granted
    }
    // Checked after the shared handle's scope has closed it.
    EXPECT_EQ(GetFileAttributesW(folder.wide("f").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileW(folder.wide().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // One level at a time, with the folder spelt the Windows way.
    const String nested = folder.wide() + u"\\a\\b";
    // CreateDirectoryW makes only the last component, so "a\b" fails while "a" is missing.
    EXPECT_FALSE(CreateDirectoryW(nested.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(CreateDirectoryW((folder.wide() + u"\\a").c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryW(nested.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(nested.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileAttributesW(nested.c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Files, DeleteOnCloseRemovesTheFile) {
    TempFolder folder;
    // Created without any Handle wrapper, so the single CloseHandle below is what triggers the
    // removal.
    HANDLE h = CreateFileW(folder.wide("tmp").c_str(), readWrite, 0, nullptr, CREATE_NEW,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(GetFileAttributesW(folder.wide("tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesW(folder.wide("tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Files, NullClosedAndForeignHandlesFailCleanly) {
    TempFolder folder;
    HANDLE h = CreateFileW(folder.wide("f").c_str(), readWrite, 0, nullptr, CREATE_NEW, 0, nullptr);
    // h is closed here, so the loop uses it as a stale handle.
    ASSERT_TRUE(CloseHandle(h));
    int local = 0;
    // Covers null, the invalid marker, a closed handle, and an address that was never handed out
    // as a handle.
    const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, h, reinterpret_cast<HANDLE>(&local)};
    for (HANDLE handle : bad) {
        char buffer[4];
        // Starts non-zero to show that failure resets the byte count.
        DWORD done = 9;
        EXPECT_FALSE(ReadFile(handle, buffer, 4, &done, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(done, 0u);
        EXPECT_FALSE(WriteFile(handle, buffer, 4, &done, nullptr));
        EXPECT_EQ(SetFilePointer(handle, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_FALSE(SetEndOfFile(handle));
        EXPECT_EQ(GetFileSize(handle, nullptr), INVALID_FILE_SIZE);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

} // namespace
