// The name a parameterised test shows for each of its cases: the `name`
// field of the case's row in its table.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace rankset {

struct name_of_case {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
    return std::string(tested.param.name);
  }
};

}  // namespace rankset
