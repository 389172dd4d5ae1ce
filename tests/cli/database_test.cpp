// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Where quarnel-cli finds its database without --db: QUARNEL_DB, then qqwry.dat in the
// current directory, the user's folder and the system's; the places as the environment
// gives them; the folder the menu entry starts the dialog in; and the program itself
// finding its database from a folder that holds none.
#include "command.h"
#include "database_search.h"
#include "db_assembler.h"
#include "env_var.h"
#include "ip_locator.h"
#include "program.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using namespace quarnel::test;
using quarnel::DatabasePlaces;
using quarnel::DatabaseSource;
namespace fs = std::filesystem;

namespace {

// The process's current directory, changed for a test and put back after it.
class InDirectory {
public:
    // The old directory is saved in the initializer list, before the body changes it. The current
    // directory belongs to the whole process, so relative paths in the test and programs started
    // from it are affected too. Declare the guard after the TempDir it enters: it is then
    // destroyed first, and the process has left the folder when the TempDir goes.
    explicit InDirectory(const fs::path& dir) : m_saved(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(m_saved); }

private:
    // An absolute path, as current_path() returns it, so going back works from whichever folder
    // the test ended in.
    fs::path m_saved;
};

const Bytes& Db() {
    static const Bytes db = InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChina, kTelecom}});
    return db;
}

// The value after the first "key: " in the output, up to the line's end. For "found by: --db\n"
// the value starts at 10 and the newline is at 14, so 14 - 0 - 8 - 2 = 4 characters are taken.
// Without a newline the count becomes huge and substr stops at the end of the text. A missing key
// gives a text that names it, which then shows in the failed comparison.
std::string Line(const std::string& out, const std::string& key) {
    const auto at = out.find(key + ": ");
    return at == std::string::npos ? "(no " + key + ")"
                                   : out.substr(at + key.size() + 2, out.find('\n', at) - at - key.size() - 2);
}

