/* Calls every routine of the library on fixed tables and prints each result
 * as the 16 hex digits of its bits, one a line. Written in C so that it
 * links against a C library alone (there is no C++ library for musl here):
 * the test command builds it against musl and against glibc and compares
 * the two outputs bit for bit. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sedge.h"

/* The library's scratch allocator (C++ linkage): blocks live until the
 * current call has returned. */
double *scratch_doubles(int count) __asm__("_Z15scratch_doublesi");

enum { kMaxBlocks = 64 };
static void *blocks[kMaxBlocks];
static int nblocks;

double *scratch_doubles(int count) {
  void *block = malloc((size_t)(count > 0 ? count : 1) * sizeof(double));
  if (!block || nblocks == kMaxBlocks) abort();
  blocks[nblocks++] = block;
  return block;
}

static void release_scratch(void) {
  while (nblocks > 0) free(blocks[--nblocks]);
}

static void print(const char *name, const double *v, int n) {
  for (int i = 0; i < n; ++i) {
    uint64_t bits;
    memcpy(&bits, &v[i], sizeof bits);
    printf("%s %d %016" PRIx64 "\n", name, i, bits);
  }
}

/* Uniform in [0, 1) from a 64-bit linear congruential generator. */
static uint64_t state;
static double uniform(void) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return (double)(state >> 11) * (1.0 / 9007199254740992.0);
}

static void one_table(int nsite, int nsp) {
  printf("table %d x %d\n", nsite, nsp);
  double *comm = calloc((size_t)nsite * nsp, sizeof(double));
  double *x = malloc(nsite * sizeof(double));
  double *rowsum = malloc(nsite * sizeof(double)), *colsum = malloc(nsp * sizeof(double));
  double *wa = malloc(nsp * sizeof(double)), *tol = malloc(nsp * sizeof(double));
  double *meantol = malloc(nsite * sizeof(double)), *sitevar = malloc(nsite * sizeof(double));
  double tot, ticks[21], segtol[45], segvar[45], segn[45];
  for (int i = 0; i < nsite; ++i) x[i] = 10.0 * uniform() - 3.0;
  /* Each species occurs along a stretch of the gradient, as in real tables. */
  for (int j = 0; j < nsp; ++j) {
    const double centre = 10.0 * uniform() - 3.0, width = 0.5 + 3.0 * uniform();
    for (int i = 0; i < nsite; ++i)
      if (x[i] > centre - width && x[i] < centre + width && uniform() < 0.8)
        comm[(size_t)j * nsite + i] = (double)(1 + (int)(9.0 * uniform()));
  }

  Marginals(comm, &nsp, &nsite, rowsum, colsum, &tot);
  print("rowsum", rowsum, nsite);
  print("colsum", colsum, nsp);
  print("tot", &tot, 1);
  GetWA(comm, x, &nsp, &nsite, wa, tol);
  print("wa", wa, nsp);
  print("tol", tol, nsp);
  WAexpand(x, wa, tol, rowsum, colsum, &tot, &nsp, &nsite);
  print("wa.expanded", wa, nsp);
  print("tol.expanded", tol, nsp);
  GetHill(comm, wa, tol, x, &nsp, &nsite, meantol, sitevar);
  print("meantol", meantol, nsite);
  print("sitevar", sitevar, nsite);
  hill0(comm, x, &nsp, &nsite, meantol, sitevar, segtol, segvar);
  release_scratch();
  print("hill0.segtol", segtol, 20);
  print("hill0.segvar", segvar, 20);
  const int niter = 4;
  hillstrtch(comm, x, &nsp, &nsite, &niter, meantol, sitevar, ticks, segtol, segvar, segn);
  release_scratch();
  print("hillstrtch.x", x, nsite);
  print("hillstrtch.ticks", ticks, 21);
  print("hillstrtch.segvar", segvar, 20);
  free(comm), free(x), free(rowsum), free(colsum), free(wa), free(tol), free(meantol),
      free(sitevar);
}

static void responses(void) {
  const double pars[3][4] = {{-2.0, 1.0, 1.5, 1.0}, {3.0, -0.7, 0.2, 2.5}, {0.5, 4.0, -1.0, 0.3}};
  for (int model = 1; model <= 5; ++model)
    for (int p = 0; p < 3; ++p)
      for (int k = -40; k <= 40; ++k) {
        const double x = 0.125 * k;
        double mu = 0.0, slope = 0.0;
        HOF(&model, pars[p], &x, &mu);
        dHOF(&model, pars[p], &x, &mu, &slope);
        printf("HOF %d %d %d ", model, p, k);
        print("mu", &mu, 1);
        printf("dHOF %d %d %d ", model, p, k);
        print("slope", &slope, 1);
      }
}

int main(void) {
  state = 20261222;
  const int shapes[][2] = {{60, 40}, {1, 5}, {9, 1}, {333, 17}, {4099, 7}, {8200, 3}};
  for (size_t s = 0; s < sizeof shapes / sizeof shapes[0]; ++s)
    one_table(shapes[s][0], shapes[s][1]);
  responses();
  return 0;
}
