// The live panel's socket layer on Linux (epoll); the same checks run under wine on Windows
// (tests/windows/windows_tests.cpp).
#include <gtest/gtest.h>

#include "poller_checks.h"

TEST(Poller, ReadinessWakeUpsChangesAndThePeersEndOnALoopbackConnection) {
    poller_checks::Run([](bool ok, const std::string& what) { EXPECT_TRUE(ok) << what; });
}
