/* SPDX-License-Identifier: Apache-2.0 */
/* SPDX-FileCopyrightText: 2026 Quarnel developers */
/* Threads looking up on one handle: every answer is the single thread's (threads.h). */
#define _POSIX_C_SOURCE 200809L

#include "threads.h"

#include <quarnel.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Addresses spread over the whole address space; a stride coprime to their count walks
   them in another order. */
enum { kAddresses = 65536, kStride = 7919, kGroup = 64, kMostThreads = 64 };

/* Lives on the stack of quarnel_test_threads, so that function must join every worker before it
   returns. All fields but started are set before the first pthread_create and only read
   afterwards; started changes under lock. */
struct shared {
    const quarnel_db* db;
    const uint32_t* addresses;
    const quarnel_location* expected; /* on a handle of its own */
    pthread_mutex_t lock;
    pthread_cond_t go;
    int started;
};

/* The count in wrong is written by its own thread alone and read after pthread_join, so it needs
   no lock. */
struct worker {
    struct shared* s;
    unsigned index;
    long wrong;
    pthread_t thread;
};

/* The lengths are compared first, so each memcmp covers the same number of bytes in both; the + 1
   takes in the byte just past each length. */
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
    /* The loop covers spurious wakeups, and a thread that gets here after the broadcast sees
       started set and does not wait. */
    while (!s->started) {
        pthread_cond_wait(&s->go, &s->lock);
    }
    pthread_mutex_unlock(&s->lock);
    for (round = 0; round < 2; ++round) {
        for (i = 0; i < kAddresses; i += kGroup) {
            /* Adding the index puts neighbouring threads on different functions for the same
               group: in group 0, threads 0, 1 and 2 take modes 0, 1 and 2. */
            const size_t mode = (i / kGroup + w->index) % 3;
            /* Only the first round has its group side by side in addresses; in the second, mode 2
               falls through to quarnel_lookup. */
            if (mode == 2 && round == 0) {
                quarnel_lookup_many(s->db, s->addresses + i, kGroup, many);
                for (k = 0; k < kGroup; ++k) {
                    w->wrong += !same(&many[k], &s->expected[i + k]);
                }
                continue;
            }
            for (k = 0; k < kGroup; ++k) {
                /* Each index still comes up once per round. Thread 1 begins at 977, then goes to
                   8896 and 16815. */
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

long quarnel_test_threads(const char* db_path, unsigned threads) {
    struct shared s;
    struct worker workers[kMostThreads];
    quarnel_db* single = NULL;
    quarnel_db* shared_db = NULL;
    uint32_t* addresses = malloc(kAddresses * sizeof *addresses);
    quarnel_location* expected = malloc(kAddresses * sizeof *expected);
    uint32_t x = 2463534242u;
    long wrong = 0;
    unsigned t;
    size_t i;
    /* Opening shared_db comes last, so the failure path has only single to close. A failed
       allocation or more than kMostThreads threads gives -1 too. */
    if (!addresses || !expected || threads > kMostThreads ||
        quarnel_open(db_path, QUARNEL_ENCODING_UTF8, &single) != QUARNEL_OK ||
        quarnel_open(db_path, QUARNEL_ENCODING_UTF8, &shared_db) != QUARNEL_OK) {
        quarnel_close(single);
        free(addresses);
        free(expected);
        return -1;
    }
    for (i = 0; i < kAddresses; ++i) {
        /* A xorshift from a fixed non-zero seed: the addresses are the same on every run, and 0
           never comes up. */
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
        /* Only the threads already created are released and joined, and wrong = 1 keeps the result
           from being 0. */
        if (pthread_create(&workers[t].thread, NULL, work, &workers[t]) != 0) {
            threads = t;
            wrong = 1;
            break;
        }
    }
    /* Setting started under the lock keeps a worker from missing the broadcast between its test
       and its wait. */
    pthread_mutex_lock(&s.lock);
    s.started = 1;
    pthread_cond_broadcast(&s.go);
    pthread_mutex_unlock(&s.lock);
    for (t = 0; t < threads; ++t) {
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
