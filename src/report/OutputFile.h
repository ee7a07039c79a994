// Destinations of the outputs: files written whole or not at all, the
// console, and memory (for tests); and file identity, so that no output can
// be written over an input or over another output.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace moldanix {

// Where the bytes of one output go. Put() appends; Finish() completes the
// destination once everything is written. Both return false on failure, and
// a failure is final.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual bool Put(std::string_view bytes) = 0;
    virtual bool Finish() = 0;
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

private:
    std::FILE* stream_;
};

// A named output file. A regular file, or a name that does not exist yet, is
// written to a temporary file in the same folder, which Finish() puts in
// place under the name once it is complete: until then the old file is
// untouched, and an output that is not finished (a failed write, a run that
// ends early or is killed) never replaces it. A symbolic link is followed and
// its target replaced. Anything else (a device, a pipe) is written in place.
class OutputFile final : public TextSink {
public:
    OutputFile() = default;
    ~OutputFile() override { Abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares `name` for writing; false when it cannot be written (an
    // existing file without write permission, a folder that does not exist).
    bool Open(const std::string& name);
    bool Put(std::string_view bytes) override;
    // Closes the file and, for a file written aside, puts it in place. False
    // when any write, the close or the replacement failed (the old file then
    // stays).
    bool Finish() override;
    // Drops an unfinished output: the temporary file is removed.
    void Abandon();

private:
    bool OpenInPlace(const std::string& name);
    bool LinkAs(const std::string& name);
    bool LinkTemporary();
    bool PutInPlace();
    void Close();

    int fd_ = -1;
    bool failed_ = false;
    bool replace_ = false;   // written aside, then put in place as target_
    bool existed_ = false;   // target_ was a file when opened
    bool unnamed_ = false;   // the temporary file has no name until Finish
    std::string target_;     // the file that is replaced
    std::string temp_;       // the temporary file's name, once it has one
};

// Hands out the destinations of a run by name; null when the output cannot
// be created. The run uses files; tests give memory or failing sinks.
class SinkOpener {
public:
    virtual ~SinkOpener() = default;
    virtual std::unique_ptr<TextSink> Open(const std::string& name) = 0;
};

class FileOpener final : public SinkOpener {
public:
    std::unique_ptr<TextSink> Open(const std::string& name) override;
};

// The absolute, normalised path of `name` with symbolic links resolved,
// also those of a final component that does not exist yet.
std::string ResolvedPath(const std::string& name);

// What identifies a file: its device and inode when it exists, its resolved
// path when it does not. Looked up once per name, compared many times.
struct FileIdentity {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    std::string resolved;  // only when it does not exist
};
FileIdentity IdentifyFile(const std::string& name);

// True when the two are the same file: the same device and inode when both
// exist, the same resolved path when neither does (a name that exists and
// one that does not are never the same file).
bool SameFile(const FileIdentity& a, const FileIdentity& b);
bool SameFile(const std::string& a, const std::string& b);

}  // namespace moldanix
