/*
 * Kills processes that write settings to the registry hive and to a profile file at random
 * moments. After each kill it checks that the stored file is exactly the state before or after one
 * whole update. Each crash test seeds a file and forks a writer that bumps a counter forever, then
 * rebuilds the expected bytes from the counter it finds on disk. A third test releases two forked
 * writers together through a pipe and checks that neither loses the other's entries. The
 * StoreCrash fixture points FABRISK_REGISTRY_DIR at a fresh temporary folder for each test.
 */
#include "platform/kernel/Hive.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Registry.h"
#include "support/TestSupport.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using platform::registry::Hive;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::writeFile;

namespace {

// Number of 80-character padding values written before the counter, so each save rewrites a large
// file and the whole-file comparison can catch a save that was cut short.
constexpr int padding = 200;

// Gives names of equal length that sort like their numbers: 0 gives Pad1000 and 199 gives Pad1199.
String padName(int i) {
    return platform::text::fromUtf8("Pad" + std::to_string(1000 + i));
}

// Eighty copies of one letter that cycles through the alphabet: 0 gives 'a', 27 gives 'b'.
std::string padText(int i) {
    return std::string(80, static_cast<char>('a' + i % 26));
}

// Starts a writer that never stops on its own and kills it at seeded random moments; after each
// kill `check` looks at what the writer left.
void killWriterRepeatedly(const std::function<int()>& writeForever,
                          const std::function<void()>& check) {
    // A fixed seed makes the kill delays, from 0 to 50 ms, repeat on every run; a delay of 0 can
    // kill the writer before its first save.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> delayMicroseconds(0, 50000);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const pid_t pid = fork();
        if (pid == 0) {
            // The writers only return when a call fails, and the code they return then shows up in
            // the status checked below.
            _exit(writeForever());
        }
        usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // ASSERT returns only from this helper, so once a writer exits on its own the remaining
        // rounds are skipped.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        check();
    }
}

class StoreCrash : public testing::Test {
protected:
    TempFolder folder;
    // Declared after folder, so folder is constructed first and its path exists when this member
    // is initialised.
    ScopedEnv registryDir{"FABRISK_REGISTRY_DIR", folder.path()};
};

// Builds the hive the writer is expected to leave: key Software\Crash holding the padding strings
// and then the DWORD Counter, so its serialize() can be compared byte for byte with the file.
Hive counterHive(DWORD counter) {
    Hive hive;
    bool created = false;
    auto* key = hive.create({u"Software", u"Crash"}, created);
    for (int i = 0; i < padding; ++i) {
        const String text = platform::text::fromUtf8(padText(i));
        std::vector<BYTE> bytes;
        // REG_SZ data is UTF-16 little-endian with its terminating NUL: 'a' becomes the bytes 0x61
        // 0x00.
        for (char16_t c : text + u'\0') {
            bytes.insert(bytes.end(), {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8)});
        }
        key->setValue(padName(i), REG_SZ, std::move(bytes));
    }
    // Little-endian DWORD: 258 becomes 0x02 0x01 0x00 0x00.
    key->setValue(u"Counter", REG_DWORD,
                  {static_cast<BYTE>(counter), static_cast<BYTE>(counter >> 8),
                   static_cast<BYTE>(counter >> 16), static_cast<BYTE>(counter >> 24)});
    return hive;
}

TEST_F(StoreCrash, AKilledHiveWriterLeavesTheOldOrTheNewHive) {
    const std::string file = folder.file("user.reg");
    // Seeds the hive file that HKEY_CURRENT_USER is expected to read from the fixture's folder,
    // with the counter at 0.
    writeFile(file, counterHive(0).serialize());
    DWORD last = 0;
    killWriterRepeatedly(
        [] {
            HKEY key = nullptr;
            DWORD counter = 0;
            DWORD size = sizeof counter;
            // A nonzero result from a registry call is an error code; returning 1 or 2 ends the
            // child normally, which the kill loop reports as a failure.
            if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Crash", 0, KEY_ALL_ACCESS, &key) ||
                RegQueryValueExW(key, u"Counter", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&counter), &size)) {
                return 1;
            }
            // Each iteration is one complete save of the counter; the loop ends only through the
            // kill or a failed call.
            for (;;) {
                ++counter;
                if (RegSetValueExW(key, u"Counter", 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&counter), sizeof counter)) {
                    return 2;
                }
            }
        },
        [&] {
            const std::string bytes = readFile(file);
            // Parses what the killed writer left; a partial file fails here or in the comparisons
            // below.
            const Hive hive = Hive::parse(bytes);
            const auto* key = hive.find({u"Software", u"Crash"});
            ASSERT_NE(key, nullptr);
            const auto* counter = key->value(u"Counter");
            ASSERT_NE(counter, nullptr);
            ASSERT_EQ(counter->data.size(), 4u);
            DWORD now = 0;
            std::memcpy(&now, counter->data.data(), 4);
            // The counter on disk never goes back, even when a kill lands before the next save.
            EXPECT_GE(now, last);
            // The whole file must equal a freshly built hive for that counter, which proves it is
            // one complete save with every padding value intact.
            EXPECT_EQ(bytes, counterHive(now).serialize());
            last = now;
        });
    // At least one round must have found a counter above 0; otherwise every kill came too early to
    // test anything.
    EXPECT_GT(last, 0u) << "the writer never got a write done";
}

