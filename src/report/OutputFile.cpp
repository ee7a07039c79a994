#include "report/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace moldanix {

namespace fs = std::filesystem;

namespace {

// Follows the symbolic links of the final component of `name` (a bounded
// number of them, as the system does); the name itself when it is none.
std::string FollowLinks(const std::string& name) {
    fs::path p(name);
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

// The folder a file of this name lives in ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// A name beside `target` that is unlikely to exist: ".NAME.tmp" and a
// random suffix.
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 gen(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    const fs::path p(target);
    const unsigned r = gen() ^ (counter.fetch_add(1) * 2654435761u);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", r);
    return (p.parent_path() / ("." + p.filename().string() + ".tmp" + suffix)).string();
}

// Removes the temporary files that an earlier run killed between naming its
// temporary file and renaming it over `target` left beside it (names
// ".NAME.tmp" and eight hexadecimal digits, as TemporaryName makes them).
void RemoveStaleTemporaries(const std::string& target) {
    const fs::path p(target);
    const std::string prefix = "." + p.filename().string() + ".tmp";
    std::error_code ec;
    fs::directory_iterator it(FolderOf(target), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
    }
}

}  // namespace

bool StreamSink::Put(std::string_view bytes) {
    if (bytes.empty()) return true;
    return stream_ != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
}

bool StreamSink::Finish() {
    return stream_ != nullptr && std::fflush(stream_) == 0 && !std::ferror(stream_);
}

bool OutputFile::OpenInPlace(const std::string& name) {
    file_ = std::fopen(name.c_str(), "w");
    return file_ != nullptr;
}

bool OutputFile::Open(const std::string& name) {
    Abandon();
    failed_ = false;
    replace_ = unnamed_ = false;
    target_ = FollowLinks(name);
    temp_.clear();

    struct stat st {};
    bool exists = false;
    if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return OpenInPlace(name);  // a device, a pipe, a folder
        if (::access(target_.c_str(), W_OK) != 0) return false;
        exists = true;
    } else if (errno != ENOENT) {
        return OpenInPlace(name);
    }

    const std::string folder = FolderOf(target_);
    RemoveStaleTemporaries(target_);
    int fd = -1;
#ifdef O_TMPFILE
    // An unnamed file: a process that is killed leaves nothing behind.
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    unnamed_ = fd >= 0;
#endif
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp_ = TemporaryName(target_);
        fd = ::open(temp_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // The folder takes no new file: write the name in place, as the
        // only way left to write it.
        temp_.clear();
        return OpenInPlace(name);
    }
    if (exists) {
        // The replacement keeps the old file's permissions and, where the
        // system allows it, its owner.
        (void)::fchmod(fd, st.st_mode & 07777);
        (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
        ::close(fd);
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    replace_ = true;
    return true;
}

bool OutputFile::Put(std::string_view bytes) {
    if (file_ == nullptr || failed_) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    return !failed_;
}

bool OutputFile::LinkTemporary(int fd) {
#ifdef O_TMPFILE
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_ = TemporaryName(target_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == EEXIST) continue;
        if (::linkat(fd, "", AT_FDCWD, temp_.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != EEXIST) break;
    }
#else
    (void)fd;
#endif
    temp_.clear();
    return false;
}

bool OutputFile::Finish() {
    if (file_ == nullptr) return false;
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    // An unnamed file keeps a descriptor of its own past the close, so that
    // it is named only just before the rename: the shorter the time a name
    // exists, the less a killed run can leave behind.
    int unnamed_fd = -1;
    if (ok && replace_ && unnamed_) {
        unnamed_fd = ::dup(::fileno(file_));
        if (unnamed_fd < 0) ok = false;
    }
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (replace_) {
        if (ok && unnamed_) ok = LinkTemporary(unnamed_fd);
        if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
        if (!ok && !temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        replace_ = false;
    }
    if (unnamed_fd >= 0) ::close(unnamed_fd);
    failed_ = !ok;
    return ok;
}

void OutputFile::Abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (replace_ && !temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    replace_ = false;
}

std::unique_ptr<TextSink> FileOpener::Open(const std::string& name) {
    auto file = std::make_unique<OutputFile>();
    if (!file->Open(name)) return nullptr;
    return file;
}

std::string ResolvedPath(const std::string& name) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(name), ec);
    if (ec) p = fs::path(name);
    p = FollowLinks(p.string());
    const fs::path resolved = fs::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : resolved).string();
}

FileIdentity IdentifyFile(const std::string& name) {
    FileIdentity id;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        id.exists = true;
        id.device = static_cast<unsigned long long>(st.st_dev);
        id.inode = static_cast<unsigned long long>(st.st_ino);
    } else {
        id.resolved = ResolvedPath(name);
    }
    return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists != b.exists) return false;
    if (a.exists) return a.device == b.device && a.inode == b.inode;
    return a.resolved == b.resolved;
}

bool SameFile(const std::string& a, const std::string& b) { return SameFile(IdentifyFile(a), IdentifyFile(b)); }

}  // namespace moldanix
