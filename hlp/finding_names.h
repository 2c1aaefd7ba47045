// The names of the findings, one for each kind, with what each says in a
// few words: what --ignore accepts, and what loridex-hlp(1) lists.
#pragma once

#include <span>
#include <string_view>

namespace loridex::hlp {

// One kind of finding.
struct FindingKind {
  std::string_view name;     // printed in brackets after the message
  std::string_view summary;  // what it means, in a few words
};

// Every kind of finding the tool makes, in the order the manual lists them.
std::span<const FindingKind> finding_kinds();
// True when `name` names a kind of finding.
bool known_finding(std::string_view name);

}  // namespace loridex::hlp
