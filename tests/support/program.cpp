// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The program runner's reading of output and its runs to the end: see program.h.
#include "program.h"

namespace quarnel::test {

std::string Program::ReadLine() {
    std::string got;
    while (got.empty() || got.back() != '\n') {
        char c;
        const int r = ReadByte(&c);
        if (r < 0) {
            return got + "<no answer within 10 s>";
        }
        if (r == 0) {
            return got + "<end>";
        }
        got += c;
    }
    return got;
}

std::string Program::ReadAll() {
    std::string got;
    char c;
    while (ReadByte(&c) > 0) {
        got += c;
    }
    return got;
}

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::string& input, const ProgramStreams& streams) {
    Program child(program, args, streams);
    child.Send(input);
    child.CloseInput();
    std::string out = child.ReadAll();
    const int status = child.Wait();
    return {status, out, child.PeakMemoryKiB()};
}

} // namespace quarnel::test
