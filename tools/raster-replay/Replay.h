#pragma once
// Replays the raster scenarios (scripts of GDI calls with the pixels a reference GDI produced)
// through our engine and compares every dump and every logged value.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace replay {

struct Outcome {
    bool passed = false;
    // What differed, first difference first; empty when passed.
    std::string detail;
};

// Runs one scenario: `script` is cases/NAME.txt, `expected` the folder expected/NAME. With
// `actual`, our own dumps are written there in the same format, for looking at differences.
Outcome runScenario(const std::filesystem::path& script, const std::filesystem::path& expected,
                    const std::filesystem::path& actual = {});

struct Summary {
    int passed = 0;
    int failed = 0;
    std::vector<std::string> failures;
};

// Runs every scenario under `folder` (with cases/ and expected/), printing one line per failure
// to `out` when given.
Summary runFolder(const std::filesystem::path& folder, std::ostream* out);

} // namespace replay
