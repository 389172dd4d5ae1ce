/* SPDX-License-Identifier: Apache-2.0 */
/* SPDX-FileCopyrightText: 2026 Quarnel developers */
/*
 * libquarnel from C: compiled as C99 (-std=c99 -Wall -Wextra -Werror -pedantic) and
 * linked through pkg-config, as a program that uses the library is. Each case is a CTest
 * test of its own (tests/library/CMakeLists.txt):
 *
 *   library_test functions FIXTURES          every function on a small database
 *   library_test errors FIXTURES             every status, and nothing on stdout or stderr
 *   library_test search FIXTURES             quarnel_open(NULL): the database search
 *   library_test answers CLI FIXTURES|DB [N] the answers of quarnel-cli lookup at every range
 *                                            boundary (of every Nth range), in both encodings;
 *                                            lookup_many
 *   library_test threads DB                  eight threads on one handle (label threads)
 *   library_test memory                      the memory promise, on a database with more
 *                                            texts than the reader's fast search keeps
 *
 * FIXTURES is the folder that library_fixtures writes, with its manifest.txt. A case
 * prints what failed and exits 1; 77 is a case that cannot run here (skipped).
 */
#define _POSIX_C_SOURCE 200809L

#include <quarnel.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Raised by fail_at and read at the end of each case, where any value above 0 becomes exit status
   1. compare_answers also samples it before and after a probe to learn whether that probe failed.
   It has no lock, so worker threads must not use CHECK: they count in their own struct worker, and
   main does the CHECK after the joins. */
static int failures;

/* Reports and returns, so one run can tell several failures. While the errors case holds stdout
   and stderr redirected, the message lands in the capture file, and silence_end shows it once the
   real stderr is back. */
static void fail_at(int line, const char* format, ...) {
    va_list args;
    fprintf(stderr, "FAIL library_test.c:%d: ", line);
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    ++failures;
}

/* CHECK(condition, "sentence naming the case %s", ...): counts and tells a failure. */
#define CHECK(condition, ...)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fail_at(__LINE__, __VA_ARGS__);                                                                            \
        }                                                                                                              \
    } while (0)

/* For trouble with the test's surroundings, not with the library: exit status 2 keeps it apart
   from the 1 of a failed CHECK. The text comes from errno, so call it directly after the call that
   failed. */
static void die(const char* what) {
    fprintf(stderr, "library_test: %s: %s\n", what, strerror(errno));
    exit(2);
}

/* A size of 0 asks for 1 byte, because malloc(0) may return NULL, which would read as out of
   memory here. */
static void* must_alloc(size_t size) {
    void* p = malloc(size ? size : 1);
    if (!p) {
        die("out of memory");
    }
    return p;
}

/* The 2 extra bytes are the slash and the NUL: "a" and "bc" need 1 + 2 + 2 = 5 bytes for "a/bc".
   The caller frees the result. */
static char* join(const char* a, const char* b) {
    char* s = must_alloc(strlen(a) + strlen(b) + 2);
    sprintf(s, "%s/%s", a, b);
    return s;
}

/* The whole file, NUL-terminated; *size its bytes. */
static char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    char* bytes;
    long length = 0;
    /* The length is the position after seeking to the end, so the file must be seekable. The chain
       stops at the first step that fails, and the last step goes back to the start for the read. */
    if (!f || fseek(f, 0, SEEK_END) != 0 || (length = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
        die(path);
    }
    /* The byte beyond the file's length holds the NUL that lets callers use string functions on
       the contents. An empty file gives a buffer of that one byte. */
    bytes = must_alloc((size_t)length + 1);
    if (fread(bytes, 1, (size_t)length, f) != (size_t)length) {
        die(path);
    }
    fclose(f);
    bytes[length] = '\0';
    /* Callers that rely on the NUL alone, such as manifest_open, pass NULL for size. */
    if (size) {
        *size = (size_t)length;
    }
    return bytes;
}

/* Mode "wb" empties an existing file and writes into it in place. The result of fclose is checked
   too, since buffered bytes may reach the disk only then and a full disk would show up there. */
static void write_file(const char* path, const void* bytes, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(bytes, 1, size, f) != size || fclose(f) != 0) {
        die(path);
    }
}

/* A folder of the test's own under the build's temporary folder (removed by the caller). */
static char* temp_folder(void) {
    /* A TMPDIR that is set but empty counts as unset; otherwise the folder would be made at the
       root. */
    const char* base = getenv("TMPDIR");
    char* dir = join(base && *base ? base : "/tmp", "quarnel-library-XXXXXX");
    /* mkdtemp replaces the six X in the string itself, so dir holds the real name afterwards. It
       needs writable memory, which join's heap buffer is. The caller frees the string and removes
       the folder, two separate steps. */
    if (!mkdtemp(dir)) {
        die("mkdtemp");
    }
    return dir;
}

/* A result other than 0 covers both a command that failed and a shell that could not be started
   (-1). */
static void run_or_die(const char* command) {
    if (system(command) != 0) {
        fprintf(stderr, "library_test: failed: %s\n", command);
        exit(2);
    }
}

static void remove_folder(const char* dir) {
    /* The fixed part, rm -rf with the two quotes, takes 9 characters and the NUL one more, so 16
       leaves some to spare. The quotes keep a path with spaces a single argument. */
    char* command = must_alloc(strlen(dir) + 16);
    sprintf(command, "rm -rf '%s'", dir);
    run_or_die(command);
    free(command);
}

/* The end of the line at line (its '\n'), or NULL; memchr, not strchr, reads only up to
   it (AddressSanitizer's strict string checks make strchr read to the buffer's end). */
static char* line_end(char* line, const char* limit) {
    /* At line == limit nothing is left to scan, and NULL tells the callers that no further
       complete line exists. */
    return line < limit ? memchr(line, '\n', (size_t)(limit - line)) : NULL;
}

/* strlen(text) == length demands that the library's text ends with a NUL exactly at its stated
   length and holds none before it. want needs no terminator, since only want_length bytes of it
   are read; the strings cut out of the JSON answers depend on that. */
static int same_text(const char* text, size_t length, const char* want, size_t want_length) {
    return text && length == want_length && strlen(text) == length && memcmp(text, want, length) == 0;
}

static void format_address(uint32_t a, char out[16]) {
    sprintf(out, "%u.%u.%u.%u", (unsigned)(a >> 24), (unsigned)(a >> 16 & 255), (unsigned)(a >> 8 & 255),
            (unsigned)(a & 255));
}

/* The manifest of the fixtures: "open STATUS FILE" and "answers FILE" lines. */
struct manifest {
    /* The whole manifest, owned here and freed by the caller. The names that manifest_next returns
       point into it, so it has to outlive their use. */
    char* bytes;
    /* Start of the next unread line. It only moves forward: lines of another kind are passed over
       for good, and a second kind needs the manifest opened again. */
    char* at;
};

static void manifest_open(struct manifest* m, const char* fixtures) {
    char* path = join(fixtures, "manifest.txt");
    m->bytes = read_file(path, NULL);
    m->at = m->bytes;
    free(path);
}

/* The next line of that kind: its file (in the manifest's bytes) and *status; NULL at the end. */
static const char* manifest_next(struct manifest* m, const char* kind, int* status) {
    while (*m->at) {
        char* line = m->at;
        char* end = strchr(line, '\n');
        char* name;
        size_t kind_length = strlen(kind);
        /* A last line without a newline ends at the buffer's NUL. */
        if (!end) {
            end = line + strlen(line);
        }
        /* The position moves on before the newline is overwritten; afterwards *end would be NUL in
           either case and the walk would stop after the first line. */
        m->at = *end ? end + 1 : end;
        *end = '\0';
        /* The space must follow the kind directly, so that a longer word that merely begins with
           it does not match. */
        if (strncmp(line, kind, kind_length) != 0 || line[kind_length] != ' ') {
            continue;
        }
        name = line + kind_length + 1;
        /* With status given, strtol leaves name at the blank after the number and the increment
           steps over it: "open 0 mixed.dat" gives status 0 and "mixed.dat". With status NULL the
           file name is taken to start right after the kind. */
        if (status) {
            *status = (int)strtol(name, &name, 10);
            ++name;
        }
        return name;
    }
    return NULL;
}

/* Declared early because the functions case needs it before its definition in the search section. */
static void copy_file(const char* from, const char* to);

/* ------------------------------------------------------------------------------------ */
/* functions: every function on a small database with known answers.                    */

static const char kFallbackUtf8[] = "\xE6\x9C\xAA\xE7\x9F\xA5\xE6\x95\xB0\xE6\x8D\xAE"; /* 未知数据 */
/* What a GBK handle must answer for an address in no range. It takes 8 bytes where the UTF-8 form
   takes 12, so a handle that mixed up its encodings would fail on the length alone. */
static const char kFallbackGbk[] = "\xCE\xB4\xD6\xAA\xCA\xFD\xBE\xDD";

