// The check that a status enum describes each of its values in words of its
// own: a value left out of Describe's switch, or two values given one text,
// would make a message say the wrong thing.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

namespace moldanix::testing {

// `all` lists every enumerator of Status.
template <class Status>
void ExpectEachStatusDescribed(std::initializer_list<Status> all) {
    std::set<std::string> seen;
    for (const Status status : all) {
        const std::string text = Describe(status);
        EXPECT_FALSE(text.empty()) << static_cast<int>(status);
        EXPECT_NE(text, "unknown status") << static_cast<int>(status);
        EXPECT_TRUE(seen.insert(text).second) << "\"" << text << "\" describes two statuses";
    }
    EXPECT_STREQ(Describe(static_cast<Status>(static_cast<int>(all.size()) + 7)), "unknown status");
}

}  // namespace moldanix::testing
