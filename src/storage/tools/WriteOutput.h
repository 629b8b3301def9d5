#pragma once

#include <cstdio>
#include <string>

// Writes the generated source to path; 0 on success, otherwise 1 with the reason on stderr and
// no file left behind.
inline int WriteOutput(const char* path, const std::string& out) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::perror(path);
        return 1;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(path);
        std::remove(path);
        return 1;
    }
    return 0;
}
