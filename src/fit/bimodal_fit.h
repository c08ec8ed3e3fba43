// The bimodal models 6 and 7 for one species: their starts, from model 4's
// fit moved to the two largest clusters of occurrences, and their search,
// which for the binomial family stays where the curve is at most 1 at
// every site.
#ifndef SEDGE_FIT_BIMODAL_FIT_H
#define SEDGE_FIT_BIMODAL_FIT_H

#include "fit/gradient.h"
#include "fit/maximise.h"
#include "fit/starts.h"

namespace sedgefit {

// |a|, |c| and the slopes as for the other models, the shift d within
// the range of the gradient (|d| <= 1 on the scaled one).
Box bimodal_box(const Gradient &g);

// The sites of one species: at every distinct position (`all`), pooled
// for the search and for climbing (as for the other models).
struct SpeciesSites {
  Sites all, search, climb;
};

struct BimodalFit {
  Start theta;  // on the scaled gradient
  // At a supremum at infinity, or (binomial) reaching 1 at a site.
  bool unbounded;
  int steps;          // of the climb that ended the search
  bool out_of_steps;  // that climb stopped by the limit on steps
};

// Model 6 from model 4's fit `fit4`, and with `seven` model 7 from model
// 6's fit; out[0] is model 6, out[1] model 7.
void fit_bimodal(const Gradient &g, SpeciesSites sites, Family family, const Start &fit4,
                 bool seven, BimodalFit out[2]);

// Model 6 on the scale of x in the form with b >= 0 and the second hump on
// the right (d >= 0): (a, b, c, d), (c, -b, a, d) and (a - b d, b, c + b d,
// -d) are the same curve. (Model 7 has one form only.)
void canonical_six(double *coef);

}  // namespace sedgefit

#endif
