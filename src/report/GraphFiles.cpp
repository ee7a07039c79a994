#include "report/GraphFiles.h"

namespace moldanix {

GraphTemplate::GraphTemplate(const std::string& name, std::FILE* console) {
    in_ = std::fopen(name.c_str(), "r");
    if (in_) {
        // A name that opens but cannot be read (a folder, say) is no template.
        const int first = std::fgetc(in_);
        if (first == EOF && std::ferror(in_)) {
            std::fclose(in_);
            in_ = nullptr;
        } else if (first != EOF) {
            std::ungetc(first, in_);
        }
    }
    if (!in_) std::fprintf(console, "error in reading template");
}

GraphTemplate::~GraphTemplate() { Close(); }

void GraphTemplate::Close() {
    if (in_) std::fclose(in_);
    in_ = nullptr;
}

bool GraphTemplate::ReadPiece(std::string* piece) {
    piece->clear();
    if (!in_) return false;
    while (piece->size() < 255) {
        const int ch = std::fgetc(in_);
        if (ch == EOF) break;
        piece->push_back(static_cast<char>(ch));
        if (ch == '\n') break;
    }
    return !piece->empty();
}

template <class Stop>
void GraphTemplate::CopyThrough(const std::vector<ReportWriter*>& outs, Stop stop) {
    std::string piece;
    while (ReadPiece(&piece)) {
        for (ReportWriter* out : outs) out->write(piece);
        if (stop(piece)) return;
    }
}

void GraphTemplate::CopyThroughPercentLine(const std::vector<ReportWriter*>& outs) {
    CopyThrough(outs, [](const std::string& p) { return p[0] == '%'; });
}

void GraphTemplate::CopyThroughFifthL(const std::vector<ReportWriter*>& outs) {
    CopyThrough(outs, [](const std::string& p) { return p.size() >= 5 && p[4] == 'l'; });
}

void GraphTemplate::CopyRest(const std::vector<ReportWriter*>& outs) {
    CopyThrough(outs, [](const std::string&) { return false; });
}

GraphFiles::GraphFiles(std::FILE* c) : console(c) {}

void GraphFiles::Open() {
    pre = std::make_unique<GraphTemplate>("template_pre.sas", console);
    pre_eq = std::make_unique<GraphTemplate>("template_pre_eq.sas", console);
    post = std::make_unique<GraphTemplate>("template_post.sas", console);
    for (auto [writer, name] : {std::pair{&prex, "graph_pre_x.sas"}, std::pair{&prey, "graph_pre_y.sas"},
                                std::pair{&pree, "graph_pre_eq.sas"}, std::pair{&gpost, "graph_post.sas"}}) {
        if (!writer->create(name)) std::fprintf(console, "error in creating sas outfile");
    }
}

void GraphFiles::Finish(ReportWriter& out, const char* name) {
    if (!out.is_open()) return;
    if (!out.close()) failed.emplace_back(name);
}

}  // namespace moldanix
