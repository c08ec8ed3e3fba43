// Column summaries: each column's numbers from its own entries alone, and
// whole numbers told from the rest at the edges of double precision.
#include <gtest/gtest.h>

#include <vector>

#include "fit/column_summaries.h"

namespace {

struct Summaries {
  explicit Summaries(std::size_t nsp)
      : occurrences(nsp, -1), largest(nsp, -1), total(nsp, -1), weighted(nsp, -1), whole(nsp, -1) {}
  sedgefit::ColumnSummaries out() {
    return {occurrences.data(), largest.data(), total.data(), weighted.data(), whole.data()};
  }
  std::vector<double> occurrences, largest, total, weighted;
  std::vector<int> whole;
};

TEST(FitColumnSummaries, SummariseEachColumnOfTheRangeAsked) {
  const double x[] = {1, 2, 4};
  // Three sites, four species; column 3 is outside the range summarised.
  const double y[] = {0, 3, 1, 0.5, 0, 0, 0, 0, 0, 7, 7, 7};
  Summaries s(4);
  sedgefit::summarise_columns(y, 3, 0, 3, x, s.out());
  EXPECT_EQ(s.occurrences, (std::vector<double>{2, 1, 0, -1}));
  EXPECT_EQ(s.largest, (std::vector<double>{3, 0.5, 0, -1}));
  EXPECT_EQ(s.total, (std::vector<double>{4, 0.5, 0, -1}));
  // 3 * 2 + 1 * 4 and 0.5 * 1.
  EXPECT_EQ(s.weighted, (std::vector<double>{10, 0.5, 0, -1}));
  EXPECT_EQ(s.whole, (std::vector<int>{1, 0, 1, -1}));
  sedgefit::summarise_columns(y, 3, 3, 4, x, s.out());
  EXPECT_EQ(s.occurrences[3], 3);
  EXPECT_EQ(s.weighted[3], 49);
  EXPECT_EQ(s.occurrences[0], 2);
}

TEST(FitColumnSummaries, TellWholeNumbersAtTheEdgesOfPrecision) {
  const struct {
    double value;
    int whole;
  } cases[] = {{0, 1},          {1, 1},      {0.5, 0},        {4.9e-324, 0},   {0x1p52 - 0.5, 0},
               {0x1p52 - 1, 1}, {0x1p52, 1}, {0x1p52 + 1, 1}, {0x1p53 + 2, 1}, {1e300, 1},
               {2.5, 0},        {1e-300, 0}};
  for (const auto &c : cases) {
    // The value after a whole number, so that the first entry alone does not decide.
    const double y[] = {2, c.value}, x[] = {0, 1};
    Summaries s(1);
    sedgefit::summarise_columns(y, 2, 0, 1, x, s.out());
    EXPECT_EQ(s.whole[0], c.whole) << c.value;
  }
}

}  // namespace
