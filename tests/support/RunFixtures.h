// Helpers for the analysis-run tests: the shared test support and a
// reference moments routine.
#pragma once

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix::analysis_test {

using moldanix::testing::CaptureFile;
using moldanix::testing::Fmt;
using moldanix::testing::ReadFile;
using moldanix::testing::ScopedChdir;
using moldanix::testing::TempDir;

using moldanix::testing::RefMoments;

}  // namespace moldanix::analysis_test
