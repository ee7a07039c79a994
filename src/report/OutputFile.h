// Destinations of the outputs: files written whole or not at all, the
// console, and memory (for tests); and file identity, so that no output can
// be written over an input or over another output.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <mutex>

namespace moldanix {

// What identifies a file: its device and inode when it exists, its resolved
// path when it does not. Looked up once per name, compared many times.
struct FileIdentity {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    std::string resolved;  // only when it does not exist
};
FileIdentity IdentifyFile(const std::string& name);

// Where the bytes of one output go. Put() appends; Finish() completes the
// destination once everything is written. Both return false on failure, and
// a failure is final.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual bool Put(std::string_view bytes) = 0;
    virtual bool Finish() = 0;
    // The system's errno of the first failed write, close or replacement;
    // 0: none, or unknown.
    virtual int error() const { return 0; }
};

// Bytes kept in memory.
class StringSink final : public TextSink {
public:
    bool Put(std::string_view bytes) override {
        text.append(bytes);
        return true;
    }
    bool Finish() override {
        finished = true;
        return true;
    }
    std::string text;
    bool finished = false;
};

// An open stream that is not ours to close (the console); Finish flushes it.
class StreamSink final : public TextSink {
public:
    explicit StreamSink(std::FILE* stream) : stream_(stream) {}
    bool Put(std::string_view bytes) override;
    bool Finish() override;
    // The system's errno of the first failed write or flush; 0: none, or
    // unknown.
    int error() const override { return error_; }

private:
    void Failed();
    std::FILE* stream_;
    int error_ = 0;
};

// The inputs of a run that no output may be put in place over, looked up
// once when the run starts; an output whose name leads to one of them just
// before it is put in place is refused and recorded here.
class InputGuard {
public:
    explicit InputGuard(const std::vector<std::string>& inputs);
    // The index into the inputs of the file `name` now is; -1 when it is
    // none of them.
    int Find(const std::string& name) const;
    void Record(const std::string& output, int input);
    // The first output refused so far (its name and the index of the input);
    // input -1: none.
    struct Clash {
        std::string output;
        int input = -1;
        std::string input_name;
    };
    Clash clash() const;

private:
    std::vector<std::string> names_;
    std::vector<FileIdentity> ids_;
    mutable std::mutex mutex_;
    Clash clash_;
};

// Called with the output's name just before a finished output is checked
// and put in place; tests use it to change the name at that moment.
using BeforeReplaceHook = void (*)(const std::string& name);
void SetBeforeReplaceHookForTesting(BeforeReplaceHook hook);

// Why an output could not be opened: the system's errno, and whether an
// existing file was left as it was because no temporary file could be made
// beside it.
struct OpenFailure {
    int error = 0;
    bool kept_existing = false;
};

// A named output file. A regular file, or a name that does not exist yet, is
// written to a temporary file in the same folder, which Finish() puts in
// place under the name once it is complete: until then the old file is
// untouched, and an output that is not finished (a failed write, a run that
// ends early or is killed) never replaces it. A symbolic link is followed and
// its target replaced. Only a device, a pipe, a socket or a terminal is
// written in place; a regular file never is: where no temporary file can be
// made beside it, the output cannot be opened.
class OutputFile final : public TextSink {
public:
    OutputFile() = default;
    ~OutputFile() override { Abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares `name` for writing; false when it cannot be written (an
    // existing file without write permission, a folder that does not exist,
    // a folder that takes no temporary file), with the reason in failure().
    // With a guard, Finish refuses to put the output in place when its name
    // then leads to one of the guard's inputs.
    bool Open(const std::string& name, InputGuard* guard = nullptr);
    const OpenFailure& failure() const { return failure_; }
    bool Put(std::string_view bytes) override;
    // Closes the file and, for a file written aside, puts it in place. False
    // when any write, the close or the replacement failed (the old file then
    // stays).
    bool Finish() override;
    int error() const override { return error_; }
    // Drops an unfinished output: the temporary file is removed.
    void Abandon();

private:
    bool OpenInPlace(const std::string& name);
    bool Fail(int error, bool kept_existing);
    bool LinkAs(const std::string& name);
    bool LinkTemporary();
    bool PutInPlace();
    void Close();

    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;          // errno of the first failure after opening
    bool replace_ = false;   // written aside, then put in place as target_
    bool existed_ = false;   // target_ was a file when opened
    bool unnamed_ = false;   // the temporary file has no name until Finish
    std::string target_;     // the file that is replaced
    std::string temp_;       // the temporary file's name, once it has one
    std::string name_;       // the name as given
    InputGuard* guard_ = nullptr;
    OpenFailure failure_;
};

// Hands out the destinations of a run by name; null when the output cannot
// be created. The run uses files; tests give memory or failing sinks.
class SinkOpener {
public:
    virtual ~SinkOpener() = default;
    virtual std::unique_ptr<TextSink> Open(const std::string& name) = 0;
    // Why the last Open that gave null failed, where known.
    virtual OpenFailure LastFailure() const { return {}; }
    // The first output refused because its name led to an input just before
    // it was put in place; input -1: none.
    virtual InputGuard::Clash Clash() const { return {}; }
};

// Output files; with inputs, none of them is put in place over one of them.
class FileOpener final : public SinkOpener {
public:
    FileOpener() = default;
    explicit FileOpener(const std::vector<std::string>& inputs) : guard_(std::make_unique<InputGuard>(inputs)) {}
    std::unique_ptr<TextSink> Open(const std::string& name) override;
    OpenFailure LastFailure() const override { return last_; }
    InputGuard::Clash Clash() const override { return guard_ ? guard_->clash() : InputGuard::Clash{}; }

private:
    std::unique_ptr<InputGuard> guard_;
    OpenFailure last_;
};

// True when `name` (links followed) is a device, a pipe, a socket or a
// terminal: something written as a stream, not a file with a folder.
bool IsStreamDevice(const std::string& name);

// The absolute, normalised path of `name` with symbolic links resolved,
// also those of a final component that does not exist yet.
std::string ResolvedPath(const std::string& name);


// True when the two are the same file: the same device and inode when both
// exist, the same resolved path when neither does (a name that exists and
// one that does not are never the same file).
bool SameFile(const FileIdentity& a, const FileIdentity& b);
bool SameFile(const std::string& a, const std::string& b);

}  // namespace moldanix