TEST(CliDatabaseSearch, TheFirstPlaceThatHoldsOneIsRead) {
    TempDir dir;
    const fs::path work = dir.path() / "work";
    const fs::path user = dir.path() / "user" / "quarnel";
    const fs::path system = dir.path() / "system";
    for (const auto& d : {work, user, system}) {
        fs::create_directories(d);
    }
    // These two files lie outside the three searched folders and under other names, so they are
    // read only when QUARNEL_DB or --db names them.
    const std::string env = dir.Write("env.dat", Db()).string();
    const std::string option = dir.Write("option.dat", Db()).string();
    const std::string userDb = (user / "qqwry.dat").string();
    const std::string systemDb = (system / "qqwry.dat").string();
    // The first place is the relative name qqwry.dat, which now means the one in work.
    InDirectory in(work);

    struct Case {
        const char* name;
        // Which of the three folders hold a database in this case.
        bool inWork, inUser, inSystem;
        std::optional<std::string> environment;
        bool withOption;
        std::string file;    // the file read
        std::string foundBy; // as info says it
    };
    // Each case adds one source that must win over those of the case before, which all stay in
    // place. That shows the order of the search, and not merely that each place works alone.
    const Case cases[] = {
        {"only the system's", false, false, true, {}, false, systemDb, "the system's folder"},
        {"the user's before the system's", false, true, true, {}, false, userDb, "the user's folder"},
        {"the current directory's first", true, true, true, {}, false, "qqwry.dat", "the current directory"},
        {"QUARNEL_DB before every place", true, true, true, env, false, env, "QUARNEL_DB"},
        {"--db before QUARNEL_DB", true, true, true, env, true, option, "--db"},
    };
    for (const auto& c : cases) {
        // The places are emptied before each case: copy_file refuses to overwrite an existing
        // file, and a copy left behind could win the search. Removing a file that is not there is
        // no error, so the first round needs no special care.
        fs::remove(work / "qqwry.dat");
        fs::remove(userDb);
        fs::remove(systemDb);
        // The first element spells out std::pair to give the list its type; the other two are
        // converted to it.
        for (const auto& [there, path] :
             {std::pair{c.inWork, (work / "qqwry.dat").string()}, {c.inUser, userDb}, {c.inSystem, systemDb}}) {
            if (there) {
                fs::copy_file(env, path);
            }
        }
        DatabasePlaces places{c.environment,
                              {{"qqwry.dat", DatabaseSource::CurrentDirectory},
                               {userDb, DatabaseSource::UserFolder},
                               {systemDb, DatabaseSource::SystemFolder}}};
        quarnel::cli::Args args{"info"};
        if (c.withOption) {
            args = {"info", "--db", option};
        }
        const auto r = RunCommandWith(places, args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // The file is reported as the place spells it, so the current directory's stays the
        // relative qqwry.dat while the others are full paths.
        EXPECT_EQ(Line(r.out, "file"), c.file) << c.name;
        EXPECT_EQ(Line(r.out, "found by"), c.foundBy) << c.name;
        // Every database here holds the same data, so this lookup shows that the file found can be
        // used, while the info lines above show which one it was. It runs without --db even in the
        // last case, where QUARNEL_DB therefore supplies the database.
        EXPECT_EQ(RunCommandWith(places, {"lookup", "--encoding", "gbk", "1.0.0.1"}).out,
                  "1.0.0.1\t" + kChina + kTelecom + "\n")
            << c.name;
    }

    // Failures: nothing anywhere names every place; a file that is there but broken is
    // reported rather than passed over, and so is a QUARNEL_DB that is not there.
    fs::remove(userDb);
    fs::remove(systemDb);
    DatabasePlaces places{std::nullopt,
                          {{"qqwry.dat", DatabaseSource::CurrentDirectory},
                           {userDb, DatabaseSource::UserFolder},
                           {systemDb, DatabaseSource::SystemFolder}}};
    fs::remove(work / "qqwry.dat");
    const std::string here = fs::path(".").append("qqwry.dat").string(); // ./qqwry.dat, .\qqwry.dat on Windows
    for (const char* command : {"lookup", "info", "batch", "filter", "dump", "verify"}) {
        quarnel::cli::Args args{command};
        if (std::string(command) == "batch") {
            // With fewer than two operands batch would end with status 2 and its usage message,
            // before the missing database could be reported.
            args = {command, "-", "-"};
        }
        const auto r = RunCommandWith(places, args, "1.0.0.1\n");
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, "quarnel-cli: no database found (looked for " + here + ", " + userDb + ", " + systemDb +
                             "; name one with --db FILE or QUARNEL_DB)\n")
            << command;
        EXPECT_EQ(r.out, "") << command;
    }
    // An empty file in the first place and a good database in the user's folder: the error must be
    // about the empty one, which proves that the search stops at the first file that exists,
    // whether or not it can be read as a database.
    dir.Write("work/qqwry.dat", std::string_view());
    fs::copy_file(env, userDb);
    auto r = RunCommandWith(places, {"lookup", "1.0.0.1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarnel-cli: cannot open database 'qqwry.dat': " +
                         std::string(LocatorErrorText(LocatorError::Empty)) + "\n");
    // The user's folder still holds a good database, so an error here means that a named file is
    // final and the search does not go on to the other places.
    places.environment = (dir.path() / "none.dat").string();
    r = RunCommandWith(places, {"lookup", "1.0.0.1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quarnel-cli: cannot open database '" + *places.environment + "' (from QUARNEL_DB): no such file\n");
}

TEST(CliDatabasePlaces, ComeFromTheEnvironment) {
    // The environment is a map handed to DatabasePlacesFrom, so these cases neither read nor
    // change the variables of the process.
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<std::string> environment;
        std::vector<std::string> files; // after ./qqwry.dat
    };
#ifdef _WIN32
    const std::string system = "C:\\Program Files\\Quarnel";
    // Without LOCALAPPDATA the user's place is left out altogether, so the list gets shorter
    // rather than holding an empty path.
    const Case cases[] = {
        {"the user's local data and the program's folder",
         {{"LOCALAPPDATA", "C:\\u\\AppData\\Local"}},
         {},
         {"C:\\u\\AppData\\Local\\Quarnel\\qqwry.dat", system + "\\qqwry.dat"}},
        {"no LOCALAPPDATA", {}, {}, {system + "\\qqwry.dat"}},
        {"QUARNEL_DB", {{"QUARNEL_DB", "D:\\db.dat"}}, "D:\\db.dat", {system + "\\qqwry.dat"}},
    };
#else
    const std::string system = "/opt/q/share/quarnel";
    // The trailing slashes are deliberate: "/data/" and "/home/u/" must give paths with a single
    // separator. A relative or empty XDG_DATA_HOME falls back to .local/share under HOME, and
    // without HOME the user's place is missing from the list.
    const Case cases[] = {
        {"HOME", {{"HOME", "/home/u"}}, {}, {"/home/u/.local/share/quarnel/qqwry.dat", system + "/qqwry.dat"}},
        {"XDG_DATA_HOME",
         {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data/"}},
         {},
         {"/data/quarnel/qqwry.dat", system + "/qqwry.dat"}},
        {"a relative XDG_DATA_HOME counts for nothing",
         {{"HOME", "/home/u/"}, {"XDG_DATA_HOME", "data"}},
         {},
         {"/home/u/.local/share/quarnel/qqwry.dat", system + "/qqwry.dat"}},
        {"an empty XDG_DATA_HOME neither",
         {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}},
         {},
         {"/home/u/.local/share/quarnel/qqwry.dat", system + "/qqwry.dat"}},
        {"no HOME: no user's folder", {}, {}, {system + "/qqwry.dat"}},
        {"QUARNEL_DB",
         {{"QUARNEL_DB", "/x/db.dat"}, {"HOME", "/h"}},
         "/x/db.dat",
         {"/h/.local/share/quarnel/qqwry.dat", system + "/qqwry.dat"}},
        {"an empty QUARNEL_DB is none", {{"QUARNEL_DB", ""}}, {}, {system + "/qqwry.dat"}},
    };
#endif
    for (const auto& c : cases) {
        // Answers as getenv does: a null pointer for an unset variable, and a pointer to an empty
        // string for one set to nothing, which the cases with empty values depend on. The pointer
        // leads into c.env, which outlives the call.
        const auto places = quarnel::DatabasePlacesFrom(
            [&](const char* name) {
                auto it = c.env.find(name);
                return it == c.env.end() ? nullptr : it->second.c_str();
            },
            system);
        EXPECT_EQ(places.environment, c.environment) << c.name;
        // One more than the case lists, for the current directory's place in front. This has to be
        // an assertion, since the lines below index into the list.
        ASSERT_EQ(places.files.size(), c.files.size() + 1) << c.name;
        EXPECT_EQ(places.files[0].file, "qqwry.dat");
        EXPECT_EQ(places.files[0].source, DatabaseSource::CurrentDirectory);
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(places.files[i + 1].file, c.files[i]) << c.name;
        }
        // The system's folder comes last even when there is no user's folder; the program's test
        // below takes files.back() as the system's place.
        EXPECT_EQ(places.files.back().source, DatabaseSource::SystemFolder) << c.name;
    }
}

