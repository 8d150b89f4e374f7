/* The co-runners of tools/validation-study.py, which compiles this file with
 * the system's C compiler and pins the program to the processor beside the
 * measured one. Each mode loads one part of the machine and as little else as
 * it can, until it is killed:
 *
 *   validation-corunner spin           arithmetic in registers: a busy
 *                                      processor that touches no memory
 *   validation-corunner stream BYTES   copies between two arrays of BYTES / 2
 *                                      each: memory bandwidth
 *   validation-corunner chase BYTES    a dependent walk through one random
 *                                      cycle over BYTES of cache lines: each
 *                                      load waits for the one before, so it
 *                                      occupies cache or DRAM capacity and
 *                                      latency at little bandwidth
 *
 * It writes "ready" on standard output once its memory is set up, so that the
 * measurement starts only when the load is there. C rather than Python: an
 * interpreted walk spends its time in the interpreter, not waiting on memory,
 * and numpy's gathers stream an index array and write temporaries, which is
 * a bandwidth load again. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { LINE_BYTES = 64 };

/* One cache line; the walk reads only `next`, so every step is one line. */
struct line {
  struct line* next;
  char fill[LINE_BYTES - sizeof(struct line*)];
};

/* Stores the walks' results so that the compiler keeps the loops. */
static volatile uintptr_t sink;

static uint64_t xorshift(uint64_t* state) {
  uint64_t x = *state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  *state = x;
  return x;
}

static void ready(void) {
  puts("ready");
  fflush(stdout);
}

static void* allocate(size_t bytes) {
  void* memory = malloc(bytes);
  if (memory == NULL) {
    fprintf(stderr, "validation-corunner: cannot allocate %zu bytes\n", bytes);
    exit(1);
  }
  /* Touch every page now, so that page faults are not part of the load. */
  memset(memory, 1, bytes);
  return memory;
}

static void spin(void) {
  uint64_t state = 88172645463325252u;
  ready();
  for (;;) {
    for (int i = 0; i < 1 << 24; ++i) {
      xorshift(&state);
    }
    sink = (uintptr_t)state;
  }
}

static void stream(size_t bytes) {
  size_t half = bytes / 2;
  char* a = allocate(half);
  char* b = allocate(half);
  ready();
  for (;;) {
    memcpy(b, a, half);
    memcpy(a, b, half);
    sink = (uintptr_t)a[half - 1];
  }
}

static void chase(size_t bytes) {
  size_t count = bytes / LINE_BYTES;
  struct line* lines = allocate(count * sizeof *lines);
  size_t* order = allocate(count * sizeof *order);
  for (size_t i = 0; i < count; ++i) {
    order[i] = i;
  }
  /* Sattolo's shuffle: a random permutation that is one single cycle, so
   * the walk visits every line before it repeats. */
  uint64_t state = 2463534242u;
  for (size_t i = count - 1; i > 0; --i) {
    size_t j = (size_t)(xorshift(&state) % i);
    size_t swap = order[i];
    order[i] = order[j];
    order[j] = swap;
  }
  for (size_t i = 0; i < count; ++i) {
    lines[order[i]].next = &lines[order[(i + 1) % count]];
  }
  free(order);
  struct line* at = &lines[0];
  ready();
  for (;;) {
    for (int i = 0; i < 1 << 20; ++i) {
      at = at->next;
    }
    sink = (uintptr_t)at;
  }
}

static size_t parse_bytes(const char* text) {
  char* end = NULL;
  unsigned long long value = strtoull(text, &end, 10);
  if (end == text || *end != '\0' || value < 2 * LINE_BYTES ||
      value > (unsigned long long)SIZE_MAX / 2) {
    fprintf(stderr, "validation-corunner: not a size in bytes: %s\n", text);
    exit(2);
  }
  return (size_t)value;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "spin") == 0) {
    spin();
  }
  if (argc == 3 && strcmp(argv[1], "stream") == 0) {
    stream(parse_bytes(argv[2]));
  }
  if (argc == 3 && strcmp(argv[1], "chase") == 0) {
    chase(parse_bytes(argv[2]));
  }
  fputs("usage: validation-corunner spin | stream BYTES | chase BYTES\n", stderr);
  return 2;
}
