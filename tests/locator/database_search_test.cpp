// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database search's answer as a caller without a command line reads it: the file
// chosen, how it was found, and every place looked at on the way.
#include "database_search.h"
#include "db_assembler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace quarnel::test;
using quarnel::DatabasePlace;
using quarnel::DatabaseSearchOutcome;
using quarnel::DatabaseSource;
namespace fs = std::filesystem;

namespace {

// Of the files named here, the test creates only system.dat, so a search through the places has to
// pass over the others to reach it. This relies on the working directory holding no file with the
// name in here.
TEST(DatabaseSearch, TellsTheFileHowItWasFoundAndEveryPlaceLooked) {
    TempDir dir;
    const std::string user = (dir.path() / "user.dat").string();
    const std::string system = dir.Write("system.dat", std::string_view("x")).string();
    const DatabasePlace here{"quarnel-search-test-none.dat", DatabaseSource::CurrentDirectory};
    const DatabasePlace inUser{user, DatabaseSource::UserFolder};
    const DatabasePlace inSystem{system, DatabaseSource::SystemFolder};
    // A null given means no file was named, and an empty environment means the variable is not
    // set. The expected database is compared only when the outcome is Found; looked is compared in
    // order.
    struct Case {
        const char* name;
        const char* given;
        std::optional<std::string> environment;
        std::vector<DatabasePlace> files;
        DatabaseSearchOutcome outcome;
        DatabasePlace database;
        std::vector<DatabasePlace> looked;
    };
    // The first row sets all three sources, so it also shows that a given file outranks the
    // environment. In the first two rows system.dat exists among the places, yet looked holds just
    // the named file, which the test never creates: neither name has to exist to be Found.
    const Case cases[] = {
        {"given: taken as it is",
         "named.dat",
         "env.dat",
         {here, inSystem},
         DatabaseSearchOutcome::Found,
         DatabasePlace{"named.dat", DatabaseSource::Option},
         {DatabasePlace{"named.dat", DatabaseSource::Option}}},
        {"QUARNEL_DB: taken as it is",
         nullptr,
         "env.dat",
         {here, inSystem},
         DatabaseSearchOutcome::Found,
         DatabasePlace{"env.dat", DatabaseSource::Environment},
         {DatabasePlace{"env.dat", DatabaseSource::Environment}}},
        {"the first place there",
         nullptr,
         std::nullopt,
         {here, inUser, inSystem},
         DatabaseSearchOutcome::Found,
         inSystem,
         {here, inUser, inSystem}},
        {"none there",
         nullptr,
         std::nullopt,
         {here, inUser},
         DatabaseSearchOutcome::NoneThere,
         DatabasePlace{},
         {here, inUser}},
    };
    // The environment and the places are passed in, so these rows do not depend on how the process
    // running the test is set up.
    for (const auto& c : cases) {
        const auto search = quarnel::FindDatabase(c.given, {c.environment, c.files});
        EXPECT_EQ(search.outcome, c.outcome) << c.name;
        EXPECT_EQ(search.Found(), c.outcome == DatabaseSearchOutcome::Found) << c.name;
        if (search.Found()) {
            EXPECT_EQ(search.database.file, c.database.file) << c.name;
            EXPECT_EQ(search.database.source, c.database.source) << c.name;
        }
        // A fatal check, because the loop below indexes both lists by the expected size and would
        // read past a shorter answer.
        ASSERT_EQ(search.looked.size(), c.looked.size()) << c.name;
        for (std::size_t i = 0; i < c.looked.size(); ++i) {
            EXPECT_EQ(search.looked[i].file, c.looked[i].file) << c.name << ", place " << i;
            EXPECT_EQ(search.looked[i].source, c.looked[i].source) << c.name << ", place " << i;
        }
    }
    // Over the process's places, a file given is still the one taken.
    const auto given = quarnel::FindDatabase("named.dat");
    EXPECT_TRUE(given.Found());
    // The name comes back as it was given, not made absolute.
    EXPECT_EQ(given.database.file, "named.dat");
    EXPECT_EQ(given.database.source, DatabaseSource::Option);

    const auto none = quarnel::FindDatabase(nullptr, {std::nullopt, {here, inUser}});
    // The places are joined by a comma and a space in search order. Only the relative name gains
    // the leading dot, as in ./quarnel-search-test-none.dat on POSIX; the user folder's path stays
    // whole. Building the expected text with fs::path gives it the platform's own separator.
    EXPECT_EQ(quarnel::DisplayPlaces(none.looked), fs::path(".").append(here.file).string() + ", " + user)
        << "the current directory's place as the user writes it";
}

} // namespace
