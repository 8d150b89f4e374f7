/* Independent dependent-load latency: a random single-cycle permutation of
   ELEMENTS 32-bit indices, walked STEPS times after a warm-up of
   min(ELEMENTS, STEPS / 10) steps. Its own generator (splitmix64) and timer.
   Layout "indices": the index array alone, so every byte is on the chain.
   Layout "values": beside it an array of ELEMENTS doubles read at each
   position reached, off the chain, as talvorin's kernel does.
   Usage: pointer_chase indices|values ELEMENTS STEPS  ->  "ns_per_step check" */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static uint64_t splitmix64(uint64_t* s) {
  uint64_t z = (*s += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

static double now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int with_values = strcmp(argv[1], "values") == 0;
  const uint64_t n = strtoull(argv[2], 0, 10), steps = strtoull(argv[3], 0, 10);
  uint32_t* next = malloc(n * sizeof *next);
  double* value = with_values ? malloc(n * sizeof *value) : 0;
  if (!next || (with_values && !value) || n < 2 || steps < 1) return 1;
  for (uint64_t i = 0; i < n; ++i) next[i] = (uint32_t)i;
  uint64_t seed = 12345;
  for (uint64_t i = n - 1; i > 0; --i) { /* Sattolo: one cycle */
    uint64_t j = splitmix64(&seed) % i, t = next[i];
    next[i] = next[j];
    next[j] = (uint32_t)t;
  }
  if (with_values)
    for (uint64_t i = 0; i < n; ++i) value[i] = 1.0 + (double)(i % 7);
  uint32_t c = 0;
  double sum = 0.0, t0, t1;
  const uint64_t warmup = steps / 10 < n ? steps / 10 : n;
  if (with_values) {
    for (uint64_t s = 0; s < warmup; ++s) sum += value[c = next[c]];
    t0 = now_ns();
    for (uint64_t s = 0; s < steps; ++s) sum += value[c = next[c]];
    t1 = now_ns();
  } else {
    for (uint64_t s = 0; s < warmup; ++s) c = next[c];
    t0 = now_ns();
    for (uint64_t s = 0; s < steps; ++s) c = next[c];
    t1 = now_ns();
  }
  printf("%.3f %.1f\n", (t1 - t0) / (double)steps, sum + c);
  return 0;
}
