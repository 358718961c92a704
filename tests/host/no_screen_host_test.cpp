#include "host/no_screen_host.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/pipe.hpp"

namespace vantorel {
namespace {

// Standard input taken for a terminal whose settings cannot be read (here a
// pipe in its place): the host runs on with keys a line at a time, and
// standard error says why.
TEST(NoScreenHost, SaysWhyTheTerminalsKeysCannotBeReadOneByOne) {
    testing::Pipe pipe;
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(::dup2(pipe.readEnd(), STDIN_FILENO), STDIN_FILENO);
    ::testing::internal::CaptureStderr();
    { const NoScreenHost host(true); }
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    EXPECT_TRUE(said.starts_with("vantorel: cannot read the terminal's settings: ")) << said;
    EXPECT_TRUE(said.ends_with("; keys are read a line at a time\n")) << said;
}

}  // namespace
}  // namespace vantorel
