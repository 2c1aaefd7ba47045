// A second, plain reading of the field rules, kept apart from the run-time so
// that the fuzz targets can compare the two: it reads a file's bytes as
// open_input, at_end and read_field would, with no string space and no limits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace loridex::fuzzing {

// One field as the rules give it, with the length of the raw text it was cut
// from (the length that decides when the string space runs out).
struct ModelField {
  std::string value;
  std::size_t raw_length;
};

// Every field of a file read by "while not at_end: read_field", and whether
// that loop ended with error 62 (only spaces left) rather than at_end.
struct ModelReading {
  std::vector<ModelField> fields;
  bool past_end = false;
};

ModelReading model_read_all(std::string_view file);

// The first field of a file, as a single read_field gives it; false with error 62.
bool model_first_field(std::string_view file, ModelField& field);

// The letters a to z in capitals, every other byte unchanged.
std::string model_upper(std::string_view text);

}  // namespace loridex::fuzzing
