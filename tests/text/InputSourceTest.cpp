// The readers' input sources: a file and the same bytes held in memory read
// alike, and a name that is not there fails alike.
#include "text/InputSource.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::TempDir;

// Every byte of an open input, and whether the stream's error flag was set.
std::string ReadAll(const InputFile& f) {
    std::string bytes;
    char buf[7];  // small, so that a read crosses its end many times
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
    EXPECT_FALSE(std::ferror(f.get()));
    return bytes;
}

TEST(InputSource, MemoryAndFileGiveTheSameBytesAndTheSameFailure) {
    TempDir dir;
    MemorySource memory;
    for (const std::string& bytes :
         {std::string(), std::string("P 0.1\r\n"), std::string("a\0b\n\xEF\xBB\xBF", 7), std::string(10000, 'z')}) {
        memory.files["in.txt"] = bytes;
        const std::string path = dir.Write("in.txt", bytes);
        const InputFile held = memory.Open("in.txt");
        const InputFile file = FileSystem().Open(path);
        ASSERT_TRUE(held && file);
        EXPECT_EQ(ReadAll(held), bytes);
        EXPECT_EQ(ReadAll(file), bytes);
        // Opened again, it reads from its start.
        EXPECT_EQ(ReadAll(memory.Open("in.txt")), bytes);
    }
    errno = 0;
    EXPECT_EQ(memory.Open("absent.txt"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(FileSystem().Open((dir.path() / "absent.txt").string()), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace moldanix
