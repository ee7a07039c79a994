// The control-file reader: keyword lines selected by their first letter(s).
#include "control/ReadControlFile.h"

#include <memory>
#include <vector>

#include "text/FileUtil.h"

namespace moldanix {

namespace {

// Longest control line before it is cut, and the splitter's limits for it.
constexpr int kMaxLineChars = 150;
constexpr int16_t kMaxFields = 20;
constexpr int16_t kMaxFieldBytes = 149;

constexpr const char* kConversionFailed = "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Where the values of one list entry go and how it fails.
template <typename T>
struct ListEntry {
    int16_t* count;
    T* values;
    int16_t missing_code;
    const char* missing_message;
    int16_t convert_code;
};

bool Convert(const std::string& field, int16_t* v) { return ScanInt16(field, v); }
bool Convert(const std::string& field, double* v) { return ScanDouble(field, v); }

// A list entry: 1 to 19 values, the count stored before the values are converted.
template <typename T>
int16_t ReadList(const std::vector<std::string>& fields, const ListEntry<T>& entry,
                 std::FILE* console) {
    const int nvalues = static_cast<int>(fields.size()) - 1;
    if (nvalues < 1) {
        std::fputs(entry.missing_message, console);
        return entry.missing_code;
    }
    *entry.count = static_cast<int16_t>(nvalues);
    for (int i = 0; i < nvalues; ++i) {
        if (!Convert(fields[static_cast<std::size_t>(i) + 1], &entry.values[i])) {
            std::fputs(kConversionFailed, console);
            return entry.convert_code;
        }
    }
    return 0;
}

// An entry of exactly three values.
template <typename T>
int16_t ReadTriple(const std::vector<std::string>& fields, T* values, int16_t count_code,
                   const char* count_message, int16_t convert_code, std::FILE* console) {
    if (fields.size() != 4) {
        std::fputs(count_message, console);
        return count_code;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!Convert(fields[i + 1], &values[i])) {
            std::fputs(kConversionFailed, console);
            return convert_code;
        }
    }
    return 0;
}

// Carries out one control line whose fields are `fields` (keyword first).
int16_t ApplyLine(const std::vector<std::string>& fields, SimOptions* options,
                  std::string* ifile, std::string* ofile, std::FILE* console) {
    std::string keyword = fields[0].substr(0, 3);
    for (char& c : keyword) c = UpperAscii(c);
    const bool has_value = fields.size() >= 2;
    switch (keyword[0]) {
        case 'C':
            return ReadTriple(fields, options->datacols.data(), 10,
                              "\n\a\a ERROR-->The number of columns to read is not exactly 3 "
                              "(new, old, scale). ",
                              11, console);
        case 'D':
            return ReadList(fields,
                            ListEntry<int16_t>{&options->degreenum, options->degreepara.data(), 6,
                                               "\n\a\a ERROR-->Presmoothing parameters missing "
                                               "or too many",
                                               7},
                            console);
        case 'I':
            if (!has_value) {
                std::fputs("\n \a\a ERROR-->Input file missing!", console);
                return 12;
            }
            *ifile = fields[1];
            return 0;
        case 'L':
            if (!has_value) {
                std::fputs("\n \a\a ERROR-->Postsmoothing Limit parameter missing!", console);
                return 2;
            }
            if (!ScanDouble(fields[1], &options->smoothlimit)) {
                std::fputs(kConversionFailed, console);
                return 3;
            }
            return 0;
        case 'N':
            return ReadList(fields,
                            ListEntry<int16_t>{&options->newnum, options->newpara.data(), 8,
                                               "\n\a\a ERROR-->Presmoothing New Form parameters "
                                               "missing or too many",
                                               9},
                            console);
        case 'O':
            if (keyword.size() < 2) return 0;
            if (keyword[1] == 'L') {
                return ReadList(fields,
                                ListEntry<int16_t>{&options->oldnum, options->oldpara.data(), 14,
                                                   "\n\a\a ERROR-->Presmoothing Old Form "
                                                   "parameters missing or too many",
                                                   15},
                                console);
            }
            if (keyword[1] == 'U') {
                if (!has_value) {
                    std::fputs("\n \a\a ERROR-->Output file missing!", console);
                    return 13;
                }
                *ofile = fields[1];
            }
            return 0;
        case 'P':
            return ReadList(fields,
                            ListEntry<double>{&options->smoothnum, options->smoothpara.data(), 4,
                                              "\n\a\a ERROR-->Postsmoothing parameters missing "
                                              "or too many",
                                              5},
                            console);
        case 'S':
            return ReadTriple(fields, options->scaleprop.data(), 16,
                              "\n\a\a ERROR-->The number of columns to read is not exactly 3 "
                              "(min, max, step). ",
                              17, console);
        default:
            return 0;
    }
}

}  // namespace

int16_t ReadControlFile(const std::string& cfile, SimOptions* options, std::string* ifile,
                        std::string* ofile, std::FILE* console, Diagnostics* diag) {
    (void)diag;
    std::unique_ptr<std::FILE, FileCloser> fp;
    // A name with a NUL in it names no file (the C string would be a different name).
    if (cfile.find('\0') == std::string::npos) fp.reset(std::fopen(cfile.c_str(), "r"));
    if (!fp) {
        std::fprintf(console, "\n \a\a ERROR-->Openning %s failed", cfile.c_str());
        return 1;
    }
    std::string line;
    std::vector<std::string> fields;
    while (!std::feof(fp.get()) && !std::ferror(fp.get())) {
        GetLine_LR_CR(line, kMaxLineChars, fp.get());
        if (line.empty() || line[0] == '#') continue;
        if (GetFields(kMaxFields, kMaxFieldBytes, line, fields) == 0) continue;
        const int16_t code = ApplyLine(fields, options, ifile, ofile, console);
        if (code != 0) return code;
    }
    // A name that opens but cannot be read (a folder, say) names no control file.
    if (std::ferror(fp.get())) {
        std::fprintf(console, "\n \a\a ERROR-->Openning %s failed", cfile.c_str());
        return 1;
    }
    return 0;
}

}  // namespace moldanix
