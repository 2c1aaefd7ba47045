// Help files for the benchmarks: topics of a few lines each, laid out as real
// help files are (indented lines, quoted lines with commas, code page 850
// letters), with the requested topic last so that a search reads them all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace loridex::bench {

// The topic name the benchmarks ask for; it stands last in every help file.
inline constexpr std::string_view kLastTopic = "ALVO";

// A help file of at least `bytes` bytes ending with the topic kLastTopic and "**".
std::string make_help_file(std::size_t bytes);

}  // namespace loridex::bench
