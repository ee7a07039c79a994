// The four graph programs, built from templates with the run's data put in.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "report/ReportWriter.h"

namespace moldanix {

// A template read in the pieces that split lines are recognised in: at most
// 255 characters, through a line feed.
class GraphTemplate {
public:
    // Opens `name`; when it cannot be opened, prints "error in reading
    // template" to `console` and behaves as an empty template.
    GraphTemplate(const std::string& name, std::FILE* console);
    GraphTemplate(const GraphTemplate&) = delete;
    GraphTemplate& operator=(const GraphTemplate&) = delete;
    ~GraphTemplate();

    // Copies lines to every output up to and including the next split line
    // (first character "%"), or the end of the template.
    void CopyThroughPercentLine(const std::vector<ReportWriter*>& outs);
    // The same, up to the next line whose fifth character is "l".
    void CopyThroughFifthL(const std::vector<ReportWriter*>& outs);
    // Copies the rest of the template.
    void CopyRest(const std::vector<ReportWriter*>& outs);
    // Closes the template.
    void Close();

private:
    bool ReadPiece(std::string* piece);
    template <class Stop>
    void CopyThrough(const std::vector<ReportWriter*>& outs, Stop stop);

    std::FILE* in_ = nullptr;
};

// The graph programs of one run, in the working directory.
struct GraphFiles {
    GraphFiles(std::FILE* console);

    // Opens the templates and creates the graph files, in the fixed order;
    // a graph file that cannot be created is skipped with its message.
    void Open();

    // Closes a graph file; a write or close failure is remembered.
    void Finish(ReportWriter& out, const char* name);

    std::FILE* console;
    std::unique_ptr<GraphTemplate> pre, pre_eq, post;
    ReportWriter prex, prey, pree, gpost;
    std::vector<std::string> failed;  // graph files whose writing failed
};

}  // namespace moldanix
