/* A plain STREAM-style triad beside likwid-bench (or in its place):
   a[i] = b[i] + q * c[i] over three arrays of ELEMENTS doubles, best of REPS
   passes after one untimed pass, counted as 24 bytes per element.
   Build with -fopenmp for threads (OMP_NUM_THREADS); without it, one thread.
   Usage: stream_triad ELEMENTS REPS  ->  prints "gbs check". */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long n = atol(argv[1]);
  const int reps = atoi(argv[2]);
  double *a = malloc(n * sizeof *a), *b = malloc(n * sizeof *b), *c = malloc(n * sizeof *c);
  if (!a || !b || !c || n < 1) return 1;
  const double q = 3.000001;
#pragma omp parallel for schedule(static)
  for (long i = 0; i < n; ++i) {
    a[i] = 0.0;
    b[i] = 1.0 + (double)(i & 1023) * 0.0001;
    c[i] = 2.0 + (double)((3 * i) & 1023) * 0.0001;
  }
  double best = 1e9;
  for (int r = 0; r <= reps; ++r) {
    const double t0 = now_s();
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) a[i] = b[i] + q * c[i];
    const double dt = now_s() - t0;
    if (r > 0 && dt < best) best = dt;
  }
  printf("%.3f %.6f\n", (double)n * 24.0 / 1e9 / best, a[n / 2]);
  free(a);
  free(b);
  free(c);
  return 0;
}
