// The test name of a table row: its `name` member, with every byte other than a
// letter or digit made an underscore.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace loridex::testing {

struct CaseName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    std::string n = row.param.name;
    for (char& ch : n) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
  }
};

}  // namespace loridex::testing
