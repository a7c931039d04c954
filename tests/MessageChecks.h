#pragma once

// The exact-message check for thrown RsStrings: the core's messages are matched
// word for word, so a test names the whole text.

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "AllocationCounters.h"
#include "serial/RsString.h"

// Runs `call` and succeeds only when it throws an RsString whose text is exactly
// `message`.
template <typename Call>
::testing::AssertionResult throwsRsString(Call&& call, const std::string& message)
{
    try {
        call();
    } catch (const RsString& error) {
        if (message == error.c_str())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "threw \"" << error.c_str() << "\"\n  expected \"" << message << "\"";
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure()
               << "threw a std::exception (" << error.what() << ") instead of \"" << message
               << "\"";
    } catch (...) {
        return ::testing::AssertionFailure()
               << "threw something other than an RsString instead of \"" << message << "\"";
    }
    return ::testing::AssertionFailure() << "threw nothing; expected \"" << message << "\"";
}

#define EXPECT_THROWS_MESSAGE(statement, message) \
    EXPECT_TRUE(throwsRsString([&] { statement; }, message))

// The same, with every allocation request of exactly `bytes` bytes failing while
// `statement` runs (see FailingAllocations below).
#define EXPECT_THROWS_MESSAGE_WHEN_FAILING(bytes, statement, message) \
    EXPECT_TRUE(throwsRsString([&] { FailingAllocations failing(bytes); statement; }, message))
