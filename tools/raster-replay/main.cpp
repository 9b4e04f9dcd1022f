/*
 * Command-line entry point: given only FOLDER it runs every scenario there and prints a summary,
 * while a case name runs just that scenario, optionally writing our dumps to OUTPUT-FOLDER.
 */
#include "Replay.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: raster-replay FOLDER [CASE [OUTPUT-FOLDER]]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    if (argc >= 3) {
        // An empty path means no dumps are written.
        const auto outcome =
            replay::runScenario(folder / "cases" / (std::string(argv[2]) + ".txt"),
                                folder / "expected" / argv[2], argc == 4 ? argv[3] : "");
        std::cout << (outcome.passed ? "passed" : outcome.detail) << "\n";
        return outcome.passed ? 0 : 1;
    }
    const auto summary = replay::runFolder(folder, &std::cout);
    std::cout << summary.passed << " passed, " << summary.failed << " failed\n";
    // A folder with no passing scenarios exits 1, even with zero failures.
    return summary.failed == 0 && summary.passed > 0 ? 0 : 1;
}
