// The small hand-derived cases that the native and the R tests share
// (tests/testthat/fixtures/kernel-cases.txt): one vector per line, a case
// name, an argument name and its values.
#ifndef SEDGE_TEST_SHARED_CASES_H
#define SEDGE_TEST_SHARED_CASES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bits.h"

struct SharedCase {
  std::string name;
  std::map<std::string, std::vector<double>> args;

  const std::vector<double> &operator[](const std::string &arg) const {
    static const std::vector<double> none;
    const auto it = args.find(arg);
    EXPECT_NE(it, args.end()) << name << " has no " << arg;
    return it == args.end() ? none : it->second;
  }
  int count(const std::string &arg) const {
    const std::vector<double> &v = (*this)[arg];
    return v.empty() ? 0 : static_cast<int>(v[0]);
  }
};

// The cases whose names start with `routine` and a dot, in file order.
inline std::vector<SharedCase> shared_cases(const std::string &routine) {
  std::ifstream in(std::string(SEDGE_SOURCE_DIR) + "/tests/testthat/fixtures/kernel-cases.txt");
  std::vector<SharedCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind(routine + ".", 0) != 0) continue;
    std::istringstream fields(line);
    std::string name, arg, value;
    fields >> name >> arg;
    if (cases.empty() || cases.back().name != name) cases.push_back({name, {}});
    std::vector<double> &v = cases.back().args[arg];
    while (fields >> value) v.push_back(std::strtod(value.c_str(), nullptr));
  }
  return cases;
}

#endif
