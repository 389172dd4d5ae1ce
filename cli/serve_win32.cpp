// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli serve in the Windows build: the HTTP service runs on Linux only, and this
// command says so rather than being unknown.
#include "command.h"

namespace quarnel::cli {
namespace {

int Execute(const Invocation&, CommandIo& io) {
    return Fail(io, kExitFailure, "serve is not part of the Windows build; the HTTP service runs on Linux");
}

} // namespace

const Command kServeCommand{
    .name = "serve",
    .summary = "answer lookups over HTTP (Linux only)",
    .description = "Not part of the Windows build: the HTTP service runs on Linux (see docs/service.md).",
    .positionalError = "serve takes no arguments",
    .execute = Execute,
};

} // namespace quarnel::cli
