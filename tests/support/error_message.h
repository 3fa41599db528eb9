// The message a call fails with, for tests that expect an exact error text.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "core/error.h"

namespace tessavon::setup::testing_support {

// Runs `body` and returns the message of the exception of type E it throws; fails the test otherwise.
template <typename E, typename Body>
std::string thrown_message(Body body) {
    try {
        body();
    } catch (const E& error) {
        return error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected exception: " << error.what();
        return {};
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

// The message of the SetupError that `call` throws, or a note that it threw none.
template <typename Call>
std::string setup_error_message(Call&& call) {
    try {
        call();
    } catch (const SetupError& error) {
        return error.what();
    }
    return "(no SetupError)";
}

// The message of any exception that `call` throws, or a note that it threw none.
template <typename Call>
std::string failure_message(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

}  // namespace tessavon::setup::testing_support
