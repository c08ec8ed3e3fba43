// The fitting library's one contact with R: the .Call entry point and its
// registration. R has checked every argument; the shapes are taken from
// the vectors themselves. No C++ object with a destructor is alive across
// an R call that can jump: allocations and the interrupt check go through
// cpp11's unwind protection, which turns a jump into an exception and
// resumes it once the engine's objects are gone.
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include <algorithm>
#include <cpp11/declarations.hpp>
#include <cpp11/doubles.hpp>
#include <cpp11/integers.hpp>
#include <cpp11/list.hpp>
#include <cpp11/protect.hpp>
#include <stdexcept>

#include "fit/fit_table.h"

namespace {

SEXP fit_table_call(SEXP x, SEXP y, SEXP M, SEXP family, SEXP wanted, SEXP lim, SEXP weight) {
  const cpp11::doubles xs(x), ys(y), Ms(M);
  const cpp11::integers wanted_models(wanted);
  sedgefit::TableInput in{};
  in.nsite = static_cast<int>(xs.size());
  in.nsp = static_cast<int>(Ms.size());
  if (in.nsite < 2 || ys.size() != static_cast<R_xlen_t>(in.nsite) * in.nsp) {
    throw std::invalid_argument("y must hold one column of length(x) rows per species");
  }
  in.x = REAL(x);
  in.y = REAL(y);
  in.M = REAL(M);
  in.nrep = 1;
  if (weight != R_NilValue) {
    const cpp11::doubles ws(weight);
    if (ws.size() % in.nsite != 0) throw std::invalid_argument("weight must have length(x) rows");
    in.nrep = static_cast<int>(ws.size() / in.nsite);
    in.weight = REAL(weight);
  }
  const int family_code = cpp11::as_cpp<int>(family);
  in.family = family_code == 1   ? sedgefit::Family::poisson
              : family_code == 2 ? sedgefit::Family::gaussian
                                 : sedgefit::Family::binomial;
  for (int m : wanted_models) {
    if (m < 1 || m > sedgefit::nmodels) throw std::invalid_argument("models must lie in 1 to 7");
    in.wanted[m - 1] = true;
  }
  in.lim = cpp11::as_cpp<double>(lim);

  const R_xlen_t units = static_cast<R_xlen_t>(in.nsp) * in.nrep;
  cpp11::writable::doubles coef(units * sedgefit::nmodels * sedgefit::ncoef);
  cpp11::writable::doubles loglik(units * sedgefit::nmodels);
  cpp11::writable::integers at_limit(units * sedgefit::nmodels);
  double *coef_out = REAL(coef.data()), *loglik_out = REAL(loglik.data());
  int *at_limit_out = INTEGER(at_limit.data());
  std::fill(coef_out, coef_out + coef.size(), NA_REAL);
  std::fill(loglik_out, loglik_out + loglik.size(), NA_REAL);
  std::fill(at_limit_out, at_limit_out + at_limit.size(), NA_INTEGER);
  sedgefit::fit_table(in, {coef_out, loglik_out, at_limit_out},
                      [] { cpp11::check_user_interrupt(); });
  using namespace cpp11::literals;
  return cpp11::writable::list({"coef"_nm = coef, "loglik"_nm = loglik, "at_limit"_nm = at_limit});
}

}  // namespace

extern "C" SEXP sedgefit_fit_table(SEXP x, SEXP y, SEXP M, SEXP family, SEXP wanted, SEXP lim,
                                   SEXP weight) {
  BEGIN_CPP11
  return fit_table_call(x, y, M, family, wanted, lim, weight);
  END_CPP11
}

extern "C" attribute_visible void R_init_sedgefit(DllInfo *dll) {
  static const R_CallMethodDef entries[] = {
      {"sedgefit_fit_table", reinterpret_cast<DL_FUNC>(&sedgefit_fit_table), 7},
      {nullptr, nullptr, 0}};
  R_registerRoutines(dll, nullptr, entries, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
