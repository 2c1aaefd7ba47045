/*
 * Runs the whole program once on in-memory files and checks that a lower-case request finds its
 * capital header, prints its text and is deleted.
 */
#include <gtest/gtest.h>

#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

TEST(Smoke, AnswersFromFakeFiles) {
  FakePlatform p;
  p.files["LORIDEX.CMD"] = {"dir\r\n"};
  p.files["LORIDEX.HLP"] = {"* DIR\r\nx\r\n**\r\n"};
  const RunOutcome r = run_program(p);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("Comando: DIR\r\n\r\nx\r\n"), std::string::npos);
  EXPECT_FALSE(p.files.contains("LORIDEX.CMD"));
}

}  // namespace
}  // namespace loridex::testing
