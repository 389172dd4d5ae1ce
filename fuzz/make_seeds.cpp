// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-fuzz-seeds DIR: writes the seed inputs of every target to DIR/<target>/.
#include "fuzz_targets.h"
#include "seeds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Exit status is 2 for a wrong argument count and 1 at the first seed that fails the stream check;
// seeds written before it stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarnel-fuzz-seeds DIR\n");
        return 2;
    }
    for (const auto& target : quarnel::fuzz::kTargets) {
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / std::string(target.name);
        // Folders that already exist are accepted, so DIR can be filled again.
        std::filesystem::create_directories(dir);
        for (const auto& seed : quarnel::fuzz::SeedsFor(target.name)) {
            // Binary mode keeps newline bytes in a seed untranslated on Windows; a file of the
            // same name is replaced, others stay.
            std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                      static_cast<std::streamsize>(seed.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "quarnel-fuzz-seeds: cannot write %s\n", (dir / seed.name).c_str());
                return 1;
            }
        }
    }
    return 0;
}
