// A help file of more than 2 GB opens and is read on every host, 32-bit ones
// included, where a file of that size needs 64-bit file positions: without
// them the open itself fails. The file is sparse, its topics at the start and
// zeros after the end marker, so the runs read only its first bytes.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/child_process.h"
#include "tests/expected_answer.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

using answer::found;

constexpr off_t kBeyondTwoGigabytes = (off_t{1} << 31) + 4096;

class LargeHelpFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("LORIDEX.HLP", "* COPY\r\ncopies\r\n* DIR\r\nlists\r\n**\r\n");
    ASSERT_EQ(truncate(help_path().c_str(), kBeyondTwoGigabytes), 0);
    dir_.write("LORIDEX.CMD", "dir\r\n");
  }
  std::string help_path() const { return dir_.path() + "/LORIDEX.HLP"; }

  const ScratchDir dir_;
};

TEST_F(LargeHelpFile, AnswersTheRequest) {
  const proc::Run run = proc::run_redirected(dir_.path());
  EXPECT_TRUE(run.exit.exited);
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.output, found("DIR", {"lists"}));
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace loridex::testing
