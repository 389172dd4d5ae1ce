/* SPDX-License-Identifier: Apache-2.0 */
/* SPDX-FileCopyrightText: 2026 Quarnel developers */
/*
 * libquarnel: IPv4 addresses to location texts, from a qqwry.dat database file.
 *
 * Open a database once with quarnel_open, look addresses up on the handle, and close it
 * with quarnel_close. Every text a lookup hands out is owned by the handle: it stays
 * valid and unchanged until quarnel_close, and is never freed by the caller.
 *
 * Threads: any number of threads may look up on one handle at once. Opening and closing
 * are the caller's to order: no lookup may run on a handle while it is being closed.
 *
 * Memory: a handle holds its search tables (fixed when it opens) and each distinct
 * answer it has handed out, once; it grows with the distinct texts answered, never with
 * the number of lookups, and a lookup allocates nothing once its text has been answered
 * before. quarnel_db_memory tells how much it holds; docs/library.md gives the bound.
 *
 * The header compiles as C99 and as C++. The functions never write to standard output
 * or standard error, never end the process, and let no C++ exception out: every
 * failure is a status code, which quarnel_strerror turns into a sentence.
 * docs/library.md tells the whole of it, with an example.
 */
#ifndef QUARNEL_H
#define QUARNEL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(QUARNEL_BUILDING)
#define QUARNEL_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(QUARNEL_STATIC)
#define QUARNEL_API __declspec(dllimport)
#elif defined(__GNUC__)
#define QUARNEL_API __attribute__((visibility("default")))
#else
#define QUARNEL_API
#endif

