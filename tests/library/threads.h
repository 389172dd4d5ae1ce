/* SPDX-License-Identifier: Apache-2.0 */
/* SPDX-FileCopyrightText: 2026 Quarnel developers */
/* Threads looking up on one handle (threads.c), for the C test and the thread leg. */
#ifndef QUARNEL_TEST_THREADS_H
#define QUARNEL_TEST_THREADS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens db_path twice: on one handle a single thread answers a set of addresses, on the
   other `threads` threads, started at once, look the same addresses up with all three
   lookups. Returns how many of their answers differ from the single thread's, or -1 when
   the database does not open. */
long quarnel_test_threads(const char* db_path, unsigned threads);

#ifdef __cplusplus
}
#endif

#endif
