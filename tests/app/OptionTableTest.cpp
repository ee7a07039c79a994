// Every row of the option table: listed by --help with its help text, parsed
// into its entry of the options record, its bad values refused with what it
// takes, and shown on the page's option line; a row without a case fails.
#include "control/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ProgramEntry.h"
#include "support/ProgramRun.h"

namespace moldanix {
namespace {

struct Case {
    OptionId id;
    std::string value;                                // a value the option takes; "" for a switch
    std::function<bool(const SimOptions&)> stored;    // the record holds it
    std::string bad = "";                             // a value it refuses; "" for a switch
    std::string takes = "";                           // what the refusal says it takes
};

std::vector<Case> Cases() {
    return {
        {OptionId::kCsv, "", [](const SimOptions& o) { return o.outputs.csv; }},
        {OptionId::kSvg, "", [](const SimOptions& o) { return o.outputs.svg; }},
        {OptionId::kSelect, "", [](const SimOptions& o) { return o.outputs.select; }},
        {OptionId::kHtml, "", [](const SimOptions& o) { return o.outputs.html; }},
        {OptionId::kBootstrap, "100000", [](const SimOptions& o) { return o.nrep == 100000; }, "1",
         "a whole number from 2 to 100000"},
        {OptionId::kSeed, "-2147483648", [](const SimOptions& o) { return o.seed == -2147483647 - 1; },
         "2147483648", "a whole number from -2147483648 to 2147483647"},
        {OptionId::kThreads, "1024", [](const SimOptions& o) { return o.threads == 1024; }, "0",
         "a whole number from 1 to 1024"},
        {OptionId::kKernel, "logistic", [](const SimOptions& o) { return o.kernel.method == KernelMethod::kLogistic; },
         "Gaussian", "gaussian, logistic or uniform"},
        {OptionId::kKernelPenalty, "2.5", [](const SimOptions& o) { return o.kernel.penalty == 2.5; }, "-1",
         "a number of 0 or more"},
        {OptionId::kStem, "out/run", [](const SimOptions& o) { return o.outputs.stem == "out/run"; }, "",
         "a path such as out/run"},
        {OptionId::kNoSas, "", [](const SimOptions& o) { return o.outputs.no_sas; }},
        // The settings and the console options are kept beside the record (CommandLineTest).
        {OptionId::kSet, "Limit 0.01", [](const SimOptions&) { return true; }, "Limit\n0.01",
         "one control-file line without a line break, such as \"Limit 0.01\""},
        {OptionId::kInput, "d.dat", [](const SimOptions&) { return true; }, "", "a path such as out/run"},
        {OptionId::kOutput, "r.out", [](const SimOptions&) { return true; }, "", "a path such as out/run"},
        {OptionId::kQuiet, "", [](const SimOptions&) { return true; }},
        {OptionId::kJson, "", [](const SimOptions&) { return true; }},
        {OptionId::kStrict, "", [](const SimOptions& o) { return o.strict; }},
        {OptionId::kHelp, "", [](const SimOptions&) { return true; }},
        {OptionId::kVersion, "", [](const SimOptions&) { return true; }},
    };
}

const Case* CaseOf(const std::vector<Case>& cases, OptionId id) {
    for (const Case& c : cases) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

TEST(OptionTable, EveryOptionIsParsedIntoItsEntryAndItsBadValuesAreRefused) {
    const std::vector<Case> cases = Cases();
    for (const OptionRow& row : OptionTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(&OptionRowOf(row.id), &row);
        const Case* c = CaseOf(cases, row.id);
        if (c == nullptr) {
            ADD_FAILURE() << "no case for the option " << row.name;
            continue;
        }
        const bool takes_value = row.kind != ValueKind::kNone;
        EXPECT_EQ(takes_value, !c->value.empty());
        std::vector<std::vector<std::string>> forms = {{"run.ctl", row.name}};
        if (takes_value) forms = {{"run.ctl", row.name, c->value}, {std::string(row.name) + "=" + c->value}};
        if (row.short_name != nullptr) forms.push_back({row.short_name});
        for (const auto& args : forms) {
            CommandLine cl;
            std::string error;
            ASSERT_TRUE(ParseCommandLine(args, &cl, &error)) << error;
            EXPECT_TRUE(cl.Given(row.id));
            EXPECT_TRUE(c->stored(cl.options));
        }
        // Without the option its entry keeps its default.
        CommandLine none;
        std::string error;
        ASSERT_TRUE(ParseCommandLine({"run.ctl"}, &none, &error));
        if (row.store != nullptr) {
            EXPECT_FALSE(c->stored(none.options));
        }

        CommandLine cl;
        if (takes_value) {
            EXPECT_FALSE(ParseCommandLine({std::string(row.name) + "=" + c->bad}, &cl, &error));
            EXPECT_EQ(error, std::string("moldanix: ") + row.name + " takes " + c->takes + ", not \"" + c->bad + "\"");
            EXPECT_FALSE(ParseCommandLine({row.name}, &cl, &error));
            EXPECT_EQ(error, std::string("moldanix: option ") + row.name +
                                 " needs a value (moldanix --help lists the options)");
        } else {
            EXPECT_FALSE(ParseCommandLine({std::string(row.name) + "=1"}, &cl, &error));
            EXPECT_EQ(error, std::string("moldanix: option ") + row.name + " takes no value, not \"" + row.name +
                                 "=1\" (moldanix --help lists the options)");
        }
    }
}

// --help lists every row in the table's order: its name (with its short
// form and its value's name) at the start of a line, then its help text.
TEST(OptionTable, HelpListsEveryRowWithItsHelpText) {
    const testing::RunOutcome help = testing::CallProgramMain({"--help"});
    ASSERT_EQ(help.status, 0);
    std::size_t at = help.console.find("\n  --csv ");
    ASSERT_NE(at, std::string::npos) << help.console;
    EXPECT_EQ(help.console.substr(at + 1), OptionUsageLines());
    for (const OptionRow& row : OptionTable()) {
        std::string label = std::string("\n  ") + (row.short_name != nullptr ? std::string(row.short_name) + ", " : "") +
                            row.name + (row.kind != ValueKind::kNone ? std::string(" ") + row.metavar : "") + "  ";
        const std::size_t here = help.console.find(label, at);
        ASSERT_NE(here, std::string::npos) << row.name;
        const std::string help_text = row.help;
        std::size_t from = here;
        for (std::size_t start = 0; start <= help_text.size();) {
            std::size_t end = help_text.find('\n', start);
            if (end == std::string::npos) end = help_text.size();
            const std::string line = help_text.substr(start, end - start) + "\n";
            from = help.console.find(line, from);
            ASSERT_NE(from, std::string::npos) << row.name << ": " << line;
            start = end + 1;
        }
        at = here + 1;
    }
}

// The page's option line: the options a run was given, in the page's order,
// a penalty only when there is one, the bootstrap's seed and threads only
// with the bootstrap.
TEST(OptionTable, ThePageLineShowsTheRunsOptionsInItsOrder) {
    SimOptions o;
    EXPECT_EQ(OptionLine(o), "");
    o.outputs.csv = o.outputs.svg = o.outputs.select = o.outputs.html = true;
    o.outputs.stem = "out/run";
    o.strict = true;
    o.kernel = {KernelMethod::kLogistic, 0.5};
    o.nrep = 7;
    o.seed = -3;
    o.threads = 2;
    EXPECT_EQ(OptionLine(o), "--csv --svg --select --html --kernel logistic --kernel-penalty 0.5 --bootstrap 7 "
                             "--seed -3 --threads 2");
    o.kernel.penalty = 0.0;
    o.nrep = 0;
    EXPECT_EQ(OptionLine(o), "--csv --svg --select --html --kernel logistic");
    o.kernel = {KernelMethod::kNone, 3.0};
    o.nrep = 2;
    o.threads = 0;
    o.outputs = {};
    EXPECT_EQ(OptionLine(o), "--bootstrap 2 --seed -3");
}

}  // namespace
}  // namespace moldanix