/* The header keeps the C layout of its interface as it was set down. */
/* clang-format off */
#ifdef __cplusplus
extern "C" {
#endif

/* An open database. Opaque: made by quarnel_open, released by quarnel_close. */
typedef struct quarnel_db quarnel_db;

/* Status codes. */
#define QUARNEL_OK                      0
#define QUARNEL_ERROR_NOT_FOUND         1  /* no such file; or, for path NULL, no database in any search place */
#define QUARNEL_ERROR_ACCESS_DENIED     2
#define QUARNEL_ERROR_NOT_REGULAR_FILE  3  /* a directory, FIFO or device */
#define QUARNEL_ERROR_INVALID_DATABASE  4  /* empty, shorter than its header, index wrapped or outside the file */
#define QUARNEL_ERROR_TOO_LARGE         5
#define QUARNEL_ERROR_INVALID_ADDRESS   6  /* the text is not an IPv4 address under the lookup's rules */
#define QUARNEL_ERROR_INVALID_ARGUMENT  7  /* NULL where a pointer is needed, an unknown encoding */
#define QUARNEL_ERROR_NO_MEMORY         8
#define QUARNEL_ERROR_IO                9  /* mapping or reading failed otherwise */

/* Encodings of the texts handed out. */
#define QUARNEL_ENCODING_UTF8  0   /* converted from the file's code page 936 */
#define QUARNEL_ENCODING_GBK   1   /* the file's bytes as they are */

/*
 * The answer of a lookup. Every string is NUL-terminated, owned by the handle and valid
 * until quarnel_close; each length counts its bytes without the NUL. The texts are those
 * of `quarnel-cli lookup --json` for the same address: text is its "location", country
 * and area its "country" and "area" (which it writes as null when found is 0).
 *
 * In GBK, country followed by area is exactly text. In UTF-8 each of the three is
 * converted on its own, so they join to text except where the cut at the end of the
 * country falls inside a character of code page 936 (a damaged or hostile file).
 */
typedef struct quarnel_location {
    int found;              /* 1: the address lies in a range that answers; 0: it does not */
    const char *text;       /* what the dialog shows: country text then area text, cut as the
                               dialog cuts them; the fallback text ("未知数据") when found is 0 */
    size_t text_length;
    const char *country;    /* the country part of text; "" when found is 0 */
    size_t country_length;
    const char *area;       /* the rest of text; "" when found is 0 */
    size_t area_length;
} quarnel_location;

/*
 * Opens the database file at path and sets *db to a new handle; returns QUARNEL_OK.
 * On failure returns the status and sets *db to NULL (when db is not NULL).
 *
 * path NULL searches as quarnel-cli does without --db: the file that $QUARNEL_DB names
 * (when set and not empty; it is then the only place tried), else the first qqwry.dat
 * that is there in the current directory, the user's data folder
 * ($XDG_DATA_HOME/quarnel/, by default ~/.local/share/quarnel/) and the system's
 * (/usr/share/quarnel/ for a package installed under /usr). A place that holds anything
 * of that name ends the search, and its file is opened. QUARNEL_ERROR_NOT_FOUND when no
 * place holds one.
 *
 * encoding (QUARNEL_ENCODING_UTF8 or QUARNEL_ENCODING_GBK) is the encoding of every
 * text that the handle hands out; any other value is QUARNEL_ERROR_INVALID_ARGUMENT.
 *
 * The handle reads the file whole into memory of its own, so that the file may be
 * replaced, rewritten or cut short while the handle lives; whatever the file holds,
 * lookups never read outside it. A handle is made for many lookups: the reader's search
 * tables are built as it opens (a few milliseconds for a database of half a million
 * entries).
 */
QUARNEL_API int quarnel_open(const char *path, int encoding, quarnel_db **db);

/*
 * quarnel_open on a database held in memory: the size bytes at data, which must stay
 * valid and unchanged until quarnel_close (they are not copied). quarnel_db_path gives
 * "" for such a handle. An empty database (size 0) is QUARNEL_ERROR_INVALID_DATABASE;
 * data NULL with size above 0 is QUARNEL_ERROR_INVALID_ARGUMENT.
 */
QUARNEL_API int quarnel_open_memory(const void *data, size_t size, int encoding, quarnel_db **db);

/*
 * Releases the handle, its copy of the file and every text it handed out. NULL does
 * nothing.
 * Closing a handle while other threads still look up on it, or using it or its texts
 * after it was closed, is the caller's error (as with free).
 */
QUARNEL_API void quarnel_close(quarnel_db *db);

/*
 * Looks up an address given as a number in host order (1.2.3.4 is 0x01020304) and fills
 * *location. Returns QUARNEL_OK whether or not the address is found (location->found
 * tells which), and QUARNEL_ERROR_INVALID_ARGUMENT when db or location is NULL (with
 * location given, it is then filled as not found with empty texts). The one other error
 * is QUARNEL_ERROR_NO_MEMORY, when an answer given for the first time cannot be stored;
 * *location is then filled as not found.
 *
 * 0 (0.0.0.0) and 0xFFFFFFFF (255.255.255.255) are never found, as quarnel-cli's lookup
 * of those texts is not.
 */
QUARNEL_API int quarnel_lookup(const quarnel_db *db, uint32_t address, quarnel_location *location);

/*
 * Looks up an address text under the rules of `quarnel-cli lookup`: 7 to 15 bytes, four
 * decimal numbers from 0 to 255 joined by dots, each of which may follow white space and
 * a sign, and nothing after the fourth ("010.1.2.3" is 10.1.2.3). For a text that is no
 * address it fills *location as not found, with the fallback text, and returns
 * QUARNEL_ERROR_INVALID_ADDRESS. NULL arguments as quarnel_lookup (address_text NULL
 * fills *location as not found, with the fallback text).
 */
QUARNEL_API int quarnel_lookup_text(const quarnel_db *db, const char *address_text, quarnel_location *location);

/*
 * Looks up addresses[0 .. count) (numbers as quarnel_lookup takes them) into
 * locations[0 .. count), each exactly as quarnel_lookup would fill it; looking them up
 * together lets their memory reads overlap, so a large count is faster than as many
 * single lookups. Returns how many were found. With db NULL, or addresses or locations
 * NULL while count is above 0, it writes nothing and returns 0. A location whose answer,
 * given for the first time, cannot be stored for want of memory is filled as not found.
 */
QUARNEL_API size_t quarnel_lookup_many(const quarnel_db *db, const uint32_t *addresses, size_t count,
                                       quarnel_location *locations);

/*
 * The path of the open database: as given to quarnel_open, or the place the search chose
 * ("qqwry.dat" for the current directory's); "" for a database in memory; NULL for db
 * NULL. Owned by the handle.
 */
QUARNEL_API const char *quarnel_db_path(const quarnel_db *db);

/* The number of entries (ranges) in the database's index; 0 for db NULL. */
QUARNEL_API uint32_t quarnel_db_entries(const quarnel_db *db);

/*
 * The bytes of memory the handle holds beyond the database's own bytes (its copy of the
 * file, or the caller's bytes): its search tables and every distinct answer it has handed
 * out. It grows with the distinct texts answered, never with the number of lookups
 * (docs/library.md gives the bound). 0 for db NULL.
 */
QUARNEL_API size_t quarnel_db_memory(const quarnel_db *db);

/* A fixed English sentence for a status code, and one for an unknown code. Never NULL. */
QUARNEL_API const char *quarnel_strerror(int status);

/* The library's version: "1.0.0.1". */
QUARNEL_API const char *quarnel_version(void);

#ifdef __cplusplus
}
#endif
/* clang-format on */

#endif /* QUARNEL_H */
