// The message of every error number, written out here for the tests and the
// fuzz targets rather than taken from the run-time, so that a wrong text there
// is caught. 256 stands for the unnumbered condition.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace loridex::testing {

inline constexpr std::array<std::pair<int, std::string_view>, 21> kExpectedMessages{{
    {5, "Illegal function call"},  {7, "Out of memory"},
    {14, "Out of string space"},   {16, "String formula too complex"},
    {24, "Device timeout"},        {25, "Device fault"},
    {27, "Out of paper"},          {52, "Bad file name or number"},
    {53, "File not found"},        {55, "File already open"},
    {57, "Device I/O error"},      {62, "Input past end of file"},
    {64, "Bad file name"},         {68, "Device unavailable"},
    {70, "Permission denied"},     {71, "Disk not ready"},
    {72, "Disk-media error"},      {75, "Path/File access error"},
    {76, "Path not found"},        {255, "Unprintable error"},
    {256, "String space corrupt"},
}};

inline std::string_view expected_message(int number) {
  for (const auto& [n, text] : kExpectedMessages) {
    if (n == number) return text;
  }
  return "Unprintable error";
}

}  // namespace loridex::testing
