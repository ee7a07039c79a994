// Output files: replaced whole or not at all, links followed, devices
// written in place; and file identity.
#include "report/OutputFile.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <set>
#include <string>

#include "support/RunFixtures.h"

namespace moldanix {
namespace {

namespace fs = std::filesystem;
using analysis_test::ReadFile;
using analysis_test::TempDir;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Until Finish the old file is untouched and no other name appears; Finish
// replaces it whole and keeps its permissions; an abandoned output leaves
// the old file and nothing else.
TEST(OutputFile, ReplacesAnExistingFileOnlyWhenFinished) {
    TempDir dir;
    const std::string path = dir.Write("report.txt", "earlier report\n");
    ::chmod(path.c_str(), 0640);
    {
        OutputFile f;
        ASSERT_TRUE(f.Open(path));
        ASSERT_TRUE(f.Put("new "));
        ASSERT_TRUE(f.Put("report\n"));
        EXPECT_EQ(ReadFile(path), "earlier report\n");
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"report.txt"});
        ASSERT_TRUE(f.Finish());
    }
    EXPECT_EQ(ReadFile(path), "new report\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    {
        OutputFile f;
        ASSERT_TRUE(f.Open(path));
        ASSERT_TRUE(f.Put("cut short"));
    }  // never finished
    EXPECT_EQ(ReadFile(path), "new report\n");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"report.txt"});
}

// A name that did not exist when the output was opened but was taken before
// it was finished is still replaced whole, and nothing else is left.
TEST(OutputFile, ANameTakenMeanwhileIsReplacedWhole) {
    TempDir dir;
    const fs::path path = dir.path() / "late.txt";
    OutputFile f;
    ASSERT_TRUE(f.Open(path.string()));
    ASSERT_TRUE(f.Put("ours\n"));
    dir.Write("late.txt", "written by someone else meanwhile\n");
    ASSERT_TRUE(f.Finish());
    EXPECT_EQ(ReadFile(path), "ours\n");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"late.txt"});
}

TEST(OutputFile, RemovesOnlyItsOwnTemporaryFilesThatAKilledRunLeft) {
    // A run killed between naming its temporary file and the rename leaves
    // ".NAME.tmp" and eight hexadecimal digits; writing NAME again removes
    // exactly those.
    TempDir dir;
    const std::string path = dir.Write("r.out", "earlier\n");
    dir.Write(".r.out.tmp0badf00d", "left by a killed run\n");
    dir.Write(".r.out.tmp12345", "not one of ours: too short\n");
    dir.Write(".r.out.tmpXYZXYZXY", "not one of ours: not hexadecimal\n");
    dir.Write(".other.tmp0badf00d", "another output's\n");
    OutputFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_TRUE(f.Put("new\n"));
    ASSERT_TRUE(f.Finish());
    EXPECT_EQ(ReadFile(path), "new\n");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"r.out", ".r.out.tmp12345", ".r.out.tmpXYZXYZXY",
                                                        ".other.tmp0badf00d"}));
}

TEST(OutputFile, CreatesANewFileWithTheUsualPermissions) {
    TempDir dir;
    const fs::path path = dir.path() / "new.txt";
    const mode_t mask = ::umask(022);
    OutputFile f;
    ASSERT_TRUE(f.Open(path.string()));
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(f.Put("text"));
    ASSERT_TRUE(f.Finish());
    ::umask(mask);
    EXPECT_EQ(ReadFile(path), "text");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A link stays a link; the file it names is replaced.
TEST(OutputFile, FollowsASymbolicLink) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    dir.Write("real/target.txt", "old");
    fs::create_symlink("real/target.txt", dir.path() / "link.txt");
    OutputFile f;
    ASSERT_TRUE(f.Open((dir.path() / "link.txt").string()));
    ASSERT_TRUE(f.Put("new"));
    ASSERT_TRUE(f.Finish());
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
    EXPECT_EQ(ReadFile(dir.path() / "real" / "target.txt"), "new");
    EXPECT_EQ(Names(dir.path() / "real"), std::set<std::string>{"target.txt"});
}

TEST(OutputFile, DevicesAreWrittenInPlaceAndTheirFailuresReported) {
    {
        OutputFile f;
        ASSERT_TRUE(f.Open("/dev/null"));
        EXPECT_TRUE(f.Put("gone"));
        EXPECT_TRUE(f.Finish());
    }
    if (fs::exists("/dev/full")) {
        OutputFile f;
        ASSERT_TRUE(f.Open("/dev/full"));
        f.Put(std::string(100000, 'x'));
        EXPECT_FALSE(f.Finish());
    }
}

TEST(OutputFile, NamesThatCannotBeWrittenAreRefused) {
    TempDir dir;
    OutputFile f;
    EXPECT_FALSE(f.Open((dir.path() / "no" / "such" / "folder.txt").string()));
    EXPECT_FALSE(f.Open(dir.path().string()));  // a folder
    if (::geteuid() != 0) {  // root may write any file
        const std::string locked = dir.Write("locked.txt", "keep");
        ::chmod(locked.c_str(), 0444);
        EXPECT_FALSE(f.Open(locked));
        EXPECT_EQ(ReadFile(locked), "keep");
    }
}

