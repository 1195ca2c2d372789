#include "framework/api/exception_numbers.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

// The tests reach the framework's internals.
using namespace tessera;

namespace {

TEST(ExceptionNumbers, EachEscapedExceptionIsLoggedAsTheNearestErrorNumber) {
  EXPECT_EQ(tessera::ErrorNumberOf(std::bad_alloc()), 7);
  EXPECT_EQ(tessera::ErrorNumberOf(std::out_of_range("substr")), 9);
  EXPECT_EQ(tessera::ErrorNumberOf(std::length_error("reserve")), 14);
  EXPECT_EQ(tessera::ErrorNumberOf(std::overflow_error("sum")), 6);
  // Anything else, a derived logic error included, is an illegal function call.
  EXPECT_EQ(tessera::ErrorNumberOf(std::invalid_argument("stoi")), 5);
  EXPECT_EQ(tessera::ErrorNumberOf(std::system_error(std::make_error_code(std::errc::io_error))), 5);
}

}  // namespace
