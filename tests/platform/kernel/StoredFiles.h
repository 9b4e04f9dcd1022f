#pragma once
// Whole-file reads and writes, for tests that look at stored settings byte by byte.

#include <fstream>
#include <iterator>
#include <string>

namespace stored_files {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace stored_files
