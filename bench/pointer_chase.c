/* Independent dependent-load latency: a random single-cycle permutation of
   32-bit indices filling `bytes` of memory, walked `steps` times. Its own
   generator (splitmix64), its own layout (indices only, no value array).
   Usage: pointer_chase BYTES STEPS  ->  prints "ns_per_step final_index". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static uint64_t splitmix64(uint64_t *s) {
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

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  const uint64_t n = strtoull(argv[1], 0, 10) / sizeof(uint32_t);
  const uint64_t steps = strtoull(argv[2], 0, 10);
  uint32_t *next = malloc(n * sizeof *next);
  if (!next || n < 2) return 1;
  for (uint64_t i = 0; i < n; ++i) next[i] = (uint32_t)i;
  uint64_t seed = 12345;
  for (uint64_t i = n - 1; i > 0; --i) { /* Sattolo: one cycle */
    uint64_t j = splitmix64(&seed) % i, t = next[i];
    next[i] = next[j];
    next[j] = (uint32_t)t;
  }
  uint32_t c = 0;
  for (uint64_t s = 0; s < n && s < steps / 10; ++s) c = next[c];
  const double t0 = now_ns();
  for (uint64_t s = 0; s < steps; ++s) c = next[c];
  const double t1 = now_ns();
  printf("%.3f %u\n", (t1 - t0) / (double)steps, c);
  free(next);
  return 0;
}
