#include "export/Outputs.h"

#include <filesystem>

namespace moldanix {

std::string OutputStem(const std::string& outputFile) {
    if (outputFile.empty()) return "moldanix";
    const std::filesystem::path p(outputFile);
    return (p.parent_path() / p.stem()).string();
}

std::string BootstrapCsvName(const std::string& stem) { return stem + "_bootstrap.csv"; }
std::string BootstrapTxtName(const std::string& stem) { return stem + "_bootstrap.txt"; }

OutputPaths MakeOutputPaths(const std::string& outputFile, const SimOptions& options) {
    OutputPaths p;
    p.report = outputFile;
    // --stem is taken as it is written; the SVG plots then follow it too.
    const std::string& given = options.outputs.stem;
    const std::string stem = given.empty() ? OutputStem(outputFile) : given;
    const std::string svg = given.empty() ? std::string() : given + "_";
    if (options.outputs.csv) {
        p.csv_conversions = stem + "_conversions.csv";
        p.csv_distributions = stem + "_distributions.csv";
        p.csv_fit = stem + "_fit.csv";
    }
    if (options.outputs.svg) {
        p.svg_post = svg + "graph_post.svg";
        p.svg_pre_eq = svg + "graph_pre_eq.svg";
        p.svg_pre_x = svg + "graph_pre_x.svg";
        p.svg_pre_y = svg + "graph_pre_y.svg";
    }
    if (options.outputs.select) {
        p.selection_txt = stem + "_selection.txt";
        p.selection_csv = stem + "_selection.csv";
    }
    if (options.kernel.on()) {
        p.kernel_csv = stem + "_kernel.csv";
        p.kernel_summary_csv = stem + "_kernel_summary.csv";
        p.kernel_txt = stem + "_kernel.txt";
        if (options.outputs.svg) p.svg_kernel = svg + "graph_kernel.svg";
    }
    if (options.nrep > 0) {
        p.bootstrap_csv = BootstrapCsvName(stem);
        p.bootstrap_txt = BootstrapTxtName(stem);
    }
    if (options.outputs.html) p.html = stem + ".html";
    return p;
}

std::vector<std::string> OutputPaths::Templates() const {
    return {template_pre, template_pre_eq, template_post};
}

std::vector<std::string> OutputPaths::Outputs() const {
    std::vector<std::string> all;
    for (const std::string* name :
         {&report, &graph_pre_x, &graph_pre_y, &graph_pre_eq, &graph_post, &csv_conversions, &csv_distributions,
          &csv_fit, &svg_post, &svg_pre_eq, &svg_pre_x, &svg_pre_y, &selection_txt, &selection_csv,
          &kernel_csv, &kernel_summary_csv, &kernel_txt, &svg_kernel, &bootstrap_csv, &bootstrap_txt, &html}) {
        if (!name->empty()) all.push_back(*name);
    }
    return all;
}

std::optional<SameFileClash> FindSameFile(const std::vector<std::string>& inputs,
                                          const std::vector<std::string>& outputs) {
    std::vector<FileIdentity> in_ids, out_ids;
    for (const std::string& in : inputs) in_ids.push_back(in.empty() ? FileIdentity{} : IdentifyFile(in));
    for (const std::string& out : outputs) out_ids.push_back(IdentifyFile(out));
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i].empty() && SameFile(out_ids[k], in_ids[i])) {
                return SameFileClash{outputs[k], inputs[i], static_cast<int>(i)};
            }
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (SameFile(out_ids[k], out_ids[j])) return SameFileClash{outputs[k], outputs[j], -1};
        }
    }
    return std::nullopt;
}

bool WriteOutput(SinkOpener& files, const std::string& name, const std::function<void(ReportWriter&)>& fill,
                 std::vector<std::string>* failed) {
    std::unique_ptr<TextSink> sink = files.Open(name);
    bool ok = sink != nullptr;
    if (ok) {
        ReportWriter out(sink.get());
        fill(out);
        ok = out.close();
    }
    if (!ok && failed != nullptr) failed->push_back(name);
    return ok;
}

}  // namespace moldanix
