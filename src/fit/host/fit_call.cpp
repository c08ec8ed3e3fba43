// The fitting library's one contact with R: the .Call entry points and
// their registration. R has checked every argument; the shapes are taken from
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
#include <cpp11/logicals.hpp>
#include <cpp11/protect.hpp>
#include <stdexcept>

#include "fit/column_summaries.h"
#include "fit/curve_features.h"
#include "fit/fit_table.h"
#include "fit/likelihood.h"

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
  cpp11::writable::integers at_limit(units * sedgefit::nmodels), step(units * sedgefit::nmodels),
      at_bound(units * sedgefit::nmodels), search_steps(units * sedgefit::nmodels),
      search_end(units * sedgefit::nmodels);
  double *coef_out = REAL(coef.data()), *loglik_out = REAL(loglik.data());
  std::fill(coef_out, coef_out + coef.size(), NA_REAL);
  std::fill(loglik_out, loglik_out + loglik.size(), NA_REAL);
  int *per_fit[] = {INTEGER(at_limit.data()), INTEGER(step.data()), INTEGER(at_bound.data()),
                    INTEGER(search_steps.data()), INTEGER(search_end.data())};
  for (int *cells : per_fit) std::fill(cells, cells + at_limit.size(), NA_INTEGER);
  sedgefit::fit_table(
      in, {coef_out, loglik_out, per_fit[0], per_fit[1], per_fit[2], per_fit[3], per_fit[4]},
      [] { cpp11::check_user_interrupt(); });
  using namespace cpp11::literals;
  return cpp11::writable::list({"coef"_nm = coef, "loglik"_nm = loglik, "at_limit"_nm = at_limit,
                                "step"_nm = step, "at_bound"_nm = at_bound,
                                "search_steps"_nm = search_steps, "search_end"_nm = search_end,
                                "build"_nm = sedgefit::likelihood_in_use().name});
}

// With `plain` TRUE, every fit from now on runs the plain build of the
// likelihood, else the widest the processor runs; returns its name.
SEXP likelihood_build_call(SEXP plain) {
  sedgefit::use_likelihood(cpp11::as_cpp<bool>(plain) ? &sedgefit::plain_likelihood() : nullptr);
  return cpp11::as_sexp(sedgefit::likelihood_in_use().name);
}

// Features of curves of one model, one row (a, b, c, d[, f]) of the
// matrix `par` per curve, over [lo, hi]: a curves x features matrix,
// column-major, NaN where a curve has none.
SEXP curve_features_call(SEXP model, SEXP par, SEXP lo, SEXP hi, SEXP sites, SEXP full) {
  const cpp11::doubles coefs(par), site_positions(sites);
  const int m = cpp11::as_cpp<int>(model);
  if (m < 1 || m > sedgefit::nmodels) throw std::invalid_argument("model must lie in 1 to 7");
  const R_xlen_t n = Rf_nrows(par), columns = Rf_ncols(par);
  if (columns < sedgefit::ncoef - 1 || columns > sedgefit::ncoef || (m == 7 && columns < 5)) {
    throw std::invalid_argument("par must have a column for each coefficient");
  }
  const double from = cpp11::as_cpp<double>(lo), to = cpp11::as_cpp<double>(hi);
  const bool all = cpp11::as_cpp<bool>(full);
  const std::vector<double> points =
      sedgefit::feature_points(from, to, REAL(sites), static_cast<int>(site_positions.size()));
  cpp11::writable::doubles out(n * sedgefit::feature::count);
  double *cells = REAL(out.data());
  const double *p = REAL(par);
  for (R_xlen_t i = 0; i < n; ++i) {
    if (i % 256 == 0) cpp11::check_user_interrupt();
    double coef[sedgefit::ncoef] = {};
    for (R_xlen_t k = 0; k < columns; ++k) coef[k] = p[i + n * k];
    const sedgefit::CurveFeatures f = sedgefit::curve_features(m, coef, from, to, points, all);
    for (int k = 0; k < sedgefit::feature::count; ++k) cells[i + n * k] = f.value[k];
  }
  return out;
}

// Per column of the sites x species matrix y: its occurrences, largest
// entry, total, total weighted by the positions x, and whether all its
// entries are whole numbers.
SEXP column_summaries_call(SEXP y, SEXP x) {
  const cpp11::doubles ys(y), xs(x);  // both double vectors, or cpp11 throws
  const std::size_t nsite = xs.size();
  if (!Rf_isMatrix(y) || static_cast<std::size_t>(Rf_nrows(y)) != nsite) {
    throw std::invalid_argument("y must be a matrix of length(x) rows");
  }
  const std::size_t nsp = Rf_ncols(y);
  cpp11::writable::doubles occurrences(nsp), largest(nsp), total(nsp), weighted(nsp);
  cpp11::writable::logicals whole(nsp);
  const sedgefit::ColumnSummaries out{REAL(occurrences.data()), REAL(largest.data()),
                                      REAL(total.data()), REAL(weighted.data()),
                                      LOGICAL(whole.data())};
  // About 2^20 cells between checks for an interrupt.
  const std::size_t step =
      std::max<std::size_t>(1, (std::size_t{1} << 20) / std::max<std::size_t>(nsite, 1));
  for (std::size_t first = 0; first < nsp; first += step) {
    cpp11::check_user_interrupt();
    sedgefit::summarise_columns(REAL(y), nsite, first, std::min(nsp, first + step), REAL(x), out);
  }
  using namespace cpp11::literals;
  return cpp11::writable::list({"occurrences"_nm = occurrences, "largest"_nm = largest,
                                "total"_nm = total, "weighted"_nm = weighted, "whole"_nm = whole});
}

}  // namespace

extern "C" SEXP sedgefit_column_summaries(SEXP y, SEXP x) {
  BEGIN_CPP11
  return column_summaries_call(y, x);
  END_CPP11
}

extern "C" SEXP sedgefit_curve_features(SEXP model, SEXP par, SEXP lo, SEXP hi, SEXP sites,
                                        SEXP full) {
  BEGIN_CPP11
  return curve_features_call(model, par, lo, hi, sites, full);
  END_CPP11
}

extern "C" SEXP sedgefit_fit_table(SEXP x, SEXP y, SEXP M, SEXP family, SEXP wanted, SEXP lim,
                                   SEXP weight) {
  BEGIN_CPP11
  return fit_table_call(x, y, M, family, wanted, lim, weight);
  END_CPP11
}

extern "C" SEXP sedgefit_likelihood_build(SEXP plain) {
  BEGIN_CPP11
  return likelihood_build_call(plain);
  END_CPP11
}

extern "C" attribute_visible void R_init_sedgefit(DllInfo *dll) {
  static const R_CallMethodDef entries[] = {
      {"sedgefit_fit_table", reinterpret_cast<DL_FUNC>(&sedgefit_fit_table), 7},
      {"sedgefit_curve_features", reinterpret_cast<DL_FUNC>(&sedgefit_curve_features), 6},
      {"sedgefit_column_summaries", reinterpret_cast<DL_FUNC>(&sedgefit_column_summaries), 2},
      {"sedgefit_likelihood_build", reinterpret_cast<DL_FUNC>(&sedgefit_likelihood_build), 1},
      {nullptr, nullptr, 0}};
  R_registerRoutines(dll, nullptr, entries, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
