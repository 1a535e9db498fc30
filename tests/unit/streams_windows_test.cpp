// The Windows standard streams where Wine can stage them: handles that are
// missing or no longer valid, and the system's error messages.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>

#include "platform/streams.hpp"

namespace kestrawn {
namespace {

using platform::error_kind;

// The streams look at their handles on first use, so this one test sets them
// all up before anything else in the process touches them.
TEST(windows_streams, missing_and_invalid_handles_read_as_the_end_and_write_as_a_sink) {
    const HANDLE closed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(::CloseHandle(closed), 0);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, nullptr);
    ::SetStdHandle(STD_OUTPUT_HANDLE, closed);
    ::SetStdHandle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);

    std::array<char, 16> buffer{};
    const auto read = platform::standard_input().read(buffer);
    const auto written = platform::standard_output().write("into nothing\n");
    const auto reported = platform::standard_error().write("nowhere\n");

    ::SetStdHandle(STD_INPUT_HANDLE, input);
    ::SetStdHandle(STD_OUTPUT_HANDLE, output);
    ::SetStdHandle(STD_ERROR_HANDLE, error);
    ASSERT_TRUE(read.has_value()) << read.error().describe();
    EXPECT_EQ(read.value(), 0U);
    EXPECT_TRUE(written.has_value()) << written.error().describe();
    EXPECT_TRUE(reported.has_value()) << reported.error().describe();
}

TEST(windows_errors, carry_the_system_message_without_its_line_end_and_the_code) {
    const auto error = platform::io_error::from_os(ERROR_ACCESS_DENIED);
    EXPECT_EQ(error.kind, error_kind::permission_denied);
    EXPECT_EQ(error.os_code, 5);
    ASSERT_FALSE(error.message().empty());
    EXPECT_EQ(error.message().find_first_of("\r\n"), std::string::npos) << error.message();
    EXPECT_TRUE(error.describe().ends_with(" (os error 5)")) << error.describe();
    EXPECT_EQ(platform::io_error::from_os(ERROR_BROKEN_PIPE).kind, error_kind::broken_pipe);
    EXPECT_EQ(platform::io_error::from_os(ERROR_DISK_FULL).kind, error_kind::storage_full);
}

}  // namespace
}  // namespace kestrawn
