/* The simplex benchmark written the plain way, in C, straight from its
   description: same instance, same iteration, no unrolling or templates. If
   it prints the same checksum it did the same work, and its rate is the
   yardstick for the product's kernel. Build with -O2 -ffp-contract=off.
   Usage: simplex_plain ITERATIONS  ->  prints "kips checksum". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { ROWS = 65536, COLS = 131072, NNZ = 8 };

static uint32_t cursor = 7;
static double *cost, *values, *dual, *alpha, *primal;
static uint32_t *row_index, *basis_head, touched[32];
static double checksum = 0.0;

static uint64_t xorshift64star(uint64_t* x) {
  *x ^= *x >> 12;
  *x ^= *x << 25;
  *x ^= *x >> 27;
  return *x * 0x2545F4914F6CDD1DULL;
}

static void build(void) {
  row_index = calloc((size_t)COLS * NNZ, sizeof *row_index);
  values = calloc((size_t)COLS * NNZ, sizeof *values);
  dual = calloc(ROWS, sizeof *dual);
  primal = calloc(ROWS, sizeof *primal);
  alpha = calloc(ROWS, sizeof *alpha);
  cost = calloc(COLS, sizeof *cost);
  basis_head = calloc(ROWS, sizeof *basis_head);
  if (!row_index || !values || !dual || !primal || !alpha || !cost || !basis_head) exit(1);
  uint64_t x = 0x517CC1B727220A95ULL;
  for (uint32_t j = 0; j < COLS; ++j) {
    for (uint32_t k = 0; k < NNZ; ++k) {
      row_index[j * NNZ + k] = (uint32_t)((xorshift64star(&x) >> 32) & 0xFFFF);
      double v = (double)((xorshift64star(&x) >> 32) & 0xFF) * 0.005 + 0.5;
      values[j * NNZ + k] = k % 2 == 0 ? v : -v;
    }
    cost[j] = (double)(j & 0x1FF) * 0.001 + 1.0;
  }
  for (uint32_t i = 0; i < ROWS; ++i) {
    dual[i] = (double)(i & 0x7F) * 0.001 + 0.25;
    primal[i] = (double)(i & 0x3F) * 0.1 + 10.0;
    basis_head[i] = (3 * i) & (COLS - 1);
  }
}

static void iteration(void) {
  double best = -1e30;
  uint32_t entering = cursor;
  for (uint32_t k = 0; k < 64; ++k) {
    uint32_t g = (cursor + 2053u * k) & (COLS - 1);
    double d = cost[g];
    for (uint32_t t = 0; t < NNZ; ++t) d = d - dual[row_index[g * NNZ + t]] * values[g * NNZ + t];
    if (d > best) {
      best = d;
      entering = g;
    }
  }
  uint32_t q[4];
  q[0] = entering;
  q[1] = basis_head[row_index[q[0] * NNZ + 0]];
  q[2] = basis_head[row_index[q[1] * NNZ + 1]];
  q[3] = basis_head[row_index[q[2] * NNZ + 2]];
  double ratio_min = 1e30;
  uint32_t leaving = 0;
  int count = 0;
  for (int pass = 0; pass < 4; ++pass) {
    for (uint32_t t = 0; t < NNZ; ++t) {
      uint32_t p = q[pass] * NNZ + t, r = row_index[p];
      double a = pass == 0 ? values[p] + alpha[r] : 0.25 * values[p] + alpha[r];
      alpha[r] = a;
      if (count < 32) touched[count++] = r;
      if (a > 1e-6) {
        double ratio = primal[r] / a;
        if (ratio < ratio_min) {
          ratio_min = ratio;
          leaving = r;
        }
      }
    }
  }
  double theta = ratio_min < 1e20 ? (ratio_min <= 0.25 ? ratio_min : 0.25) : 0.01;
  double shift = (best * 0.01) * 0.001;
  for (int m = 0; m < count; ++m) {
    uint32_t r = touched[m];
    double v = primal[r] - theta * alpha[r];
    if (!(v > 0.1 && v < 100.0)) v = 10.0;
    primal[r] = v;
    dual[r] = dual[r] * 0.999 + shift;
    alpha[r] = 0.0;
  }
  uint32_t u = basis_head[leaving];
  basis_head[leaving] = entering;
  cost[entering] = cost[entering] * 0.5 + theta * 0.001;
  cursor = (u * 1664525u + 1013904223u) & (COLS - 1);
  checksum = (best * 1e-6 + theta) + checksum;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long iterations = atol(argv[1]);
  build();
  for (int i = 0; i < 5000; ++i) iteration();
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (long i = 0; i < iterations; ++i) iteration();
  clock_gettime(CLOCK_MONOTONIC, &t1);
  const double seconds = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) * 1e-9;
  printf("%.3f %.17g\n", (double)iterations / 1000.0 / seconds, checksum);
  return 0;
}
