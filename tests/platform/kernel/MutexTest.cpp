/*
 * Checks the emulated named mutexes: their names live while any handle is open, ownership belongs
 * to the creating thread, other processes see the names, a killed holder releases its name, and
 * unusual or bad names are handled. The fixture points XDG_RUNTIME_DIR at a fresh temporary folder
 * so each test's name state is separate. Child processes are run through runInChild or a raw fork
 * with a pipe.
 */
#include "platform/kernel/Handles.h"
#include "platform/kernel/Mutexes.h"
#include "support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using testing_support::runInChild;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

namespace {

// Each test keeps its lock files in its own runtime folder, so runs never meet.
class Mutexes : public testing::Test {
protected:
    TempFolder runtime;
    // Declared after runtime, so the variable is restored before the folder is removed.
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path()};
};

// Closes the handle it opened, so checking a name never keeps that name alive.
bool nameExists(const char16_t* name) {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (!h) {
        return false;
    }
    CloseHandle(h);
    return true;
}

TEST_F(Mutexes, ANameLivesWhileAHandleIsOpen) {
    const char16_t* name = u"FabriskDesignCAD(Configuration)";
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE first = CreateMutexW(nullptr, TRUE, name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(nameExists(name));
    // Only the exact name matches, even though the shorter string is a prefix of it.
    EXPECT_FALSE(nameExists(u"FabriskDesignCAD")); // names are distinct, not prefixes

    HANDLE second = CreateMutexW(nullptr, TRUE, name);
    ASSERT_NE(second, nullptr);
    // A second create on the same name succeeds but reports ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(second);

    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_FALSE(ReleaseMutex(first)); // no longer owned
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_TRUE(CloseHandle(first));
    // Closing the last handle removes the name.
    EXPECT_FALSE(nameExists(name));
    EXPECT_FALSE(ReleaseMutex(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Mutexes, OwnershipBelongsToTheCreatingThread) {
    HANDLE owned = CreateMutexW(nullptr, TRUE, u"owned");
    HANDLE unowned = CreateMutexW(nullptr, FALSE, u"unowned");
    BOOL releasedElsewhere = TRUE;
    // A release from another thread fails even though the mutex was created owned.
    std::thread([&] { releasedElsewhere = ReleaseMutex(owned); }).join();
    EXPECT_FALSE(releasedElsewhere);
    EXPECT_FALSE(ReleaseMutex(unowned));
    EXPECT_TRUE(ReleaseMutex(owned));
    // An unnamed mutex is private to its handle.
    HANDLE anonymous = CreateMutexW(nullptr, TRUE, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(ReleaseMutex(anonymous));
    for (HANDLE h : {owned, unowned, anonymous}) {
        CloseHandle(h);
    }
}

TEST_F(Mutexes, AnotherProcessSeesAHeldName) {
    HANDLE mine = CreateMutexW(nullptr, TRUE, u"FabriskDesignCAD");
    ASSERT_NE(mine, nullptr);
    // Packs the child's results as bits: 1 if the open worked, 2 if the create found the name, 4
    // if the child could release the mutex. The expected 3 means the child sees the name but
    // doesn't own it.
    const int seen = runInChild([] {
        HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, u"FabriskDesignCAD");
        HANDLE again = CreateMutexW(nullptr, TRUE, u"FabriskDesignCAD");
        const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        const bool ownsIt = ReleaseMutex(again); // the creator owns it, not this process
        return (other ? 1 : 0) | (existed ? 2 : 0) | (ownsIt ? 4 : 0);
    });
    EXPECT_EQ(seen, 3);
    CloseHandle(mine);
    // After the parent closes its handle, a new process no longer finds the name.
    EXPECT_EQ(runInChild([] { return OpenMutexW(0, FALSE, u"FabriskDesignCAD") ? 1 : 0; }), 0);
}

TEST_F(Mutexes, AKilledHolderFreesTheName) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        CreateMutexW(nullptr, TRUE, u"crashing holder");
        (void)!write(ready[1], "r", 1);
        // The holder never closes its handle. Only SIGKILL ends it.
        pause();
        _exit(0);
    }
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    EXPECT_TRUE(nameExists(u"crashing holder"));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // Killing the holder frees the name without any handle being closed.
    EXPECT_FALSE(nameExists(u"crashing holder"));
    HANDLE fresh = CreateMutexW(nullptr, TRUE, u"crashing holder");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(fresh);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(Mutexes, UnusualNamesAndBadArguments) {
    HANDLE slashes = CreateMutexW(nullptr, FALSE, u"Global\\a/b %\uD55C");
    ASSERT_NE(slashes, nullptr);
    EXPECT_TRUE(nameExists(u"Global\\a/b %\uD55C"));
    // Backslash and forward slash are kept as written, so these two names are different.
    EXPECT_FALSE(nameExists(u"Global\\a\\b %\uD55C"));
    CloseHandle(slashes);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 300 copies of a non-ASCII character, a name the create call must refuse.
    const String tooLong(300, u'\uD55C');
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, tooLong.c_str()), nullptr);
}

} // namespace
