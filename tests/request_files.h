// The help file, the requests and the answers that the request-file tests
// share: two topics, and a request for each.
#pragma once

#include <string>

#include "tests/expected_answer.h"

namespace loridex::testing::requests {

inline const std::string kHelp = "* COPY\r\ncopies\r\n* DIR\r\nlists\r\n**\r\n";
inline const std::string kDir = "dir\r\n";
inline const std::string kCopy = "copy\r\n";
inline const std::string kDirAnswer = answer::found("DIR", {"lists"});
inline const std::string kCopyAnswer = answer::found("COPY", {"copies"});

}  // namespace loridex::testing::requests
