// The kernels of kernel equating: one enum for the --kernel option, the
// kernel equating routines and the run's kernel columns.
#pragma once

namespace moldanix {

// kNone: no kernel equating (the option's default). The kernel equating
// refuses it; the lower routines of Kernel.h take it as the Gaussian.
enum class KernelMethod { kNone, kGaussian, kLogistic, kUniform };

// The kernel's name on the command line and in the outputs: "gaussian",
// "logistic", "uniform"; "none" when kernel equating is off.
inline const char* KernelMethodName(KernelMethod method) {
    switch (method) {
        case KernelMethod::kGaussian: return "gaussian";
        case KernelMethod::kLogistic: return "logistic";
        case KernelMethod::kUniform: return "uniform";
        case KernelMethod::kNone: break;
    }
    return "none";
}

}  // namespace moldanix
