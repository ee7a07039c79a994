#include "report/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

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

// ".NAME.tmp", the start of the temporary names beside the file NAME.
std::string TemporaryPrefix(const std::string& target) {
    std::string prefix(1, '.');
    prefix.append(fs::path(target).filename().string());
    prefix.append(".tmp");
    return prefix;
}

// A name beside `target` that is unlikely to exist: ".NAME.tmp" and eight
// hexadecimal digits mixed from the process, the clock and a counter (a
// name that exists all the same is simply tried again by the caller).
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long h = ticks ^ (static_cast<unsigned long long>(::getpid()) << 32) ^
                           (static_cast<unsigned long long>(counter.fetch_add(1)) * 0x9e3779b97f4a7c15ULL);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(h));
    std::string name = TemporaryPrefix(target);
    name.append(suffix);
    return (fs::path(target).parent_path() / name).string();
}

// The names in `folder` that look like temporary files of ours (a dot, a
// name, ".tmp" and eight hexadecimal digits), listed once per folder and run:
// the stale ones can only be older than the run, and the run's own are
// named only between their linking and their rename.
std::vector<std::string> TemporaryLooking(const std::string& folder) {
    static std::mutex mutex;
    static std::map<std::string, std::vector<std::string>> listed;
    const std::lock_guard<std::mutex> lock(mutex);
    auto [at, fresh] = listed.try_emplace(folder);
    if (fresh) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::size_t n = name.size();
            if (n < 14 || name[0] != '.' || name.compare(n - 12, 4, ".tmp") != 0) continue;
            if (name.find_first_not_of("0123456789abcdef", n - 8) != std::string::npos) continue;
            at->second.push_back(name);
        }
    }
    return at->second;
}

// Removes the temporary files that an earlier run killed between naming its
// temporary file and putting it in place left beside `target` (names
// ".NAME.tmp" and eight hexadecimal digits, as TemporaryName makes them).
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = TemporaryPrefix(target);
    for (const std::string& name : TemporaryLooking(folder)) {
        if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = (fs::path(folder) / name).string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
}

// write(2) of all of `bytes`, going on after a partial write or a signal.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::atomic<BeforeReplaceHook> gBeforeReplace{nullptr};

}  // namespace

void SetBeforeReplaceHookForTesting(BeforeReplaceHook hook) { gBeforeReplace.store(hook); }

void StreamSink::Failed() {
    if (error_ == 0) error_ = errno;
}

bool StreamSink::Put(std::string_view bytes) {
    if (bytes.empty()) return true;
    if (stream_ == nullptr) return false;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) return true;
    Failed();
    return false;
}

bool StreamSink::Finish() {
    if (stream_ == nullptr) return false;
    errno = 0;
    if (std::fflush(stream_) == 0 && !std::ferror(stream_)) return true;
    Failed();
    return false;
}

InputGuard::InputGuard(const std::vector<std::string>& inputs) : names_(inputs) {
    for (const std::string& in : inputs) ids_.push_back(in.empty() ? FileIdentity{} : IdentifyFile(in));
}

int InputGuard::Find(const std::string& name) const {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return -1;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i].exists && ids_[i].device == static_cast<unsigned long long>(st.st_dev) &&
            ids_[i].inode == static_cast<unsigned long long>(st.st_ino)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void InputGuard::Record(const std::string& output, int input) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (clash_.input < 0) clash_ = Clash{output, input, names_[static_cast<std::size_t>(input)]};
}

InputGuard::Clash InputGuard::clash() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return clash_;
}

bool OutputFile::Fail(int error, bool kept_existing) {
    failure_.error = error;
    failure_.kept_existing = kept_existing;
    return false;
}

// A device, a pipe or a terminal: opened as it is, never created or cut. A
// name that has become a regular file meanwhile is not written in place.
bool OutputFile::OpenInPlace(const std::string& name) {
    fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return Fail(errno, false);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        Close();
        return Fail(EISDIR, false);
    }
    return true;
}

bool OutputFile::Open(const std::string& name, InputGuard* guard) {
    Abandon();
    failed_ = false;
    replace_ = existed_ = unnamed_ = false;
    failure_ = OpenFailure{};
    name_ = name;
    guard_ = guard;
    target_ = FollowLinks(name);
    temp_.clear();

    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Fail(EISDIR, false);
        if (!S_ISREG(st.st_mode)) return OpenInPlace(name);  // a device, a pipe, a terminal
        if (::access(target_.c_str(), W_OK) != 0) return Fail(errno, false);
        existed_ = true;
    } else if (errno != ENOENT) {
        return Fail(errno, false);
    }

    const std::string folder = FolderOf(target_);
    RemoveStaleTemporaries(target_);
    int fd = -1;
    int reason = 0;
