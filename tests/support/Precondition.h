// A caller's bug that a routine refuses: a debug build stops at the
// routine's assertion, a release build returns the failing status.
#pragma once

#include <gtest/gtest.h>

#ifdef NDEBUG
#define EXPECT_REFUSED(call, status) EXPECT_EQ((call), (status))
#else
#define EXPECT_REFUSED(call, status)                          \
    do {                                                      \
        static_cast<void>(status);                            \
        EXPECT_DEATH(static_cast<void>(call), "Assertion");   \
    } while (0)
#endif
