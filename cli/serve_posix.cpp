// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli serve: the lookup as an HTTP service (service/server.h). The database is
// opened before anything listens; once every socket listens, one "listening on URL" line
// each goes to standard output, and systemd is told that the service is ready.
#include "command.h"
#include "database.h"
#include "server.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <ostream>
#include <thread>

namespace quarnel::cli {
namespace {

// Runs the lookup service for one invocation. The table declares the options, ParseCommand reads
// them by kind and range, and Execute copies them into ServerOptions, loads the database, opens
// the sockets and hands control to the server until it stops. Addresses are checked before the
// database is loaded, and readiness is announced only after Listen has succeeded. The defaultText
// entries are words for the help; the defaults that take effect stand in Execute, so a default is
// changed in both places.
constexpr OptionDecl kOptions[] = {
    {.name = "listen",
     .repeats = true,
     .valueName = "ADDRESS:PORT",
     .kind = ValueKind::Text,
     .help = "listen on this address and port ([::1]:8080 for IPv6; port 0 takes a free one); may be repeated",
     .defaultText = "127.0.0.1:8080"},
    {.name = "threads",
     .valueName = "N",
     .kind = ValueKind::Number,
     .help = "answer requests on N threads",
     .defaultText = "the number of processors, at most 8",
     .minimum = 1,
     .maximum = 256},
    {.name = "access-log",
     .valueName = "FILE",
     .kind = ValueKind::File,
     .help = "write one line per request in the common log format to FILE ('-': standard output)",
     .defaultText = "no access log"},
    {.name = "cors-origin",
     .valueName = "ORIGIN",
     .kind = ValueKind::Text,
     .help = "send Access-Control-Allow-Origin with this origin (and only this one)",
     .defaultText = "no such header"},
    {.name = "max-connections",
     .valueName = "N",
     .kind = ValueKind::Number,
     .help = "hold at most N connections; those beyond are closed at once",
     .defaultText = "10000",
     .minimum = 1,
     .maximum = 1000000},
    {.name = "request-timeout",
     .valueName = "SECONDS",
     .kind = ValueKind::Number,
     .help = "close a connection that has not sent a whole request within SECONDS",
     .defaultText = "10",
     .minimum = 1,
     .maximum = 3600},
};

// hardware_concurrency may return 0 when the number is not known, and the clamp turns that into 1;
// 4 stays 4 and 32 becomes 8.
unsigned DefaultThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
}

int Execute(const Invocation& invocation, CommandIo& io) {
    service::ServerOptions options;
    Args listen = invocation.All("listen");
    if (listen.empty()) {
        listen.emplace_back("127.0.0.1:8080");
    }
    for (const std::string& text : listen) {
        service::ListenAddress address;
        std::string error;
        // ParseCommand takes a Text value as it is, so a malformed address is first noticed here
        // and still ends with the usage status.
        if (!service::ParseListenAddress(text, &address, &error)) {
            return Fail(io, kExitUsage, "option '--listen': " + error);
        }
        options.listen.push_back(address);
    }
    options.threads = invocation.Get<unsigned>("threads").value_or(DefaultThreads());
    options.accessLog = invocation.Get<std::string>("access-log").value_or("");
    options.corsOrigin = invocation.Get<std::string>("cors-origin").value_or("");
    options.maxConnections = invocation.Get<unsigned>("max-connections").value_or(10000);
    options.requestTimeout = std::chrono::seconds(invocation.Get<unsigned>("request-timeout").value_or(10));
    options.handleSignals = true;

    // Holds a value after ParseCommand: opensDatabase is set below, and without a database
    // ParseCommand returns no invocation.
    const DatabasePlace& db = *invocation.database;
    LocatorError reason = LocatorError::None;
    std::shared_ptr<const service::Database> database = service::LoadDatabase(db.file, &reason);
    if (!database) {
        return Fail(io, kExitFailure, CannotOpenDatabase(db, reason));
    }
    // The pointer is moved into the call, so database is empty from here on.
    service::Server server(options, std::move(database), io.err);
    std::string error;
    if (!server.Listen(&error)) {
        return Fail(io, kExitFailure, error);
    }
    for (const std::string& url : server.Urls()) {
        io.out << "listening on " << url << '\n';
    }
    // Run keeps control while the service is up, so without the flush a program reading these
    // lines through a pipe could wait for them in vain.
    io.out.flush();
    // With no NOTIFY_SOCKET in the environment sd_notify does nothing, and its result is ignored,
    // so serve also runs outside systemd. The 0 keeps the variable set, which the STOPPING message
    // below still needs.
    sd_notify(0, "READY=1");
    server.Run();
    sd_notify(0, "STOPPING=1");
    return kExitOk;
}

} // namespace

// No positionals are declared, so a single one is enough to bring the positionalError.
const Command kServeCommand{
    .name = "serve",
    .summary = "answer lookups over HTTP",
    .description = "Answers lookups over HTTP until SIGTERM or SIGINT: GET /v1/lookup/ADDRESS gives the JSON object "
                   "that 'lookup --json' prints for ADDRESS, POST /v1/lookup one such line for each line of the "
                   "body; GET /v1/database, /healthz and /metrics tell about the service. Once every socket "
                   "listens, it writes one 'listening on URL' line each. SIGHUP, or the database file replaced or "
                   "rewritten, loads the database again; a file that does not open is refused and the one loaded "
                   "keeps serving. It listens on loopback unless told otherwise, serves no files and changes "
                   "nothing.",
    .opensDatabase = true,
    .options = kOptions,
    .positionalError = "serve takes no arguments besides its options",
    .execute = Execute,
};

} // namespace quarnel::cli