// Runs `body` in a child process that cannot write into folders it does not
// own (as root, it takes the unprivileged user 65534 first); returns the
// child's exit status, or -1 when it could not be run so.
template <class Body>
int RunUnprivileged(Body body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0)) {
            ::_exit(99);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A folder that takes no new file, holding a file that may be written: the
// file is never cut and written in place, it is left as it was and the
// output cannot be opened; a new name there cannot be opened either.
TEST(OutputFile, AFileInAFolderWithoutWritePermissionIsNotWrittenInPlace) {
    TempDir dir;
    fs::create_directory(dir.path() / "locked");
    const std::string kept = dir.Write("locked/report.txt", "earlier report\n");
    ::chmod(kept.c_str(), 0666);
    ::chmod((dir.path() / "locked").c_str(), 0555);
    ::chmod(dir.path().c_str(), 0755);
    const std::string fresh = (dir.path() / "locked" / "new.txt").string();
    const int status = RunUnprivileged([&] {
        OutputFile f;
        if (f.Open(kept)) {
            f.Put("new report\n");
            (void)f.Finish();
            return 1;  // written: it must not be
        }
        if (!f.failure().kept_existing || f.failure().error != EACCES) return 2;
        OutputFile g;
        if (g.Open(fresh)) return 3;
        if (g.failure().kept_existing || g.failure().error != EACCES) return 4;
        return 0;
    });
    ::chmod((dir.path() / "locked").c_str(), 0755);
    if (status == 99) GTEST_SKIP() << "the unprivileged user 65534 cannot be taken";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(kept), "earlier report\n");
    EXPECT_EQ(Names(dir.path() / "locked"), std::set<std::string>{"report.txt"});
}

// Just before an output is put in place its name is looked up again: a name
// that now leads to an input (a symbolic or a hard link put there during the
// run) is refused and recorded, and the input keeps its bytes.
TEST(OutputFile, ANameThatNowLeadsToAnInputIsNotPutInPlace) {
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        TempDir dir;
        const std::string data = dir.Write("d.dat", "the data\n");
        const std::string control = dir.Write("c.ctl", "Input d.dat\n");
        const std::string out = dir.Write("r.out", "earlier\n");
        InputGuard guard({control, data, ""});
        OutputFile f;
        ASSERT_TRUE(f.Open(out, &guard));
        ASSERT_TRUE(f.Put("the report\n"));
        fs::remove(out);
        if (hard) {
            fs::create_hard_link(data, out);
        } else {
            fs::create_symlink("d.dat", out);
        }
        EXPECT_FALSE(f.Finish());
        EXPECT_EQ(ReadFile(data), "the data\n");
        EXPECT_EQ(fs::is_symlink(out), !hard);
        const InputGuard::Clash clash = guard.clash();
        EXPECT_EQ(clash.output, out);
        EXPECT_EQ(clash.input, 1);
        EXPECT_EQ(clash.input_name, data);
        EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"c.ctl", "d.dat", "r.out"}));
    }
    // A name that leads to no input is put in place as usual.
    TempDir dir;
    const std::string data = dir.Write("d.dat", "the data\n");
    InputGuard guard({data});
    OutputFile f;
    ASSERT_TRUE(f.Open((dir.path() / "r.out").string(), &guard));
    ASSERT_TRUE(f.Put("the report\n"));
    EXPECT_TRUE(f.Finish());
    EXPECT_EQ(guard.clash().input, -1);
}

// A stream whose writes fail keeps the system's reason.
TEST(StreamSink, KeepsTheReasonOfAFailedWrite) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    StreamSink sink(full);
    (void)sink.Put(std::string(100000, 'x'));
    EXPECT_FALSE(sink.Finish());
    EXPECT_EQ(sink.error(), ENOSPC);
    std::fclose(full);
}

// A failed rename is a failed output: the old file stays.
TEST(OutputFile, AFailedRenameIsAFailure) {
    TempDir dir;
    const std::string path = dir.Write("out.txt", "old");
    OutputFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_TRUE(f.Put("new"));
    // The name becomes a non-empty folder: nothing can be renamed over it.
    fs::remove(path);
    fs::create_directory(path);
    dir.Write("out.txt/inside", "x");
    EXPECT_FALSE(f.Finish());
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});
}

TEST(SameFile, ByIdentityWhereFilesExistAndByResolvedPathOtherwise) {
    TempDir dir;
    const fs::path d = dir.path();
    dir.Write("a.txt", "a");
    dir.Write("b.txt", "a");  // same bytes, another file
    fs::create_directory(d / "sub");
    fs::create_hard_link(d / "a.txt", d / "hard.txt");
    fs::create_symlink("a.txt", d / "soft.txt");
    fs::create_symlink("missing.txt", d / "dangling.txt");
    fs::create_symlink("sub", d / "subdir");
    const std::string p = d.string() + "/";
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {p + "a.txt", p + "a.txt", true},
        {p + "a.txt", p + "sub/../a.txt", true},
        {p + "a.txt", p + "hard.txt", true},
        {p + "a.txt", p + "soft.txt", true},
        {p + "a.txt", p + "b.txt", false},
        {p + "missing.txt", p + "./missing.txt", true},
        {p + "missing.txt", p + "dangling.txt", true},
        {p + "subdir/new.txt", p + "sub/new.txt", true},
        {p + "missing.txt", p + "other.txt", false},
        {p + "a.txt", p + "missing.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace moldanix
