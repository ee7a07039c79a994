// The machine-readable tables of a common-item (NEAT) run: its conversions,
// the two groups' moments, the bivariate fits and the bootstrap standard
// errors. The CSV files are these tables' text, and the library hands the
// same tables to its callers.
#pragma once

#include <string>

#include "export/CsvTable.h"
#include "report/ReportWriter.h"
#include "run/NeatRun.h"

namespace moldanix {

// The phase the NEAT rows carry in the conversions and bootstrap tables.
inline constexpr const char* kNeatPhase = "neat";

// STEM_conversions.csv: per conversion column and Form X score 0..KX,
// phase,method,parameter,x_score,raw_equivalent,scale_unrounded,
// scale_rounded,se with phase "neat", the column's method name and
// parameter (NeatColumn), and se empty (a NEAT run has no analytic standard
// errors: they are in the bootstrap table). A column that is not given has
// its three equivalents empty.
CsvTable NeatConversionsTable(const NeatRunResults& res);

// STEM_neat_moments.csv: group,variable,mean,sd,skewness,kurtosis,n, one row
// each for X and V in the new-form group ("new") and Y and V in the old-form
// group ("old"); the moments divide by N, n is the group's total count.
CsvTable NeatMomentsTable(const NeatRunResults& res);

// STEM_neat_fit.csv: one row per group and Bivariate triple (the new-form
// group first): group,parameter,cx,cv,cxv,status,iterations,deviance,df,
// cells,parameters, the fitted form and anchor moments (form_mean ...
// anchor_kurtosis) and the fitted correlation; with --select (`select`)
// also g2,pearson,freeman_tukey,cressie_read,aic,bic,caic,max_ft_residual,
// empty where the fit has none. status is "converged", "not_converged",
// "failed", "invalid" or "no_memory".
CsvTable NeatFitTable(const NeatRunResults& res, bool select);

// STEM_bootstrap.csv of a NEAT run: the columns of the random-groups
// bootstrap table (phase,method,parameter,x_score,estimate,se_raw,bias_raw,
// se_scale_unrounded,se_scale_rounded), one row per conversion column and
// Form X score with phase "neat"; estimate is the full-sample raw
// equivalent. A column that is not given has its numbers empty.
CsvTable NeatBootstrapTable(const NeatRunResults& res);

// A column's name for people: the method's (NeatMethodTitle), then the
// presmoothing ("Tucker, C=3,3,1") or the S ("Frequency estimation, S=0.1").
std::string NeatColumnTitle(const NeatColumn& col);

// The status word of a bivariate fit in STEM_neat_fit.csv.
const char* NeatFitStatusName(BivariateFitStatus status);

}  // namespace moldanix