TEST(CliDialogFolder, TheUsersFolderThenTheSystemsNeverTheCurrentDirectory) {
    TempDir dir;
    const fs::path user = dir.path() / "user";
    const fs::path system = dir.path() / "system";
    fs::create_directories(user);
    fs::create_directories(system);
    InDirectory in(dir.path());
    // The databases are then added from the least to the most preferred and none is removed, so
    // each answer is given with all the earlier files still there. The one in the current
    // directory exists from the first check on and must still give an empty answer.
    DatabasePlaces places{std::nullopt,
                          {{"qqwry.dat", DatabaseSource::CurrentDirectory},
                           {(user / "qqwry.dat").string(), DatabaseSource::UserFolder},
                           {(system / "qqwry.dat").string(), DatabaseSource::SystemFolder}}};
    dir.Write("qqwry.dat", Db());
    EXPECT_EQ(quarnel::DialogFolder(places), "") << "neither folder holds one: the dialog starts where it is";
    dir.Write("system/qqwry.dat", Db());
    EXPECT_EQ(quarnel::DialogFolder(places), system.string());
    dir.Write("user/qqwry.dat", Db());
    EXPECT_EQ(quarnel::DialogFolder(places), user.string());
}

// The program with the process's environment, run from a folder without a database.
TEST(CliDatabaseProgram, FindsItsDatabaseFromAFolderWithoutOne) {
    TempDir dir;
    fs::create_directories(dir.path() / "empty");
    InDirectory in(dir.path() / "empty");
    // A QUARNEL_DB set where the tests run would win over the user's folder and hide what is
    // tested.
    EnvVar noDb("QUARNEL_DB", std::nullopt);
#ifdef _WIN32
    EnvVar user("LOCALAPPDATA", (dir.path() / "local").string());
    const std::string userDb = (dir.path() / "local" / "Quarnel" / "qqwry.dat").string();
#else
    EnvVar user("XDG_DATA_HOME", (dir.path() / "data").string());
    const std::string userDb = (dir.path() / "data" / "quarnel" / "qqwry.dat").string();
#endif
    fs::create_directories(fs::path(userDb).parent_path());
    // The original db.dat stays in the parent of the current directory, where the search does not
    // look; QUARNEL_DB names it further down.
    fs::copy_file(dir.Write("db.dat", Db()), userDb);
    auto r = RunCliProgram({"info"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Line(r.out, "file"), userDb);
    EXPECT_EQ(Line(r.out, "found by"), "the user's folder");
    // With no address among the arguments, lookup takes its addresses from standard input.
    r = RunCliProgram({"lookup", "--json"}, "1.0.0.1\n");
    EXPECT_EQ(r.out, "{\"address\":\"1.0.0.1\",\"canonical\":\"1.0.0.1\",\"found\":true,\"country\":\"中国\","
                     "\"area\":\"电信\",\"location\":\"中国电信\"}\n");
    {
        // The inner block ends the variable's life before the last lookups, which need QUARNEL_DB
        // to be unset again.
        EnvVar db("QUARNEL_DB", (dir.path() / "db.dat").string());
        EXPECT_EQ(Line(RunCliProgram({"info"}).out, "found by"), "QUARNEL_DB");
    }

    fs::remove(userDb);
    r = RunCliProgram({"lookup", "1.0.0.1"});
    // The system's folder is outside the test's control and may hold a database on the machine
    // that runs it, so both outcomes are accepted, each with its own check.
    const auto system = quarnel::ProcessDatabasePlaces().files.back().file;
    if (fs::exists(system)) {
        EXPECT_EQ(r.status, 0) << "the system's database, " << system << ", answers";
    } else {
        EXPECT_EQ(r.status, 1);
        // The error message is looked for in r.out, where this way of running the program delivers
        // it. The semicolon marks the end of the list of places, so the user's and the system's
        // must be the last two, in that order.
        EXPECT_NE(r.out.find(userDb + ", " + system + ";"), std::string::npos)
            << "the message names the user's and the system's places: " << r.out;
    }

#ifdef _WIN32
    // The program's own folder is the system's: a copy of the program beside a database
    // reads it from anywhere.
    fs::create_directories(dir.path() / "program");
    // By now QUARNEL_DB is unset, the user's database is removed and the current directory is
    // empty, so only the folder of the copied program is left to supply one.
    const fs::path copy = dir.path() / "program" / "quarnel-cli.exe";
    fs::copy_file(CliProgramPath(), copy);
    fs::copy_file(dir.path() / "db.dat", dir.path() / "program" / "qqwry.dat");
    r = RunProgram(copy, {"info"});
    EXPECT_EQ(Line(r.out, "file"), (dir.path() / "program" / "qqwry.dat").string()) << r.out;
    EXPECT_EQ(Line(r.out, "found by"), "the system's folder");
#endif
}

} // namespace
