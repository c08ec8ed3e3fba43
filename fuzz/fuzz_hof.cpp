/*
 * Checks HOF's status and value, then feeds that value to dHOF and checks the slope, each against
 * an oracle and with the outputs prefilled with a random value so that an unwanted write shows.
 */
#include "harness.h"
#include "response_oracle.h"
#include "sedge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  // One draw in four allows any int; the rest stay in -1 to 7, close around the valid 1 to 5.
  const int model = in.count(0, 3) == 0 ? in.any_int() : in.count(-1, 7);
  const std::vector<double> par = in.values(4);
  const double x = in.value(), garbage = in.value();
  Guarded mu(1, garbage), slope(1, garbage);
  int status = 0;
  within_time([&] { status = HOF(&model, par.data(), &x, mu.data()); });
  mu.check_guards("mu");
  const bool in_range = model >= 1 && model <= 5;
  check(status == (in_range ? 0 : -1), "HOF's status does not match the model number");
  if (!in_range) check(same_bits(mu[0], garbage), "HOF wrote mu for a model outside 1 to 5");
  if (in_range) check(mu[0] != mu[0] || (mu[0] >= 0.0 && mu[0] <= 1.0), "mu outside [0, 1]");
  if (in_range)
    check(same_or_both_nan({oracle::response(model, par.data(), x)}, {mu[0]}),
          "HOF differs from its definition");

  // For a model outside 1 to 5 this is still the garbage fill, so dHOF meets arbitrary values of
  // mu.
  const double at_mu = mu[0];
  within_time([&] { status = dHOF(&model, par.data(), &x, &at_mu, slope.data()); });
  slope.check_guards("slope");
  check(status == 0, "dHOF returned other than 0");
  if (model == 1) check(same_bits(slope[0], garbage), "dHOF wrote the slope of model 1");
  if (model != 1)
    check(same_or_both_nan({oracle::slope(model, par.data(), x, at_mu)}, {slope[0]}),
          "dHOF differs from its definition");
  return 0;
}