/* Each field has a CHECK of its own, so one wrong answer tells everything that is wrong about it.
   The "(null)" stands in because printing NULL with %s is undefined. */
static void expect_location(const quarnel_location* l, int found, const char* text, const char* country,
                            const char* area, const char* what) {
    CHECK(l->found == found, "%s: found %d, not %d", what, l->found, found);
    CHECK(same_text(l->text, l->text_length, text, strlen(text)), "%s: text '%s'", what, l->text ? l->text : "(null)");
    CHECK(same_text(l->country, l->country_length, country, strlen(country)), "%s: country '%s'", what,
          l->country ? l->country : "(null)");
    CHECK(same_text(l->area, l->area_length, area, strlen(area)), "%s: area '%s'", what, l->area ? l->area : "(null)");
}

/* Goes through the functions in four stages: a UTF-8 handle, a GBK handle on the same file, a
   handle whose file changes beneath it, and a handle on bytes in memory. The expected texts come
   from the fixture mixed.dat, so a change to that file has to be followed here. */
static int case_functions(const char* fixtures) {
    /* mixed.dat: 1.0.0.0/8.. 北京市电信 inline, 2.0.0.0 中国电信 (full redirect), 3.0.0.0 中国电信. */
    char* path = join(fixtures, "mixed.dat");
    quarnel_db* db = NULL;
    quarnel_db* gbk = NULL;
    quarnel_location l;
    quarnel_location many[4];
    const uint32_t addresses[4] = {0x01000001u, 0x02000080u, 0x09000001u, 0x030000FFu};
    size_t memory;
    size_t found;
    int status;

    CHECK(strcmp(quarnel_version(), "1.0.0.1") == 0, "quarnel_version gives '%s'", quarnel_version());

    status = quarnel_open(path, QUARNEL_ENCODING_UTF8, &db);
    CHECK(status == QUARNEL_OK && db, "quarnel_open of mixed.dat: %s", quarnel_strerror(status));
    /* The checks that follow need a handle. fail_at has already counted the failure, so returning
       1 agrees with failures. */
    if (!db) {
        return 1;
    }
    CHECK(strcmp(quarnel_db_path(db), path) == 0, "quarnel_db_path gives '%s'", quarnel_db_path(db));
    CHECK(quarnel_db_entries(db) == 3, "mixed.dat has 3 entries, quarnel_db_entries says %u",
          (unsigned)quarnel_db_entries(db));

    CHECK(quarnel_lookup(db, 0x01000001u, &l) == QUARNEL_OK, "quarnel_lookup of 1.0.0.1 is OK");
    expect_location(&l, 1, "北京市电信", "北京市", "电信", "UTF-8 1.0.0.1");
    CHECK(quarnel_lookup(db, 0x02000000u, &l) == QUARNEL_OK, "quarnel_lookup of 2.0.0.0 is OK");
    expect_location(&l, 1, "中国电信", "中国", "电信", "UTF-8 2.0.0.0, a full redirect");
    CHECK(quarnel_lookup(db, 0x09000001u, &l) == QUARNEL_OK, "quarnel_lookup of 9.0.0.1 (no range) is OK");
    expect_location(&l, 0, kFallbackUtf8, "", "", "UTF-8 9.0.0.1, in no range");
    CHECK(quarnel_lookup(db, 0, &l) == QUARNEL_OK, "quarnel_lookup of 0 is OK");
    expect_location(&l, 0, kFallbackUtf8, "", "", "UTF-8 0.0.0.0, never looked up");

    CHECK(quarnel_lookup_text(db, "3.0.0.255", &l) == QUARNEL_OK, "quarnel_lookup_text of 3.0.0.255 is OK");
    expect_location(&l, 1, "中国电信", "中国", "电信", "UTF-8 text 3.0.0.255, a country redirect");
    CHECK(quarnel_lookup_text(db, "3.0.1.0", &l) == QUARNEL_OK, "quarnel_lookup_text of 3.0.1.0 is OK");
    expect_location(&l, 0, kFallbackUtf8, "", "", "UTF-8 text 3.0.1.0, after the last range");
    /* The trailing blank makes the text invalid, yet the location is still filled: found is 0 and
       the text is the fallback. A caller may thus print the location without looking at the
       status. */
    CHECK(quarnel_lookup_text(db, "1.0.0.1 ", &l) == QUARNEL_ERROR_INVALID_ADDRESS,
          "quarnel_lookup_text of '1.0.0.1 ' is no address");
    expect_location(&l, 0, kFallbackUtf8, "", "", "UTF-8 text '1.0.0.1 '");

    found = quarnel_lookup_many(db, addresses, 4, many);
    CHECK(found == 3, "quarnel_lookup_many finds 3 of 4, says %u", (unsigned)found);
    expect_location(&many[0], 1, "北京市电信", "北京市", "电信", "many[0] 1.0.0.1");
    expect_location(&many[1], 1, "中国电信", "中国", "电信", "many[1] 2.0.0.128");
    expect_location(&many[2], 0, kFallbackUtf8, "", "", "many[2] 9.0.0.1");
    expect_location(&many[3], 1, "中国电信", "中国", "电信", "many[3] 3.0.0.255");
    /* With a count of 0 both arrays may be NULL. */
    CHECK(quarnel_lookup_many(db, NULL, 0, NULL) == 0, "quarnel_lookup_many of no addresses finds none");

    /* An answer given before is the same stored answer, and costs no memory. */
    memory = quarnel_db_memory(db);
    CHECK(memory > 0, "quarnel_db_memory of an open handle is above 0");
    quarnel_lookup(db, 0x010000FFu, &l);
    /* Compares pointers, not contents: equal strings at other addresses would mean that the answer
       had been stored twice. */
    CHECK(l.text == many[0].text && l.country == many[0].country && l.area == many[0].area,
          "1.0.0.255 gives the very texts that 1.0.0.1 gave");
    CHECK(quarnel_db_memory(db) == memory, "a lookup of an answer given before grows the handle (%u to %u bytes)",
          (unsigned)memory, (unsigned)quarnel_db_memory(db));

    status = quarnel_open(path, QUARNEL_ENCODING_GBK, &gbk);
    CHECK(status == QUARNEL_OK && gbk, "quarnel_open of mixed.dat in GBK: %s", quarnel_strerror(status));
    if (gbk) {
        quarnel_lookup(gbk, 0x01000001u, &l);
        /* In GBK the country is 6 bytes and the area 4, 10 together; in UTF-8 the same parts are 9
           and 6. The lengths must therefore be those of the handle's encoding. */
        expect_location(&l, 1, "\xB1\xB1\xBE\xA9\xCA\xD0\xB5\xE7\xD0\xC5", "\xB1\xB1\xBE\xA9\xCA\xD0",
                        "\xB5\xE7\xD0\xC5", "GBK 1.0.0.1");
        quarnel_lookup(gbk, 0xFFFFFFFFu, &l);
        expect_location(&l, 0, kFallbackGbk, "", "", "GBK 255.255.255.255, never looked up");
        quarnel_close(gbk);
    }
    quarnel_close(db);
    /* Closing NULL must do nothing. Later cleanup relies on it, for example expect_search after an
       open that failed. */
    quarnel_close(NULL);
    free(path);

    {
        /* The file cut short, then rewritten, under an open handle: it answers from its copy. */
        char* dir = temp_folder();
        char* copy = join(dir, "qqwry.dat");
        char* other = join(fixtures, "cut.dat");
        path = join(fixtures, "mixed.dat");
        copy_file(path, copy);
        CHECK(quarnel_open(copy, QUARNEL_ENCODING_UTF8, &db) == QUARNEL_OK, "a copy of mixed.dat opens");
        if (db) {
            /* After this the file has 0 bytes. A handle that read from the file at lookup, or
               through a mapping of it, could not answer the next lookup. */
            CHECK(truncate(copy, 0) == 0, "the database can be cut short");
            quarnel_lookup(db, 0x01000001u, &l);
            expect_location(&l, 1, "北京市电信", "北京市", "电信", "1.0.0.1 with the file cut short");
            /* Writes other contents into the same file, not into a new one under its name. cut.dat
               has another number of entries than mixed.dat, which is why the count of 3 below
               proves that the handle still uses what it read at the open. */
            copy_file(other, copy);
            quarnel_lookup(db, 0x030000FFu, &l);
            expect_location(&l, 1, "中国电信", "中国", "电信", "3.0.0.255 with the file rewritten");
            CHECK(quarnel_db_entries(db) == 3, "the handle keeps the entries it read");
            quarnel_close(db);
        }
        remove_folder(dir);
        free(dir);
        free(copy);
        free(other);
        free(path);
    }

    {
        /* The same database from memory. */
        size_t size;
        char* bytes;
        path = join(fixtures, "mixed.dat");
        bytes = read_file(path, &size);
        status = quarnel_open_memory(bytes, size, QUARNEL_ENCODING_UTF8, &db);
        CHECK(status == QUARNEL_OK && db, "quarnel_open_memory of mixed.dat: %s", quarnel_strerror(status));
        if (db) {
            /* A database from memory has no file name, and its path is the empty string, not NULL.
               NULL is kept for a NULL handle, as the errors case checks. */
            CHECK(strcmp(quarnel_db_path(db), "") == 0, "quarnel_db_path of a database in memory is ''");
            CHECK(quarnel_db_entries(db) == 3, "mixed.dat from memory has 3 entries");
            quarnel_lookup_text(db, "2.0.0.9", &l);
            expect_location(&l, 1, "中国电信", "中国", "电信", "from memory, 2.0.0.9");
            quarnel_close(db);
        }
        /* The buffer is freed only after the handle is closed, so this case says nothing about
           whether the library keeps a copy of it. */
        free(bytes);
        free(path);
    }
    return failures ? 1 : 0;
}