#ifdef O_TMPFILE
    // An unnamed file: a process that is killed leaves nothing behind.
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    unnamed_ = fd >= 0;
#endif
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp_ = TemporaryName(target_);
        fd = ::open(temp_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        reason = errno;
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // The folder takes no new file: an existing file stays as it is
        // rather than being cut and written in place.
        temp_.clear();
        return Fail(reason, existed_);
    }
    if (existed_) {
        // The replacement keeps the old file's permissions and, where the
        // system allows it, its owner (each changed only where it differs).
        struct stat now {};
        const bool known = ::fstat(fd, &now) == 0;
        if (!known || (now.st_mode & 07777) != (st.st_mode & 07777)) (void)::fchmod(fd, st.st_mode & 07777);
        if (!known || now.st_uid != st.st_uid || now.st_gid != st.st_gid) (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    fd_ = fd;
    replace_ = true;
    return true;
}

bool OutputFile::Put(std::string_view bytes) {
    if (fd_ < 0 || failed_) return false;
    if (!WriteAll(fd_, bytes)) {
        failed_ = true;
        if (error_ == 0) error_ = errno;
    }
    return !failed_;
}

// Gives the unnamed file the name `name`: by its descriptor where the system
// allows it (newer kernels, or a privileged process), else through /proc.
// False with errno set (EEXIST when the name is taken).
bool OutputFile::LinkAs(const std::string& name) {
#ifdef O_TMPFILE
    if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
    (void)name;
    errno = ENOTSUP;
    return false;
#endif
}

// Gives the unnamed temporary file the name temp_, beside the target.
bool OutputFile::LinkTemporary() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_ = TemporaryName(target_);
        if (LinkAs(temp_)) return true;
        if (errno != EEXIST) break;
    }
    temp_.clear();
    return false;
}

// Puts the complete temporary file in place as target_. A name that did not
// exist is given to the unnamed file directly. An existing file is swapped
// with the temporary one in one step, where the system can, and the old file
// is then removed under the temporary name: unlike a rename over it, the
// swap does not make the file system write the new file's blocks out at
// once, which costs more than the rest of a short run. Where the swap is not
// available, the temporary file is renamed over the target.
bool OutputFile::PutInPlace() {
#ifdef O_TMPFILE
    // A name taken in the meantime is replaced like any existing file.
    if (unnamed_ && !existed_ && LinkAs(target_)) return true;
    if (unnamed_ && !LinkTemporary()) return false;
#endif
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat st {};
        if (::lstat(temp_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::unlink(temp_.c_str());  // the old file; a leftover is removed by the next run
            temp_.clear();
            return true;
        }
        // The name had become something else than a file: swap it back.
        (void)::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOENT) {
        return false;
    }
#endif
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    temp_.clear();
    return true;
}

void OutputFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool OutputFile::Finish() {
    if (fd_ < 0) return false;
    bool ok = !failed_;
    // A named file is closed before it is put in place, so that an error
    // the close reports keeps the old file. An unnamed one stays open until
    // it is named, when complete, just before it is put in place: the
    // shorter the time a name exists, the less a killed run can leave
    // behind.
    const auto note = [this] {
        if (error_ == 0) error_ = errno;
    };
    if (!unnamed_ && ::close(fd_) != 0) {
        ok = false;
        note();
    }
    if (replace_) {
        if (ok) {
            if (const BeforeReplaceHook hook = gBeforeReplace.load()) hook(name_);
            // The name may have been changed since the output was opened: it
            // must not now lead to an input.
            const int input = guard_ != nullptr ? guard_->Find(name_) : -1;
            if (input >= 0) {
                guard_->Record(name_, input);
                ok = false;
            }
        }
        if (ok && !PutInPlace()) {
            ok = false;
            note();
        }
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        replace_ = false;
    }
    if (unnamed_ && ::close(fd_) != 0) {
        ok = false;
        note();
    }
    fd_ = -1;
    failed_ = !ok;
    return ok;
}

void OutputFile::Abandon() {
    Close();
    if (replace_ && !temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    replace_ = false;
}

std::unique_ptr<TextSink> FileOpener::Open(const std::string& name) {
    auto file = std::make_unique<OutputFile>();
    last_ = OpenFailure{};
    if (!file->Open(name, guard_.get())) {
        last_ = file->failure();
        return nullptr;
    }
    return file;
}

bool IsStreamDevice(const std::string& name) {
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0) return false;
    return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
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
