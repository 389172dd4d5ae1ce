/* SPDX-License-Identifier: Apache-2.0 */
/* SPDX-FileCopyrightText: 2026 Quarnel developers */
/*
 * A C program that uses quarnel.dll as a Windows program does: compiled as C99 against
 * the Windows download's include/quarnel.h, linked with one of its import libraries, and
 * run beside its quarnel.dll (tests/package/windows_dll_test.py does all three):
 *
 *   windows_dll_test VERSION DATABASE ADDRESS...
 *
 * For each encoding, UTF-8 then GBK, it writes a line "ADDRESS<TAB>TEXT" for every
 * address, as `quarnel-cli lookup --encoding ENCODING --db DATABASE ADDRESS...` writes
 * them. On the way it calls every function of the interface (so that an import library
 * that lacks one cannot link it) and checks what the DLL answers beyond the lookups; a
 * failure is told on standard error, and the program then exits with 1.
 */
#include <quarnel.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;

/* CHECK(condition, "sentence naming the case %s", ...) */
#define CHECK(condition, ...)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "FAIL windows_dll_test.c:%d: ", __LINE__);                                                 \
            fprintf(stderr, __VA_ARGS__);                                                                              \
            fputc('\n', stderr);                                                                                       \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* The whole file in memory; NULL when it cannot be read. */
static char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    char* bytes = NULL;
    long length = -1;
    if (f && fseek(f, 0, SEEK_END) == 0 && (length = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = malloc((size_t)length);
        if (bytes && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
            free(bytes);
            bytes = NULL;
        }
    }
    if (f) {
        fclose(f);
    }
    *size = bytes ? (size_t)length : 0;
    return bytes;
}

/* The dotted text as quarnel_lookup's number, for the plain a.b.c.d texts; 0 otherwise. */
static int plain_address(const char* text, uint32_t* address) {
    unsigned parts[4];
    char end;
    if (sscanf(text, "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4 || parts[0] > 255 ||
        parts[1] > 255 || parts[2] > 255 || parts[3] > 255) {
        return 0;
    }
    *address = (uint32_t)parts[0] << 24 | (uint32_t)parts[1] << 16 | (uint32_t)parts[2] << 8 | (uint32_t)parts[3];
    return 1;
}

/* The lookups of one encoding: the lines, and lookup_many against the single lookups. */
static void look_up(const char* database, int encoding, char** addresses, int count) {
    quarnel_db* db = NULL;
    uint32_t numbers[64];
    quarnel_location single, many[64];
    size_t plain = 0, found = 0, i;
    int status = quarnel_open(database, encoding, &db);
    CHECK(status == QUARNEL_OK, "quarnel_open(\"%s\", %d): %s", database, encoding, quarnel_strerror(status));
    if (!db) {
        return;
    }
    CHECK(strcmp(quarnel_db_path(db), database) == 0, "quarnel_db_path is \"%s\", not \"%s\"", quarnel_db_path(db),
          database);
    for (i = 0; i < (size_t)count; ++i) {
        quarnel_lookup_text(db, addresses[i], &single);
        printf("%s\t%s\n", addresses[i], single.text);
        if (plain < 64 && plain_address(addresses[i], &numbers[plain])) {
            ++plain;
        }
    }
    for (i = 0; i < plain; ++i) {
        found += quarnel_lookup(db, numbers[i], &single) == QUARNEL_OK && single.found;
    }
    CHECK(quarnel_lookup_many(db, numbers, plain, many) == found, "quarnel_lookup_many finds other addresses");
    for (i = 0; i < plain; ++i) {
        quarnel_lookup(db, numbers[i], &single);
        CHECK(strcmp(many[i].text, single.text) == 0, "quarnel_lookup_many answers %08lx with \"%s\", not \"%s\"",
              (unsigned long)numbers[i], many[i].text, single.text);
    }
    CHECK(quarnel_db_memory(db) > 0, "a handle that has answered holds no memory");
    quarnel_close(db);
}

int main(int argc, char** argv) {
    quarnel_db* db = NULL;
    quarnel_location location;
    char* bytes;
    size_t size = 0;
    uint32_t entries = 0;
    int status;
    if (argc < 4) {
        fprintf(stderr, "usage: windows_dll_test VERSION DATABASE ADDRESS...\n");
        return 2;
    }
    /* LF line ends, as quarnel-cli writes them. */
    _setmode(_fileno(stdout), _O_BINARY);

    CHECK(strcmp(quarnel_version(), argv[1]) == 0, "quarnel_version is \"%s\", not \"%s\"", quarnel_version(), argv[1]);
    look_up(argv[2], QUARNEL_ENCODING_UTF8, argv + 3, argc - 3);
    look_up(argv[2], QUARNEL_ENCODING_GBK, argv + 3, argc - 3);

    /* The database search: run in the database's folder, the current directory's. */
    status = quarnel_open(NULL, QUARNEL_ENCODING_UTF8, &db);
    CHECK(status == QUARNEL_OK, "quarnel_open(NULL): %s", quarnel_strerror(status));
    if (db) {
        CHECK(strcmp(quarnel_db_path(db), "qqwry.dat") == 0, "quarnel_open(NULL) opened \"%s\"", quarnel_db_path(db));
        entries = quarnel_db_entries(db);
        CHECK(entries > 0, "quarnel_open(NULL) opened a database without entries");
        quarnel_close(db);
    }
    /* The same bytes from memory. */
    bytes = read_file(argv[2], &size);
    CHECK(bytes != NULL, "cannot read %s", argv[2]);
    status = quarnel_open_memory(bytes, size, QUARNEL_ENCODING_GBK, &db);
    CHECK(status == QUARNEL_OK, "quarnel_open_memory: %s", quarnel_strerror(status));
    if (db) {
        CHECK(quarnel_db_entries(db) == entries, "quarnel_open_memory: %lu entries, not %lu",
              (unsigned long)quarnel_db_entries(db), (unsigned long)entries);
        CHECK(strcmp(quarnel_db_path(db), "") == 0, "quarnel_db_path of memory is \"%s\"", quarnel_db_path(db));
        quarnel_close(db);
    }
    free(bytes);

    /* Failures are status codes and sentences. */
    status = quarnel_open("no such database.dat", QUARNEL_ENCODING_UTF8, &db);
    CHECK(status == QUARNEL_ERROR_NOT_FOUND && db == NULL, "a missing file opens with status %d", status);
    CHECK(strlen(quarnel_strerror(status)) > 0, "no sentence for status %d", status);
    CHECK(quarnel_lookup_text(NULL, "1.2.3.4", &location) == QUARNEL_ERROR_INVALID_ARGUMENT && !location.found,
          "a lookup without a handle does not fail as it should");
    return failures ? 1 : 0;
}