/* ------------------------------------------------------------------------------------ */
/* errors: every status, and nothing written to stdout or stderr on the way.             */

struct silence {
    /* Duplicates of the real descriptors 1 and 2, the only way back once those point at the file.
       silence_end closes both. */
    int saved_out;
    int saved_err;
    /* Path of the capture file inside the test's folder; silence_end reads the file and frees the
       string, so it must run before the folder is removed. */
    char* file;
};

/* Redirects the descriptors themselves, not the C streams, so that output written past stdio is
   caught as well. Each call needs its silence_end before anything is printed for the user. */
static void silence_begin(struct silence* s, const char* dir) {
    int fd;
    s->file = join(dir, "written.txt");
    /* Text still buffered from before would otherwise be flushed into the capture file later and
       be counted as the library's. */
    fflush(stdout);
    fflush(stderr);
    fd = open(s->file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    s->saved_out = dup(1);
    s->saved_err = dup(2);
    /* Both descriptors become duplicates of one open file and share its write position, so stdout
       and stderr text follow one another instead of overwriting each other. */
    if (fd < 0 || s->saved_out < 0 || s->saved_err < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) {
        die("redirecting stdout and stderr");
    }
    /* Descriptors 1 and 2 keep the file open, so this one is no longer needed. */
    close(fd);
}

/* Undoes silence_begin and returns the number of bytes caught. A CHECK that failed in between also
   wrote to the file; its message is shown under the same heading, and the caller's check for 0
   then fails too. */
static size_t silence_end(struct silence* s) {
    size_t written = 0;
    char* bytes;
    /* The flush has to come before the descriptors are restored, or buffered output would escape
       to the real stdout uncounted. */
    fflush(stdout);
    fflush(stderr);
    dup2(s->saved_out, 1);
    dup2(s->saved_err, 2);
    close(s->saved_out);
    close(s->saved_err);
    bytes = read_file(s->file, &written);
    if (written) {
        fprintf(stderr, "written by the library: %s\n", bytes);
    }
    free(bytes);
    free(s->file);
    return written;
}

/* Checks the status and what the open does to the caller's pointer, which must be set exactly when
   the status is QUARNEL_OK. */
static void expect_open(const char* path, int encoding, int want, const char* what) {
    quarnel_db* db = (quarnel_db*)&db; /* anything but NULL: a failed open must set it to NULL */
    const int status = quarnel_open(path, encoding, &db);
    CHECK(status == want, "%s: quarnel_open gives %d (%s), not %d", what, status, quarnel_strerror(status), want);
    CHECK((status == QUARNEL_OK) == (db != NULL), "%s: *db is %s after status %d", what, db ? "set" : "NULL", status);
    /* After a failure db may still hold the made-up pointer that it started with, so only a
       successful open passes it to quarnel_close. */
    quarnel_close(status == QUARNEL_OK ? db : NULL);
}

/* Prepares the files that must not open, then makes its library calls inside the silence window,
   and checks the status sentences after the window. Most results are exact statuses, so a failure
   that changes from one error to another is noticed. */
static int case_errors(const char* fixtures) {
    char* dir = temp_folder();
    char* mixed = join(fixtures, "mixed.dat");
    char* fifo = join(dir, "fifo.dat");
    char* locked = join(dir, "locked.dat");
    struct manifest m;
    struct silence s;
    quarnel_db* db = NULL;
    quarnel_location l;
    uint32_t address = 0x01000001u;
    const char* name;
    int status;
    int code;
    char seen[16][160];
    int sentences = 0;
    int i;

    /* Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer
       forever, so the library has to recognise the file's kind without hanging. */
    if (mkfifo(fifo, 0600) != 0) {
        die("mkfifo");
    }
    write_file(locked, "12345678", 8);
    chmod(locked, 0);

    silence_begin(&s, dir);
    expect_open("/nonexistent/qqwry.dat", QUARNEL_ENCODING_UTF8, QUARNEL_ERROR_NOT_FOUND, "a missing file");
    expect_open(dir, QUARNEL_ENCODING_UTF8, QUARNEL_ERROR_NOT_REGULAR_FILE, "a directory");
    expect_open(fifo, QUARNEL_ENCODING_UTF8, QUARNEL_ERROR_NOT_REGULAR_FILE, "a FIFO");
    expect_open("/dev/null", QUARNEL_ENCODING_UTF8, QUARNEL_ERROR_NOT_REGULAR_FILE, "a device");
    /* The superuser can read a file whatever its mode is, so as root the open would not be denied
       and the check is left out. */
    if (geteuid() != 0) {
        expect_open(locked, QUARNEL_ENCODING_UTF8, QUARNEL_ERROR_ACCESS_DENIED, "a file without read permission");
    }
    expect_open(mixed, 2, QUARNEL_ERROR_INVALID_ARGUMENT, "encoding 2");
    expect_open(mixed, -1, QUARNEL_ERROR_INVALID_ARGUMENT, "encoding -1");
    CHECK(quarnel_open(mixed, QUARNEL_ENCODING_UTF8, NULL) == QUARNEL_ERROR_INVALID_ARGUMENT,
          "quarnel_open with db NULL is an invalid argument");

    /* The fixtures: the malformed ones fail with their status, the hostile ones open. */
    manifest_open(&m, fixtures);
    while ((name = manifest_next(&m, "open", &status)) != NULL) {
        char* path = join(fixtures, name);
        size_t size;
        char* bytes = read_file(path, &size);
        /* Starts as a pointer that is not NULL, as in expect_open, and for the same reason is
           closed only after success. */
        quarnel_db* memory = (quarnel_db*)&memory;
        expect_open(path, QUARNEL_ENCODING_UTF8, status, name);
        expect_open(path, QUARNEL_ENCODING_GBK, status, name);
        /* An empty fixture is passed as NULL with size 0 and must give the same status as the
           empty file. NULL with a size above 0 is another matter, an invalid argument, checked
           after the loop. */
        code = quarnel_open_memory(size ? bytes : NULL, size, QUARNEL_ENCODING_UTF8, &memory);
        CHECK(code == status, "%s from memory: quarnel_open_memory gives %d, not %d", name, code, status);
        quarnel_close(code == QUARNEL_OK ? memory : NULL);
        free(bytes);
        free(path);
    }
    /* Freed only now, because name pointed into these bytes throughout the loop. */
    free(m.bytes);
    code = quarnel_open_memory(NULL, 8, QUARNEL_ENCODING_UTF8, &db);
    CHECK(code == QUARNEL_ERROR_INVALID_ARGUMENT && !db, "quarnel_open_memory of NULL with size 8 gives %d", code);

    /* NULL arguments of the lookups and the accessors. */
    CHECK(quarnel_open(mixed, QUARNEL_ENCODING_UTF8, &db) == QUARNEL_OK, "mixed.dat opens");
    /* Filled with 0x55 so that a field which the failing call leaves alone shows up as garbage,
       not as a 0 or NULL that might pass. The fill is repeated before each such call, since the
       one before has overwritten it. */
    memset(&l, 0x55, sizeof l);
    CHECK(quarnel_lookup(NULL, address, &l) == QUARNEL_ERROR_INVALID_ARGUMENT, "quarnel_lookup with db NULL");
    /* Without a handle the texts are empty strings; with a handle, as in the checks below, a
       failed lookup gives the fallback text. In neither case may they be NULL. */
    expect_location(&l, 0, "", "", "", "quarnel_lookup with db NULL");
    CHECK(quarnel_lookup(db, address, NULL) == QUARNEL_ERROR_INVALID_ARGUMENT, "quarnel_lookup with location NULL");
    memset(&l, 0x55, sizeof l);
    CHECK(quarnel_lookup_text(NULL, "1.0.0.1", &l) == QUARNEL_ERROR_INVALID_ARGUMENT,
          "quarnel_lookup_text with db NULL");
    expect_location(&l, 0, "", "", "", "quarnel_lookup_text with db NULL");
    memset(&l, 0x55, sizeof l);
    CHECK(quarnel_lookup_text(db, NULL, &l) == QUARNEL_ERROR_INVALID_ARGUMENT,
          "quarnel_lookup_text with the text NULL");
    expect_location(&l, 0, kFallbackUtf8, "", "", "quarnel_lookup_text with the text NULL");
    CHECK(quarnel_lookup_text(db, "1.0.0.1", NULL) == QUARNEL_ERROR_INVALID_ARGUMENT,
          "quarnel_lookup_text with location NULL");
    memset(&l, 0x55, sizeof l);
    CHECK(quarnel_lookup_text(db, "", &l) == QUARNEL_ERROR_INVALID_ADDRESS, "quarnel_lookup_text of ''");
    expect_location(&l, 0, kFallbackUtf8, "", "", "quarnel_lookup_text of ''");
    /* The count is 1 here, so NULL is a real error, unlike the call with no addresses in the
       functions case. The function has no status to return; 0 found is its only sign. */
    CHECK(quarnel_lookup_many(NULL, &address, 1, &l) == 0, "quarnel_lookup_many with db NULL");
    CHECK(quarnel_lookup_many(db, NULL, 1, &l) == 0, "quarnel_lookup_many with addresses NULL");
    CHECK(quarnel_lookup_many(db, &address, 1, NULL) == 0, "quarnel_lookup_many with locations NULL");
    CHECK(quarnel_db_path(NULL) == NULL, "quarnel_db_path(NULL) is NULL");
    CHECK(quarnel_db_entries(NULL) == 0, "quarnel_db_entries(NULL) is 0");
    CHECK(quarnel_db_memory(NULL) == 0, "quarnel_db_memory(NULL) is 0");
    quarnel_close(db);
    /* Ends the window before the sentences are checked, so failures from here on go straight to
       stderr. */
    CHECK(silence_end(&s) == 0, "the library wrote to stdout or stderr (above)");

    /* A sentence for every status, each its own, and one for any unknown status. */
    for (code = QUARNEL_OK; code <= QUARNEL_ERROR_IO; ++code) {
        const char* sentence = quarnel_strerror(code);
        CHECK(sentence && strlen(sentence) > 3 && strlen(sentence) < sizeof seen[0], "status %d has a sentence", code);
        /* Compares with every sentence kept so far, so each pair of statuses is compared once. */
        for (i = 0; sentence && i < sentences; ++i) {
            CHECK(strcmp(seen[i], sentence) != 0, "statuses share the sentence '%s'", sentence);
        }
        /* Only a sentence that fits with its NUL is kept, which means at most 159 characters. A
           longer one has already failed the check above. */
        if (sentence && strlen(sentence) < sizeof seen[0]) {
            strcpy(seen[sentences++], sentence);
        }
    }
    {
        const int unknown[] = {-1, 10, 1000};
        for (i = 0; i < 3; ++i) {
            const char* sentence = quarnel_strerror(unknown[i]);
            int k;
            /* The sentence for -7, another number that is no status, serves as the reference, so
               the wording itself is not fixed here. */
            CHECK(sentence && strcmp(sentence, quarnel_strerror(-7)) == 0, "unknown status %d has the one sentence",
                  unknown[i]);
            for (k = 0; sentence && k < sentences; ++k) {
                CHECK(strcmp(seen[k], sentence) != 0, "unknown status %d reads as a known one", unknown[i]);
            }
        }
    }
    chmod(locked, 0600);
    remove_folder(dir);
    free(dir);
    free(mixed);
    free(fifo);
    free(locked);
    return failures ? 1 : 0;
}

/* ------------------------------------------------------------------------------------ */
/* search: quarnel_open(NULL) finds the database as quarnel-cli does without --db.       */

static void copy_file(const char* from, const char* to) {
    size_t size;
    /* The source is read completely and closed before the target is opened. */
    char* bytes = read_file(from, &size);
    write_file(to, bytes, size);
    free(bytes);
}

/* Opens with path NULL; checks the status and, when it opens, the path and the entries. */
static void expect_search(int want, const char* want_path, uint32_t want_entries, const char* what) {
    quarnel_db* db = NULL;
    const int status = quarnel_open(NULL, QUARNEL_ENCODING_GBK, &db);
    CHECK(status == want, "%s: the search gives %d (%s), not %d", what, status, quarnel_strerror(status), want);
    /* For a search that should fail, want_path and want_entries are not looked at; the callers
       pass "" and 0 for them. */
    if (status == QUARNEL_OK && db) {
        CHECK(strcmp(quarnel_db_path(db), want_path) == 0, "%s: found '%s', not '%s'", what, quarnel_db_path(db),
              want_path);
        CHECK(quarnel_db_entries(db) == want_entries, "%s: %u entries, not %u (another file)", what,
              (unsigned)quarnel_db_entries(db), (unsigned)want_entries);
    }
    /* db is still NULL when nothing opened, unless the open itself changed it, and closing NULL is
       allowed. */
    quarnel_close(db);
}

/* Gives each place of the search a database with its own number of entries, so the count tells
   which file was really opened. It changes the environment and the current directory of the whole
   process, which is harmless because each case runs as a process of its own. */
static int case_search(const char* fixtures) {
    char* dir = temp_folder();
    char* shared = join(fixtures, "shared.dat");         /* 600 entries */
    char* redirected = join(fixtures, "redirected.dat"); /* 9 */
    char* cut = join(fixtures, "cut.dat");               /* 260 */
    char* here = join(dir, "here");
    char* empty = join(dir, "empty");
    char* home = join(dir, "home");
    char* data = join(dir, "data");
    char* user_folder = join(data, "quarnel");
    char* user_db = join(user_folder, "qqwry.dat");
    char* here_db = join(here, "qqwry.dat");
    char* folder_db = join(empty, "qqwry.dat");
    char* missing = join(dir, "missing.dat");
    /* The directory the test started in; the case returns there before it removes its folders, so
       that it does not stand inside one of them. */
    char cwd[4096];
    struct stat st;

    /* mkdir makes one level at a time, so data has to exist before the folder quarnel in it. */
    if (!getcwd(cwd, sizeof cwd) || mkdir(here, 0700) != 0 || mkdir(empty, 0700) != 0 || mkdir(home, 0700) != 0 ||
        mkdir(data, 0700) != 0 || mkdir(user_folder, 0700) != 0) {
        die("making the search's folders");
    }
    copy_file(cut, here_db);
    copy_file(redirected, user_db);
    /* HOME and XDG_DATA_HOME both point into the test's folder, so a database that belongs to the
       user running the test cannot influence the result. */
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", data, 1);

    /* QUARNEL_DB, when set and not empty, is the only place tried. */
    setenv("QUARNEL_DB", shared, 1);
    if (chdir(here) != 0) {
        die("chdir");
    }
    expect_search(QUARNEL_OK, shared, 600, "QUARNEL_DB set, with a qqwry.dat in the current directory");
    /* The current directory still holds a good qqwry.dat, so NOT_FOUND here proves that the search
       does not go on to the next place. */
    setenv("QUARNEL_DB", missing, 1);
    expect_search(QUARNEL_ERROR_NOT_FOUND, "", 0, "QUARNEL_DB naming a missing file");
    setenv("QUARNEL_DB", "", 1);
    /* The expected path is the bare relative name, as the search tried it, not an absolute one.
       The 260 entries are those of cut.dat. */
    expect_search(QUARNEL_OK, "qqwry.dat", 260, "QUARNEL_DB empty: the current directory's qqwry.dat");
    unsetenv("QUARNEL_DB");
    expect_search(QUARNEL_OK, "qqwry.dat", 260, "QUARNEL_DB unset: the current directory's qqwry.dat");

    /* Then the user's folder; then the system's. */
    if (chdir(empty) != 0) {
        die("chdir");
    }
    expect_search(QUARNEL_OK, user_db, 9, "nothing here: the user's folder ($XDG_DATA_HOME/quarnel)");
    setenv("XDG_DATA_HOME", "relative/data", 1);
    expect_search(stat("/usr/share/quarnel/qqwry.dat", &st) == 0 || stat("/usr/local/share/quarnel/qqwry.dat", &st) == 0
                      ? QUARNEL_OK
                      : QUARNEL_ERROR_NOT_FOUND,
                  "", 0, "a relative XDG_DATA_HOME counts for nothing, and ~/.local/share holds none");
    /* HOME is an empty folder made above, so a default data folder beneath it holds no database
       either. */
    unsetenv("XDG_DATA_HOME");
    if (stat("/usr/share/quarnel/qqwry.dat", &st) != 0 && stat("/usr/local/share/quarnel/qqwry.dat", &st) != 0) {
        expect_search(QUARNEL_ERROR_NOT_FOUND, "", 0, "no database in any place");
    } else {
        printf("note: this machine has a system database; the search's last miss is not checked\n");
    }

    /* A place that holds something of that name ends the search, and opening it tells. */
    if (mkdir(folder_db, 0700) != 0) {
        die("mkdir");
    }
    /* The user's folder offers a good database again. A search that passed over the directory
       would open that one and return QUARNEL_OK, so the expected error proves that it stopped at
       the first name found. */
    setenv("XDG_DATA_HOME", data, 1);
    expect_search(QUARNEL_ERROR_NOT_REGULAR_FILE, "", 0, "a folder named qqwry.dat in the current directory");

    if (chdir(cwd) != 0) {
        die("chdir");
    }
    remove_folder(dir);
    free(dir);
    free(shared);
    free(redirected);
    free(cut);
    free(here);
    free(empty);
    free(home);
    free(data);
    free(user_folder);
    free(user_db);
    free(here_db);
    free(folder_db);
    free(missing);
    return failures ? 1 : 0;
}

/* ------------------------------------------------------------------------------------ */
/* answers: equal to quarnel-cli lookup's at every range boundary.                       */

/* Decodes the JSON string at *p (at its opening quote) in place; returns its start, with
   its length in *length and *p after the closing quote. Only what JsonString writes. */
static char* json_string(char** p, size_t* length) {
    char* in = *p + 1;
    char* out = in;
    char* start = in;
    while (*in && *in != '"') {
        if (*in != '\\') {
            *out++ = *in++;
            continue;
        }
        ++in;
        switch (*in) {
        case 'n': *out++ = '\n'; break;
        case 't': *out++ = '\t'; break;
        case 'r': *out++ = '\r'; break;
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'u': {
            /* in stands at the u. The four digits are copied into a small terminated array,
               because strtoul on the text itself would go on into any hex digits that follow the
               escape. Afterwards in is moved to the last digit, and the common step below passes
               it. */
            unsigned long c = strtoul((char[5]){in[1], in[2], in[3], in[4], 0}, NULL, 16);
            in += 4;
            if (c >= 0xD800 && c < 0xDC00 && in[1] == '\\' && in[2] == 'u') {
                const unsigned long low = strtoul((char[5]){in[3], in[4], in[5], in[6], 0}, NULL, 16);
                /* Each half carries 10 bits above 0x10000. For D83D DE00 that is 0x10000 + (0x3D
                   << 10) + 0x200 = 0x1F600. */
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                in += 6;
            }
            /* Writes the code point as UTF-8 in 1 to 4 bytes. U+4E2D falls in the third range:
               0xE0 | 4, 0x80 | 0x38 and 0x80 | 0x2D give E4 B8 AD. */
            if (c < 0x80) {
                *out++ = (char)c;
            } else if (c < 0x800) {
                *out++ = (char)(0xC0 | c >> 6);
                *out++ = (char)(0x80 | (c & 63));
            } else if (c < 0x10000) {
                *out++ = (char)(0xE0 | c >> 12);
                *out++ = (char)(0x80 | (c >> 6 & 63));
                *out++ = (char)(0x80 | (c & 63));
            } else {
                *out++ = (char)(0xF0 | c >> 18);
                *out++ = (char)(0x80 | (c >> 12 & 63));
                *out++ = (char)(0x80 | (c >> 6 & 63));
                *out++ = (char)(0x80 | (c & 63));
            }
            break;
        }
        default: *out++ = *in; break; /* \" \\ \/ */
        }
        ++in;
    }
    *length = (size_t)(out - start);
    *p = *in ? in + 1 : in;
    /* The decoded string has no NUL of its own; leftovers of the escaped form or the closing quote
       may follow it. Use it only together with *length. */
    return start;
}

/* One answer of quarnel-cli lookup --json: the fields after "address", in their order. */
struct json_answer {
    /* For a number or valid text this is 1, and compare_answers then expects QUARNEL_OK; 0 stands
       for QUARNEL_ERROR_INVALID_ADDRESS. */
    int canonical; /* 0 when it is null: the text is no address */
    int found;
    /* These point into the buffer of answers, or at an empty constant for a country and area that
       are null, which matches the empty parts that the library gives. They are valid until that
       buffer is freed. */
    const char *country, *area, *location;
    size_t country_length, area_length, location_length;
};

/* Parses the line at *p (which it cuts into) and moves *p to the next; 0 when it is not an answer. */
static int json_next(char** p, const char* limit, struct json_answer* a) {
    /* Walks the line by the fixed order and spelling of the fields, not as a general JSON parser
       would. If the command line changes the order or adds a blank, the steps below have to change
       with it. */
    char* line = *p;
    char* end = line_end(line, limit);
    char* at;
    size_t length;
    /* The line has to be complete, with its newline, and begin with the 12 characters up to and
       including the quote that opens the address. */
    if (!end || strncmp(line, "{\"address\":\"", 12) != 0) {
        return 0;
    }
    *end = '\0';
    *p = end + 1;
    /* Offset 11 is that opening quote, where json_string expects to start. */
    at = line + 11;
    /* The address is decoded only to get past it, since it may hold escapes; its length is
       overwritten by a later call or dropped. */
    json_string(&at, &length);
    if (strncmp(at, ",\"canonical\":", 13) != 0) {
        return 0;
    }
    at += 13;
    /* A quote here opens the canonical address; otherwise the value is null, whose 4 characters
       are skipped below. */
    a->canonical = *at == '"';
    if (a->canonical) {
        json_string(&at, &length);
    } else {
        at += 4;
    }
    a->found = strncmp(at, ",\"found\":true", 13) == 0;
    /* ,"found":true has 13 characters and ,"found":false has 14. */
    at += a->found ? 13 : 14;
    a->country = a->area = "";
    a->country_length = a->area_length = 0;
    if (a->found) {
        at += 11; /* ,"country": */
        a->country = json_string(&at, &a->country_length);
        at += 8; /* ,"area": */
        a->area = json_string(&at, &a->area_length);
    } else {
        at += strlen(",\"country\":null,\"area\":null");
    }
    if (strncmp(at, ",\"location\":", 12) != 0) {
        return 0;
    }
    at += 12;
    a->location = json_string(&at, &a->location_length);
    return 1;
}

/* One answer of quarnel-cli lookup --encoding gbk: the text after the address (of
   address_length bytes, which may hold a tab itself) and a tab. */
static const char* gbk_next(char** p, const char* limit, size_t address_length, size_t* length) {
    char* line = *p;
    /* The newline can be searched for as a byte, since the second byte of a GBK character is 0x40
       or above and so is never a newline. */
    char* end = line_end(line, limit);
    if (!end || (size_t)(end - line) <= address_length || line[address_length] != '\t') {
        return NULL;
    }
    *end = '\0';
    *p = end + 1;
    *length = (size_t)(end - line - (long)address_length - 1);
    return line + address_length + 1;
}

/* Compares instead of subtracting, because a difference of two 32-bit unsigned values does not fit
   an int: 0xFFFFFFFF minus 0 would come out as -1 on the usual platforms. */
static int compare_numbers(const void* a, const void* b) {
    const uint32_t x = *(const uint32_t*)a;
    const uint32_t y = *(const uint32_t*)b;
    return x < y ? -1 : x > y;
}

struct probes {
    /* Grown by probe with realloc, so its address may change with each call; compare_answers frees
       it. */
    uint32_t* address;
    size_t count;
    size_t capacity;
};

static void probe(struct probes* p, uint64_t address) {
    if (address > 0xFFFFFFFFu) {
        return;
    }
    /* The first call allocates 4096 places, since realloc of NULL acts as malloc; after that the
       room doubles to 8192, 16384 and so on. */
    if (p->count == p->capacity) {
        p->capacity = p->capacity ? 2 * p->capacity : 4096;
        p->address = realloc(p->address, p->capacity * sizeof *p->address);
        if (!p->address) {
            die("out of memory");
        }
    }
    p->address[p->count++] = (uint32_t)address;
}

/* Every range boundary of the database as quarnel-cli dump lists its ranges (the last
   address before each start, the start, the end, the first after it; of every stride-th
   range), the ends of the address space, and the first addresses of 1.0.0.0 to
   12.0.0.0, where the fixtures' broken entries lie; sorted, each once. */
static void boundaries(const char* cli, const char* db, const char* dir, unsigned stride, struct probes* p) {
    char* dump = join(dir, "dump.csv");
    char* command = must_alloc(strlen(cli) + strlen(db) + strlen(dump) + 64);
    char* csv;
    char* line;
    size_t i, kept, row = 0, csv_size = 0;
    unsigned k;
    sprintf(command, "'%s' dump --db '%s' >'%s' 2>/dev/null", cli, db, dump);
    if (system(command) == -1) { /* a broken entry makes dump fail; the rest is listed */
        die("dump");
    }
    csv = read_file(dump, &csv_size);
    /* Moves to the character after each newline. Behind the last newline the line is empty,
       matches nothing, and ends the loop; the NUL that read_file adds makes reading it possible. */
    for (line = csv; line; line = line_end(line, csv + csv_size) ? line_end(line, csv + csv_size) + 1 : NULL) {
        /* sscanf measures the whole string it reads: give it the line's start alone. */
        char head[40] = {0};
        unsigned s[4], e[4];
        /* Two addresses with their commas take at most 32 characters, so 39 are enough. The array
           starts zeroed and its last byte is not copied to, so head is terminated even when the
           line is longer. */
        strncpy(head, line, sizeof head - 1);
        /* A line that does not begin with two addresses yields fewer than 8 numbers, and the &&
           then leaves row alone. With stride 3, ranges 0, 3 and 6 are taken, counted among the
           lines that match. */
        if (sscanf(head, "%3u.%3u.%3u.%3u,%3u.%3u.%3u.%3u,", &s[0], &s[1], &s[2], &s[3], &e[0], &e[1], &e[2], &e[3]) ==
                8 &&
            row++ % stride == 0) {
            const uint64_t start = (uint64_t)s[0] << 24 | s[1] << 16 | s[2] << 8 | s[3];
            const uint64_t end = (uint64_t)e[0] << 24 | e[1] << 16 | e[2] << 8 | e[3];
            if (start > 0) {
                probe(p, start - 1);
            }
            probe(p, start);
            probe(p, end);
            probe(p, end + 1);
        }
    }
    probe(p, 0);
    probe(p, 1);
    probe(p, 0xFFFFFFFEu);
    probe(p, 0xFFFFFFFFu);
    for (k = 1; k <= 12; ++k) {
        probe(p, (uint64_t)k << 24);
        probe(p, ((uint64_t)k << 24) + 1);
    }
    qsort(p->address, p->count, sizeof *p->address, compare_numbers);
    /* Drops repeats in place, which works only on sorted values because each is compared with the
       last one kept. Adjoining ranges produce many: the end of one plus 1 is the start of the
       next. kept never exceeds i, so nothing unread is overwritten. */
    for (i = 0, kept = 0; i < p->count; ++i) {
        if (kept == 0 || p->address[kept - 1] != p->address[i]) {
            p->address[kept++] = p->address[i];
        }
    }
    p->count = kept;
    free(csv);
    free(command);
    free(dump);
}

/* The address texts of the rules, looked up by both: spaces and signs that the check
   takes, leading zeros, and what it refuses. */
static const char* const kTexts[] = {
    "1.0.0.1",         " 1.0.0.1",  "1. 0.0.1",        "+1.0.0.1",      "01.0.0.001", "1.0.0.1 ",
    "1.0.0.1.",        "1.0.0",     "1.2.3.4.5",       "1.0.0.256",     "-1.0.0.1",   "0.0.0.0",
    "255.255.255.255", "1.0.0.1\t", "111.111.111.111", "1.0.0.1111111", "0x1.0.0.1",  "1..0.1",
    "a.b.c.d",         "10.0.0.1",  "010.000.000.001", "2.0.0.0",       "3.0.0.255",  "   1.0.0.1",
};

/* Compares the handles' answers of every probe with quarnel-cli's. */
static void compare_answers(const char* cli, const char* db_path, const char* dir, unsigned stride, const char* name) {
    char* probes_file = join(dir, "probes.txt");
    char* json_file = join(dir, "answers.json");
    char* gbk_file = join(dir, "answers.gbk");
    char* command = must_alloc(2 * strlen(cli) + 2 * strlen(db_path) + 3 * strlen(dir) + 256);
    struct probes p = {NULL, 0, 0};
    quarnel_db* utf8 = NULL;
    quarnel_db* gbk = NULL;
    quarnel_location *many, *singles;
    char *json, *json_at, *gbk_bytes, *gbk_at;
    size_t json_size = 0, gbk_size = 0;
    FILE* out;
    size_t i, total, n_texts = sizeof kTexts / sizeof kTexts[0];
    size_t found_count = 0;
    size_t mismatches = 0;

    boundaries(cli, db_path, dir, stride, &p);
    /* The numeric probes come first and the texts after them, in the probes file and therefore in
       both outputs. Index i below p.count is a number, and from p.count on it is kTexts[i -
       p.count]. */
    total = p.count + n_texts;
    /* The answers of the single lookups, kept so that the grouped lookup can be compared with
       them. Their texts belong to the handle utf8, which stays open until both loops are done. */
    singles = must_alloc(p.count * sizeof *singles);
    out = fopen(probes_file, "wb");
    if (!out) {
        die(probes_file);
    }
    for (i = 0; i < p.count; ++i) {
        char text[16];
        format_address(p.address[i], text);
        fprintf(out, "%s\n", text);
    }
    for (i = 0; i < n_texts; ++i) {
        fprintf(out, "%s\n", kTexts[i]);
    }
    fclose(out);
    /* Both runs read the same probes file, so line i of either output answers probe i. The &&
       keeps a failure of the first run from being hidden by the second. */
    sprintf(command, "'%s' lookup --json --db '%s' <'%s' >'%s' && '%s' lookup --encoding gbk --db '%s' <'%s' >'%s'",
            cli, db_path, probes_file, json_file, cli, db_path, probes_file, gbk_file);
    run_or_die(command);
    json = read_file(json_file, &json_size);
    gbk_bytes = read_file(gbk_file, &gbk_size);
    /* Moving positions for the line readers; json and gbk_bytes keep the starts, which are needed
       for the limits and for free. */
    json_at = json;
    gbk_at = gbk_bytes;

    CHECK(quarnel_open(db_path, QUARNEL_ENCODING_UTF8, &utf8) == QUARNEL_OK, "%s opens in UTF-8", name);
    CHECK(quarnel_open(db_path, QUARNEL_ENCODING_GBK, &gbk) == QUARNEL_OK, "%s opens in GBK", name);
    if (!utf8 || !gbk) {
        return;
    }
    for (i = 0; i < total && mismatches < 10; ++i) {
        struct json_answer want;
        size_t want_gbk_length = 0;
        const char* want_gbk;
        const int is_number = i < p.count;
        char text[32];
        quarnel_location u, t, g;
        int status_u, status_t, status_g;
        /* Several CHECKs can fail for one probe. Comparing failures with this value afterwards
           counts the probe once, so the loop stops after ten bad probes and not after ten
           messages. */
        const int before = failures;
        if (is_number) {
            format_address(p.address[i], text);
        } else {
            strcpy(text, kTexts[i - p.count]);
        }
        /* Both readers advance by one line per probe to stay in step. A missing or malformed line
           ends the comparison, because every later probe would be matched with an answer that is
           not its own. */
        if (!json_next(&json_at, json + json_size, &want) ||
            !(want_gbk = gbk_next(&gbk_at, gbk_bytes + gbk_size, strlen(text), &want_gbk_length))) {
            CHECK(0, "%s: quarnel-cli gave no answer for '%s'", name, text);
            break;
        }
        /* Each probe, number or text, goes through quarnel_lookup_text on both handles. Numbers
           are looked up a second time below through quarnel_lookup. */
        status_t = quarnel_lookup_text(utf8, text, &t);
        status_g = quarnel_lookup_text(gbk, text, &g);
        CHECK(status_t == (want.canonical ? QUARNEL_OK : QUARNEL_ERROR_INVALID_ADDRESS),
              "%s '%s': quarnel_lookup_text gives status %d where the command line's canonical is %s", name, text,
              status_t, want.canonical ? "an address" : "null");
        CHECK(status_g == status_t, "%s '%s': GBK status %d, UTF-8 %d", name, text, status_g, status_t);
        if (is_number) {
            status_u = quarnel_lookup(utf8, p.address[i], &u);
            CHECK(status_u == QUARNEL_OK, "%s %s: quarnel_lookup gives %d", name, text, status_u);
            /* Pointers again: two lookups of one address on one handle must lead to the same
               stored texts, whichever function was called. */
            CHECK(u.text == t.text && u.country == t.country && u.area == t.area && u.found == t.found,
                  "%s %s: quarnel_lookup and quarnel_lookup_text give other texts", name, text);
            singles[i] = u;
            /* Replaces the text lookup's answer in g. From here on the GBK checks cover
               quarnel_lookup for the numbers and quarnel_lookup_text for the texts. */
            quarnel_lookup(gbk, p.address[i], &g);
        }
        CHECK(t.found == want.found, "%s '%s': found %d, the command line %d", name, text, t.found, want.found);
        CHECK(same_text(t.text, t.text_length, want.location, want.location_length),
              "%s '%s': UTF-8 text '%s', the command line '%.*s'", name, text, t.text, (int)want.location_length,
              want.location);
        CHECK(same_text(t.country, t.country_length, want.country, want.country_length),
              "%s '%s': UTF-8 country '%s', the command line '%.*s'", name, text, t.country, (int)want.country_length,
              want.country);
        CHECK(same_text(t.area, t.area_length, want.area, want.area_length),
              "%s '%s': UTF-8 area '%s', the command line '%.*s'", name, text, t.area, (int)want.area_length,
              want.area);
        CHECK(g.found == want.found, "%s '%s': GBK found %d", name, text, g.found);
        CHECK(same_text(g.text, g.text_length, want_gbk, want_gbk_length),
              "%s '%s': GBK text '%s', the command line '%.*s'", name, text, g.text, (int)want_gbk_length, want_gbk);
        /* The GBK parts are the text cut in two, where the UTF-8 parts are. */
        CHECK(g.country_length + g.area_length == (g.found ? g.text_length : 0) &&
                  memcmp(g.text, g.country, g.country_length) == 0 &&
                  memcmp(g.text + g.country_length, g.area, g.area_length) == 0,
              "%s '%s': the GBK country and area do not join to its text", name, text);
        /* Byte lengths differ between the encodings and cannot be compared directly, so this
           compares whether each part is empty. */
        CHECK((g.country_length == 0) == (want.country_length == 0) && (g.area_length == 0) == (want.area_length == 0),
              "%s '%s': the GBK parts are cut elsewhere than the UTF-8 ones", name, text);
        /* Only the numbers count, because quarnel_lookup_many below is given p.address and none of
           the texts. The sum is what it must return. */
        found_count += (size_t)(is_number && t.found);
        mismatches += failures > before;
    }
    CHECK(mismatches == 0, "%s: answers differ from quarnel-cli's (the first ten above)", name);

    /* The grouped lookup gives each address the very answer that a single lookup gave. */
    many = must_alloc(p.count * sizeof *many);
    CHECK(quarnel_lookup_many(utf8, p.address, p.count, many) == found_count,
          "%s: quarnel_lookup_many counts other than the single lookups", name);
    for (i = 0, mismatches = 0; i < p.count; ++i) {
        const quarnel_location one = singles[i];
        if (one.text != many[i].text || one.country != many[i].country || one.area != many[i].area ||
            one.found != many[i].found || one.text_length != many[i].text_length) {
            /* Prints the first five differences only, while the count goes on. */
            if (++mismatches <= 5) {
                char text[16];
                format_address(p.address[i], text);
                CHECK(0, "%s %s: quarnel_lookup_many gives '%s', quarnel_lookup '%s'", name, text, many[i].text,
                      one.text);
            }
        }
    }
    printf("%s: %u addresses and %u texts answered as quarnel-cli answers them\n", name, (unsigned)p.count,
           (unsigned)n_texts);
    quarnel_close(utf8);
    quarnel_close(gbk);
    free(many);
    free(singles);
    free(json);
    free(gbk_bytes);
    free(p.address);
    free(command);
    free(probes_file);
    free(json_file);
    free(gbk_file);
}

/* Takes either the fixtures folder, where the manifest names the databases to compare, or a single
   database file. The temporary folder is shared by all comparisons, and each one overwrites the
   files of the one before. */
static int case_answers(const char* cli, const char* where, unsigned stride) {
    char* dir = temp_folder();
    struct stat st;
    /* A database that is not there skips the case: 77 is the status that reports it as skipped
       instead of failed. */
    if (stat(where, &st) != 0) {
        printf("skipped: no %s\n", where);
        remove_folder(dir);
        return 77;
    }
    if (S_ISDIR(st.st_mode)) {
        struct manifest m;
        const char* name;
        manifest_open(&m, where);
        while ((name = manifest_next(&m, "answers", NULL)) != NULL) {
            char* path = join(where, name);
            compare_answers(cli, path, dir, stride, name);
            free(path);
        }
        free(m.bytes);
    } else {
        /* A single file has no short name, so its path is used in the messages. */
        compare_answers(cli, where, dir, stride, where);
    }
    remove_folder(dir);
    free(dir);
    return failures ? 1 : 0;
}

/* ------------------------------------------------------------------------------------ */
/* threads: eight threads on one handle give the single thread's answers.               */

/* Addresses spread over the whole address space; a stride coprime to their count walks
   them in another order. */
enum { kAddresses = 65536, kStride = 7919, kGroup = 64, kMostThreads = 64 };

struct shared {
    /* The one handle that all workers use at the same time. Like addresses and expected, it is set
       before the first thread starts and not changed until the last is joined. */
    const quarnel_db* db;
    const uint32_t* addresses;
    /* Answers that point into the texts of the single-threaded handle, so that handle has to stay
       open as long as the workers compare. */
    const quarnel_location* expected; /* on a handle of its own */
    pthread_mutex_t lock;
    pthread_cond_t go;
    /* Read and written only under lock once threads exist. It records that the start was given, so
       a thread that reaches the wait after the broadcast does not sleep forever. */
    int started;
};

struct worker {
    struct shared* s;
    unsigned index;
    /* Written by its own thread alone and read by run_threads after the join, so it needs no lock. */
    long wrong;
    pthread_t thread;
};

/* Compares contents, since the two answers come from different handles and their pointers differ.
   The lengths are compared first, so memcmp stays within both texts; the + 1 takes in the
   terminating NUL. */
static int same(const quarnel_location* a, const quarnel_location* b) {
    return a->found == b->found && a->text_length == b->text_length && a->country_length == b->country_length &&
           a->area_length == b->area_length && memcmp(a->text, b->text, a->text_length + 1) == 0 &&
           memcmp(a->country, b->country, a->country_length + 1) == 0 &&
           memcmp(a->area, b->area, a->area_length + 1) == 0;
}

/* The first round walks the addresses in the same order on every thread, so that they
   store the same new answers at the same time; the second in an order of each thread's
   own. Lookups alternate between the three functions. */
static void* work(void* arg) {
    struct worker* w = arg;
    struct shared* s = w->s;
    quarnel_location many[kGroup];
    quarnel_location l;
    char text[16];
    size_t round, i, k;
    pthread_mutex_lock(&s->lock);
    /* A loop and not an if, because pthread_cond_wait may return without a signal. */
    while (!s->started) {
        pthread_cond_wait(&s->go, &s->lock);
    }
    pthread_mutex_unlock(&s->lock);
    for (round = 0; round < 2; ++round) {
        for (i = 0; i < kAddresses; i += kGroup) {
            /* At the same group, neighbouring threads use different functions: for group 0, thread
               0 takes quarnel_lookup, thread 1 quarnel_lookup_text and thread 2
               quarnel_lookup_many. */
            const size_t mode = (i / kGroup + w->index) % 3;
            /* The grouped call needs its addresses next to each other in the array, which holds
               only for the first round. In the second round mode 2 falls through to
               quarnel_lookup. */
            if (mode == 2 && round == 0) {
                quarnel_lookup_many(s->db, s->addresses + i, kGroup, many);
                for (k = 0; k < kGroup; ++k) {
                    w->wrong += !same(&many[k], &s->expected[i + k]);
                }
                continue;
            }
            for (k = 0; k < kGroup; ++k) {
                /* In the second round position n becomes (n * 7919 + index * 977) % 65536. Thread
                   1 starts at 977 and goes on to 8896. Since 7919 is odd and 65536 a power of two,
                   each thread still visits every address once. */
                const size_t j = round == 0 ? i + k : ((i + k) * kStride + w->index * 977u) % kAddresses;
                const uint32_t a = s->addresses[j];
                if (mode == 1) {
                    sprintf(text, "%u.%u.%u.%u", (unsigned)(a >> 24), (unsigned)(a >> 16 & 255),
                            (unsigned)(a >> 8 & 255), (unsigned)(a & 255));
                    quarnel_lookup_text(s->db, text, &l);
                } else {
                    quarnel_lookup(s->db, a, &l);
                }
                w->wrong += !same(&l, &s->expected[j]);
            }
        }
    }
    return NULL;
}

/* Opens db_path twice: on one handle a single thread answers a set of addresses, on the
   other `threads` threads, started at once, look the same addresses up with all three
   lookups. Returns how many of their answers differ from the single thread's, or -1 when
   the database does not open. */
static long run_threads(const char* db_path, unsigned threads) {
    struct shared s;
    struct worker workers[kMostThreads];
    quarnel_db* single = NULL;
    quarnel_db* shared_db = NULL;
    uint32_t* addresses = malloc(kAddresses * sizeof *addresses);
    quarnel_location* expected = malloc(kAddresses * sizeof *expected);
    /* Start value of the xorshift generator below. It is fixed, so each run uses the same
       addresses, and it must not be 0, because the generator would then give nothing but 0. */
    uint32_t x = 2463534242u;
    long wrong = 0;
    unsigned t;
    size_t i;
    /* The conditions are tested in order, so the shared handle is opened only after the single
       one. On any failure single is either open or NULL, and the cleanup can close it without
       asking which. */
    if (!addresses || !expected || threads > kMostThreads ||
        quarnel_open(db_path, QUARNEL_ENCODING_UTF8, &single) != QUARNEL_OK ||
        quarnel_open(db_path, QUARNEL_ENCODING_UTF8, &shared_db) != QUARNEL_OK) {
        quarnel_close(single);
        free(addresses);
        free(expected);
        return -1;
    }
    for (i = 0; i < kAddresses; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        addresses[i] = x;
        quarnel_lookup(single, x, &expected[i]);
    }
    s.db = shared_db;
    s.addresses = addresses;
    s.expected = expected;
    s.started = 0;
    pthread_mutex_init(&s.lock, NULL);
    pthread_cond_init(&s.go, NULL);
    for (t = 0; t < threads; ++t) {
        workers[t].s = &s;
        workers[t].index = t;
        workers[t].wrong = 0;
        /* When a thread cannot be created, only those before it are released and joined, and wrong
           starts at 1 so that the case fails even if their answers all agree. */
        if (pthread_create(&workers[t].thread, NULL, work, &workers[t]) != 0) {
            threads = t;
            wrong = 1;
            break;
        }
    }
    pthread_mutex_lock(&s.lock);
    /* Set under the lock that the workers hold while they test it, so a worker either sees 1 or is
       already waiting when the broadcast comes. */
    s.started = 1;
    pthread_cond_broadcast(&s.go);
    pthread_mutex_unlock(&s.lock);
    for (t = 0; t < threads; ++t) {
        /* The join also makes the worker's count visible to this thread, so it has to come before
           wrong is read and before the handles are closed. */
        pthread_join(workers[t].thread, NULL);
        wrong += workers[t].wrong;
    }
    pthread_cond_destroy(&s.go);
    pthread_mutex_destroy(&s.lock);
    quarnel_close(shared_db);
    quarnel_close(single);
    free(addresses);
    free(expected);
    return wrong;
}

/* ------------------------------------------------------------------------------------ */
/* memory: a handle grows with the distinct texts answered, never with lookups.          */

static void put_u32(FILE* f, uint32_t v, int width) {
    int b;
    for (b = 0; b < width; ++b) {
        fputc((int)(v >> (8 * b) & 255), f);
    }
}

/* A database of count ranges (at most 300,000) whose texts all differ, 99 bytes each:
   range i has country i % 600 (40 bytes) and area i / 600 (59 bytes), through a country
   redirect and an area reference, so that its records of 12 bytes all lie within the
   16 MiB that the format's offsets reach. Its texts are more than the 32 MiB that the
   reader's fast search keeps. */
static void write_many_texts(const char* path, uint32_t count) {
    FILE* f = fopen(path, "wb");
    /* The parts follow one another: 8 bytes of header, 600 countries of 41 bytes up to 24,608, and
       500 areas of 60 bytes up to 54,608, each with its NUL. For 300,000 ranges the records end
       and the index begins at 3,654,608. */
    const uint32_t countries_at = 8, areas_at = countries_at + 600 * 41, records_at = areas_at + 500 * 60;
    const uint32_t index_at = records_at + count * 12;
    /* Width of each range, rounded down: 14,316 addresses for 300,000 ranges. case_memory works
       out the same value to aim its lookups, so both have to change together. The few addresses
       left over at the top belong to no range. */
    const uint32_t step = 0xFFFFFFFFu / count;
    char text[64];
    uint32_t i;
    if (!f) {
        die(path);
    }
    /* The header holds the offsets of the first and the last index entry, not of the end; hence
       count - 1 entries of 7 bytes. */
    put_u32(f, index_at, 4);
    put_u32(f, index_at + (count - 1) * 7, 4);
    for (i = 0; i < 600; ++i) {
        /* The number is padded to 39 characters and followed by a C, 40 in all; the 41st byte
           written is the NUL from sprintf. The areas below are built the same way, 59 characters
           and a NUL. */
        sprintf(text, "%-39u%c", (unsigned)i, 'C');
        fwrite(text, 1, 41, f);
    }
    for (i = 0; i < 500; ++i) {
        sprintf(text, "%-58u%c", (unsigned)i, 'A');
        fwrite(text, 1, 60, f);
    }
    for (i = 0; i < count; ++i) {
        /* A record: the range's last address in 4 bytes, then twice a byte 2 with a 3-byte offset,
           first to the country and then to the area, 12 bytes together. Range 601 uses country 1
           and area 1. */
        put_u32(f, (i + 1) * step - 1, 4);
        fputc(2, f);
        put_u32(f, countries_at + (i % 600) * 41, 3);
        fputc(2, f);
        put_u32(f, areas_at + (i / 600) * 60, 3);
    }
    for (i = 0; i < count; ++i) {
        /* An index entry is the range's first address in 4 bytes and the offset of its record in
           3. The entries are written with rising start addresses. */
        put_u32(f, i * step, 4);
        put_u32(f, records_at + i * 12, 3);
    }
    if (fclose(f) != 0) {
        die(path);
    }
}

static int case_memory(void) {
    /* 300,000 texts of 99 bytes take 34.8 MB as the fast search stores them. */
    const uint32_t count = 300000;
    char* dir = temp_folder();
    char* path = join(dir, "many-texts.dat");
    const uint32_t step = 0xFFFFFFFFu / count;
    quarnel_db* db = NULL;
    size_t opened, first, second, bound;
    uint32_t i;
    int pass;

    write_many_texts(path, count);
    CHECK(quarnel_open(path, QUARNEL_ENCODING_GBK, &db) == QUARNEL_OK, "the database of many texts opens");
    if (!db) {
        return 1;
    }
    /* Taken before the first lookup, as the base from which the bound below is reckoned. */
    opened = quarnel_db_memory(db);
    first = second = 0;
    for (pass = 0; pass < 2; ++pass) {
        size_t wrong = 0;
        for (i = 0; i < count; ++i) {
            quarnel_location l;
            char want[100];
            /* Built with the same formats as write_many_texts: 40 characters of country and 59 of
               area, which with the NUL fill the 100 bytes exactly. */
            sprintf(want, "%-39u%c%-58u%c", (unsigned)(i % 600), 'C', (unsigned)(i / 600), 'A');
            /* The first pass asks for the second address of each range and the second pass for one
               in its middle, 7,158 after the start. The addresses are new but the texts are not,
               so only growth per lookup could raise the memory in pass two. */
            quarnel_lookup(db, i * step + (pass ? step / 2 : 1), &l);
            /* The country length is checked apart from the text, because a cut at the wrong place
               would leave the joined text correct. */
            if (!same_text(l.text, l.text_length, want, 99) || l.country_length != 40) {
                /* At most three wrong answers per pass are printed; the CHECK after the loop gives
                   the total. */
                if (++wrong <= 3) {
                    printf("range %u: '%s' (%d), not '%s'\n", (unsigned)i, l.text, l.found, want);
                }
            }
        }
        CHECK(wrong == 0, "pass %d: %u of the many texts answered wrongly", pass + 1, (unsigned)wrong);
        if (pass == 0) {
            first = quarnel_db_memory(db);
        } else {
            second = quarnel_db_memory(db);
        }
    }
    /* The bound of docs/library.md: what the handle held when it opened, at most 33 MiB
       that the reader keeps of the texts, and at most 576 bytes for each distinct text
       answered in GBK. */
    bound = opened + (size_t)33 * 1024 * 1024 + (size_t)count * 576;
    printf("memory: %u bytes when opened, %u after one lookup of each of %u texts, %u after a second; bound %u\n",
           (unsigned)opened, (unsigned)first, (unsigned)count, (unsigned)second, (unsigned)bound);
    /* Exact equality is asked for, even though the texts are too many for the reader's own store,
       so answers no longer kept there must not be added to the handle again. */
    CHECK(second == first, "the second lookup of every text grew the handle from %u to %u bytes", (unsigned)first,
          (unsigned)second);
    /* Beyond what was held at the open, the bound allows 34,603,008 bytes for the reader and
       300,000 * 576 = 172,800,000 for the answers. */
    CHECK(first <= bound, "the handle holds %u bytes, above its bound of %u", (unsigned)first, (unsigned)bound);
    quarnel_close(db);
    remove_folder(dir);
    free(dir);
    free(path);
    return failures ? 1 : 0;
}

/* ------------------------------------------------------------------------------------ */

int main(int argc, char** argv) {
    /* With no argument the name is empty, matches no case, and leads to the usage text. */
    const char* which = argc > 1 ? argv[1] : "";
    if (strcmp(which, "functions") == 0 && argc == 3) {
        return case_functions(argv[2]);
    }
    if (strcmp(which, "errors") == 0 && argc == 3) {
        return case_errors(argv[2]);
    }
    if (strcmp(which, "search") == 0 && argc == 3) {
        return case_search(argv[2]);
    }
    if (strcmp(which, "answers") == 0 && (argc == 4 || argc == 5)) {
        /* Without N every range is probed. */
        return case_answers(argv[2], argv[3], argc == 5 ? (unsigned)strtoul(argv[4], NULL, 10) : 1);
    }
    if (strcmp(which, "threads") == 0 && argc == 3) {
        const long wrong = run_threads(argv[2], 8);
        /* A negative result means that the run did not take place, most likely because the
           database is not there, so the case counts as skipped. */
        if (wrong < 0) {
            printf("skipped: %s does not open\n", argv[2]);
            return 77;
        }
        CHECK(wrong == 0, "%ld lookups on eight threads differ from the single thread's", wrong);
        return failures ? 1 : 0;
    }
    if (strcmp(which, "memory") == 0 && argc == 2) {
        return case_memory();
    }
    fprintf(stderr, "usage: library_test functions|errors|search FIXTURES | answers CLI FIXTURES|DB [N] | threads DB "
                    "| memory\n");
    /* The same status as die, so a wrong call is not mistaken for a failed check. */
    return 2;
}
