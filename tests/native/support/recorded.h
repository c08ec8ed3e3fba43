// Results recorded bit for bit in a text file shared with the R tests, so
// that the native build and the R package are held to the same numbers.
// Each line: a name, then the vector's doubles as 16-digit hex bit patterns.
// Set SEDGE_RECORD=1 to rewrite the file from the current build.
#ifndef SEDGE_TEST_RECORDED_H
#define SEDGE_TEST_RECORDED_H

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bits.h"

using Record = std::map<std::string, std::vector<double>>;

inline std::string recorded_path(const std::string &name) {
  return std::string(SEDGE_SOURCE_DIR) + "/tests/testthat/fixtures/" + name;
}

inline Record read_record(const std::string &path) {
  Record r;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, hex;
    fields >> name;
    while (fields >> hex) r[name].push_back(from_bits(std::strtoull(hex.c_str(), nullptr, 16)));
  }
  return r;
}

inline void write_record(const std::string &path, const Record &r) {
  std::ofstream out(path);
  for (const auto &entry : r) {
    out << entry.first;
    for (double v : entry.second) {
      char hex[20];
      std::snprintf(hex, sizeof hex, "%016" PRIx64, bits_of(v));
      out << ' ' << hex;
    }
    out << '\n';
  }
}

// Compares with the recorded file, or rewrites it when asked to.
inline void expect_recorded(const std::string &name, const Record &actual) {
  const std::string path = recorded_path(name);
  const char *record = std::getenv("SEDGE_RECORD");
  if (record && std::string(record) == "1") write_record(path, actual);
  const Record expected = read_record(path);
  ASSERT_FALSE(expected.empty()) << "no record at " << path;
  for (const auto &entry : actual) {
    auto it = expected.find(entry.first);
    ASSERT_NE(it, expected.end()) << entry.first << " missing from " << path;
    EXPECT_TRUE(SameBits(it->second, entry.second)) << entry.first;
  }
}

#endif