std::string counterProfile(unsigned counter) {
    // The expected profile is a comment line, a [Pad] section of padding entries, a blank line and
    // a [State] section with the counter, all with CRLF line ends; the check requires the writer
    // to keep all of this byte for byte.
    std::string text = "; written in a loop\r\n[Pad]\r\n";
    for (int i = 0; i < padding; ++i) {
        text += platform::text::toUtf8(padName(i)) + "=" + padText(i) + "\r\n";
    }
    return text + "\r\n[State]\r\nCounter=" + std::to_string(counter) + "\r\n";
}

TEST_F(StoreCrash, AKilledProfileWriterLeavesTheOldOrTheNewFile) {
    const std::string file = folder.file("status.ini");
    const String name = folder.wide("status.ini");
    writeFile(file, counterProfile(0));
    unsigned last = 0;
    killWriterRepeatedly(
        [&] {
            // Starts one above the stored value so each save changes the file;
            // GetPrivateProfileIntW returns the default 0 when the entry is missing.
            for (UINT counter = GetPrivateProfileIntW(u"State", u"Counter", 0, name.c_str()) + 1;;
                 ++counter) {
                const String text = platform::text::fromUtf8(std::to_string(counter));
                if (!WritePrivateProfileStringW(u"State", u"Counter", text.c_str(), name.c_str())) {
                    return 1;
                }
            }
        },
        [&] {
            const unsigned now = GetPrivateProfileIntW(u"State", u"Counter", 0, name.c_str());
            EXPECT_GE(now, last);
            // The file must be exactly the text built for the value read back, so a save that
            // writes only part of the file fails.
            EXPECT_EQ(readFile(file), counterProfile(now));
            last = now;
        });
    EXPECT_GT(last, 0u) << "the writer never got a write done";
}

// Runs two writers at once (tags 'A' and 'B'), released together; true when both succeeded.
bool runTwoWritersAtOnce(const std::function<bool(char tag)>& write) {
    // A pipe used as a start gate: each child blocks reading it until every write end is closed,
    // then read returns 0 and both children go at nearly the same moment.
    int gate[2];
    if (pipe(gate) != 0) {
        return false;
    }
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        if (children[i] == 0) {
            // Each child must close its inherited write end, or its own read would never see end
            // of file.
            close(gate[1]);
            char ignored;
            // Retries reads that a signal interrupted.
            while (read(gate[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            // The first child gets tag 'A' and the second 'B'; the exit code carries the writer's
            // result.
            _exit(write(static_cast<char>('A' + i)) ? 0 : 1);
        }
    }
    close(gate[0]);
    close(gate[1]); // both writers start now
    bool succeeded = true;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // Succeeds only when both children exited normally with status 0.
        succeeded = succeeded && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return succeeded;
}

// Three-digit suffixes keep names distinct across tags and indices: ('A', 0) gives A100 and ('B',
// 99) gives B199.
String entryName(char tag, int i) {
    return platform::text::fromUtf8(tag + std::to_string(100 + i));
}

TEST_F(StoreCrash, TwoProcessesWritingAtOnceLoseNothing) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const String profile = folder.wide("shared.ini");
    // Both children use the key handle opened before the fork; each writes 100 registry values and
    // 100 profile entries, alternating between them.
    ASSERT_TRUE(runTwoWritersAtOnce([&](char tag) {
        for (int i = 0; i < 100; ++i) {
            const String name = entryName(tag, i);
            const DWORD value = static_cast<DWORD>(i);
            if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&value), sizeof value) ||
                !WritePrivateProfileStringW(u"Shared", name.c_str(),
                                            platform::text::fromUtf8(std::to_string(i)).c_str(),
                                            profile.c_str())) {
                return false;
            }
        }
        return true;
    }));
    for (char tag : {'A', 'B'}) {
        for (int i = 0; i < 100; ++i) {
            const String name = entryName(tag, i);
            DWORD value = 0;
            DWORD size = sizeof value;
            EXPECT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(value, static_cast<DWORD>(i));
            // The default -1 becomes a UINT that no index from 0 to 99 can match, so a lost entry
            // fails.
            EXPECT_EQ(GetPrivateProfileIntW(u"Shared", name.c_str(), -1, profile.c_str()),
                      static_cast<UINT>(i));
        }
    }
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Two writers times 100 values: exactly 200 means nothing was lost and nothing extra was
    // written.
    EXPECT_EQ(values, 200u);
    RegCloseKey(key);
}

} // namespace
