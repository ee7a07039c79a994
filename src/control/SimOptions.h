// The run options record: every option of one run, from the control file and
// from the command line, handed to the run as one value. Defaults here; the
// control-file reader overwrites the entries its lines set, the command line
// the entries of its options.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "control/KernelMethod.h"

namespace moldanix {

// Limits of the command-line values.
inline constexpr int kMinBootstrap = 2;
inline constexpr int kMaxBootstrap = 100000;
inline constexpr int kMinThreads = 1;
inline constexpr int kMaxThreads = 1024;

// The files the command line asks for beside the report.
struct OutputOptions {
    bool csv = false;    // --csv: STEM_conversions.csv, STEM_distributions.csv, STEM_fit.csv
    bool svg = false;    // --svg: STEM_post.svg, STEM_pre_eq.svg, STEM_pre_x.svg, STEM_pre_y.svg
    bool select = false; // --select: STEM_selection.txt, STEM_selection.csv, and columns in the CSV tables
    bool html = false;   // --html: STEM.html, the whole run as one self-contained page
    std::string stem;    // --stem PATH: the stem of the optional files; empty: from the report's name
    bool no_sas = false; // --no-sas: no graph programs, and their templates are not read
};

// --kernel KERNEL and --kernel-penalty K: kernel equating beside the other
// methods (off by default), and the weight of its second bandwidth penalty.
struct KernelChoice {
    KernelMethod method = KernelMethod::kNone;
    double penalty = 0.0;  // K >= 0
    bool on() const { return method != KernelMethod::kNone; }
};

// Where the entries whose values the run checks were set, so that a message
// about a value can name its line (0: the entry kept its default): the
// control file as it was named and its line, or "command line" and the
// position of the --set argument.
struct ControlLines {
    std::string file;        // the control file, as it was named; empty: none was read
    long limit = 0;          // the Limit line
    long postsmoothing = 0;  // the Postsmoothing line
    long scale = 0;          // the Scale line
    long methods = 0;        // the Methods line
    // Where each of those lines is when not in `file` ("command line"); empty: in `file`.
    std::string limit_file, postsmoothing_file, scale_file, methods_file;
    const std::string& Where(const std::string& entry_file) const { return entry_file.empty() ? file : entry_file; }
};

// A control-file line of a common-item run: where it is (the file as it was
// named, or "command line" and the --set argument's position).
struct LineRef {
    std::string file;
    long line = 0;  // 0: no such line
    bool given() const { return line != 0; }
};

// The lines of a common-item (NEAT) run: Xgroup FILE KX KV, Ygroup FILE KY
// KV, Anchor internal|external, Weight W, Bivariate CX CV CXV ..., Rawscale
// FILE. A control file with an Xgroup line is such a run.
struct NeatOptions {
    std::string x_file, y_file;  // as written
    int kx = 0, kv_x = 0;        // the Xgroup line's KX and KV
    int ky = 0, kv_y = 0;        // the Ygroup line's KY and KV
    bool internal_anchor = true; // Anchor internal (false: external)
    double weight = 0.0;         // the Weight line's w1, when given
    std::vector<std::array<int, 3>> models;  // the Bivariate line's triples
    std::string rawscale_file;   // as written; empty: none
    LineRef xgroup, ygroup, anchor, weight_line, bivariate, rawscale;
};

// A line of either design's keywords, kept so that the run's design can be
// checked against them once every line is read.
struct KeywordUse {
    const char* word;  // the keyword as the messages name it: "Input", "Xgroup"
    bool neat;         // a keyword of the common-item design only
    LineRef where;
};

struct SimOptions {
    int32_t nrep = 0;         // --bootstrap N: bootstrap replications; 0: no bootstrap
    int32_t seed = 0;         // --seed S: bootstrap seed
    int threads = 0;          // --threads T: bootstrap worker threads; 0: the hardware concurrency
    bool strict = false;      // --strict: every warning is an error
    double smoothlimit = 0.005;              // the Limit line
    std::vector<double> smoothpara{0.25};    // the Postsmoothing line's S values
    std::vector<int16_t> degreepara;         // the Degrees line's degrees (read, not used)
    std::vector<int16_t> newpara;            // the New line's Form X degrees
    std::vector<int16_t> oldpara;            // the Old line's Form Y degrees
    int16_t smoothtype = 1;   // 1: the first S value may not exceed 1
    std::array<int16_t, 3> datacols{1, 2, 3};
    std::array<double, 3> scaleprop{1.0, 36.0, 1.0};
    bool scalegiven = false;  // a Scale line of the control file set scaleprop
    // The Methods line's methods (control/MethodNames.h), each once, in the
    // line's order; empty: no Methods line.
    std::vector<std::string> methods;
    OutputOptions outputs;    // --csv, --svg, --select, --html, --stem
    KernelChoice kernel;      // --kernel, --kernel-penalty
    ControlLines lines;       // the control-file lines of the checked entries
    NeatOptions neat;         // the common-item lines
    // The design-specific lines read (Input, Columns, New, Old, Degrees and
    // the common-item keywords), in order; the run's design is checked
    // against them (control/NeatOptions.h).
    std::vector<KeywordUse> design_lines;
};

}  // namespace moldanix
