// The bundled common-item example: 30-item forms with a 10-item anchor
// counted in the total, one bivariate table a group.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scoredata/BivariateTable.h"
#include "text/Diagnostics.h"

namespace moldanix::testing {

// The table of examples/neat/`name`, read as it must read (the first error
// named otherwise).
inline BivariateTable NeatExample(const char* name) {
    const std::string path = std::string(MOLDANIX_SOURCE_DIR) + "/examples/neat/" + name;
    BivariateTable t;
    Diagnostics diag;
    EXPECT_EQ(ReadBivariateTable(path, 30, 10, true, &t, &diag), BivariateReadStatus::kOk)
        << (diag.empty() ? std::string() : diag.items().front().Format());
    return t;
}

}  // namespace moldanix::testing
