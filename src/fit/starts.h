// Starting points of the searches, on the gradient scaled to [-1/2, 1/2].
// Every family of starts comes with its mirror image on the reversed
// gradient, so the searches on x and on -x start from the same curves.
#ifndef SEDGE_FIT_STARTS_H
#define SEDGE_FIT_STARTS_H

#include <array>
#include <vector>

#include "fit/likelihood.h"

namespace sedgefit {

using Start = std::array<double, max_params>;

// What the starts are built from: the share of the largest possible
// response, the mean and spread of the occurrences along the gradient, and
// the highest share in any fifth of the gradient.
struct Moments {
  double phat, centre, spread, high;
};

// `fifth`: the fifth of the gradient each site lies in.
Moments species_moments(const Sites &sites, const int *fifth);

// Model 4's hump centred at `centre`, of slope `steep`, as high as `high`
// at most, falling to about half that `halfwidth` away.
Start hump(double centre, double halfwidth, double steep, double high);

// The same curve on the gradient reversed (s to -s).
Start mirrored(int model, const Start &theta);

// A fit of model `from` as parameters of model `to` with the same curve
// (the second factor exactly 1, or d = 0 or d = b).
Start nested_start(int from, int to, const Start &theta);

// Curves spread over the shapes each model can take: sigmoids at places
// along the gradient, humps of several widths, skewed versions of the
// symmetric fit, sigmoids cut off by a second factor. `fit2`, `fit4`:
// the best fits of models 2 and 4.
std::vector<Start> shape_starts(int model, const Moments &mom, Family family, const Start &fit2,
                                const Start &fit4);

// Model 2's fit at the species' highest share: the plateau of model 3.
Start plateau_start(const Moments &mom, const Start &fit2);

// Steps as steep as `slope` halfway between each end of the species'
// occupied range and the next site out: plateaus that begin or end there
// (model 3), or the fit of model 2 cut off there (model 5). A few empty
// sites at one end of a long gradient make such a step, too narrow for
// pooled sites to show.
std::vector<Start> edge_starts(int model, const Sites &sites, double slope, const Start &fit2);

}  // namespace sedgefit

#endif
