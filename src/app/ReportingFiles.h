// The outputs of a run as the user sees them fail: each output that cannot
// be opened, or cannot be written, named on standard error with the
// system's reason, and the outputs completed recorded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/OutputFile.h"
#include "text/Diagnostics.h"
#include "text/Outcome.h"

namespace moldanix {

// The system's text for an errno value; "reason unknown" for 0.
std::string Reason(int error);

// Why an output could not be opened, for its line on standard error.
std::string OpenFailureText(const std::string& name, const OpenFailure& f);

// With --strict, the refusal of a run that gave warnings (code 40), with its
// line on standard error; none when `diag` counts no warning.
std::optional<Outcome> RefuseStrictWarnings(Diagnostics* diag);

// The same-file refusal of `output`, after the console text `before`, and its
// line on standard error: `other` is an input of the kind `input_kind` ("the
// data file"), or another output of the run when that is empty; `at_start`:
// found before anything was written, else when the output was to be put in
// place.
Outcome SameFileRefusal(const std::string& output, const std::string& other, const std::string& input_kind,
                        bool at_start, std::string before, Diagnostics* diag);

// An output that names itself on standard error, with the system's reason,
// when a write to it or its completion fails (a full disk, say); an output
// refused because its name came to lead to an input has its own message.
// With a list, it adds its name to the list once it is completed.
class ReportingSink final : public TextSink {
public:
    ReportingSink(std::unique_ptr<TextSink> inner, std::string name, SinkOpener& opener, Diagnostics* diag,
                  std::vector<std::string>* written)
        : inner_(std::move(inner)), name_(std::move(name)), opener_(opener), diag_(diag), written_(written) {}
    bool Put(std::string_view bytes) override { return inner_->Put(bytes); }
    bool Finish() override {
        const bool ok = inner_->Finish();
        if (ok && written_ != nullptr) written_->push_back(name_);
        if (!ok && diag_ != nullptr && opener_.Clash().output != name_) {
            diag_->Error(name_, 0,
                         "writing the file failed: " + Reason(inner_->error()) +
                             (IsStreamDevice(name_) ? std::string()
                                                    : std::string("; a file of that name from an earlier run, if "
                                                                  "there was one, is left as it was")));
        }
        return ok;
    }
    int error() const override { return inner_->error(); }

private:
    std::unique_ptr<TextSink> inner_;
    std::string name_;
    SinkOpener& opener_;
    Diagnostics* diag_;
    std::vector<std::string>* written_;
};

// Opens through another opener and names each output that cannot be opened,
// or cannot be written, on standard error, with the reason; with a list,
// records each output completed.
class ReportingOpener final : public SinkOpener {
public:
    ReportingOpener(SinkOpener& inner, Diagnostics* diag, std::vector<std::string>* written)
        : inner_(inner), diag_(diag), written_(written) {}
    std::unique_ptr<TextSink> Open(const std::string& name) override {
        std::unique_ptr<TextSink> sink = inner_.Open(name);
        if (!sink) {
            if (diag_ != nullptr) diag_->Error(name, 0, OpenFailureText(name, inner_.LastFailure()));
            return sink;
        }
        return std::make_unique<ReportingSink>(std::move(sink), name, inner_, diag_, written_);
    }
    OpenFailure LastFailure() const override { return inner_.LastFailure(); }
    InputGuard::Clash Clash() const override { return inner_.Clash(); }

private:
    SinkOpener& inner_;
    Diagnostics* diag_;
    std::vector<std::string>* written_;
};

}  // namespace moldanix
