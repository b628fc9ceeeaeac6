// afb120_compare_with_cat: times every afb120 subcommand against `cat INPUT >
// OUTPUT` over the same statement, alternating the two (and relvex for
// finsta on a raw file), and prints medians, the ratio, the time per
// movement, the peak resident memory beside the input's size, and whether
// each target is met.
//
//   afb120_compare_with_cat AFB120 RELVEX WORKDIR RUNS
//                           FRAMING:MOVEMENTS:INPUT [...]
//
// FRAMING is raw or lf. Outputs go to WORKDIR, on the input's file system;
// each is removed before its run so that every program creates its output.
// afb120 must find every input clean (check exits 0): the figures are those
// of sound statements.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "timing.h"

namespace {

using relvex::bench::cat_path;
using relvex::bench::file_size;
using relvex::bench::median;
using relvex::bench::now;
using relvex::bench::remove_file;
using relvex::bench::spawn;

constexpr const char* SUBCOMMANDS[] = {"check",  "show",    "json",
                                       "finsta", "camt053", "report"};
constexpr double MIB = 1048576.0;

struct Input {
  std::string framing;
  long long movements = 0;
  std::string path;
};

struct Run {
  double seconds = 0;
  long peak_rss_kib = 0;
};

// One timed run of args, standard output to stdout_path, output_path (if
// any) removed first.
Run timed(const std::vector<std::string>& args, const std::string& stdout_path,
          const std::string& output_path) {
  if (!output_path.empty()) remove_file(output_path);
  remove_file(stdout_path);
  Run run;
  const double start = now();
  const int status = spawn(args, stdout_path.c_str(), &run.peak_rss_kib);
  run.seconds = now() - start;
  if (status != 0) {
    std::fprintf(stderr, "afb120_compare_with_cat: %s %s gave %d on %s\n",
                 args[0].c_str(), args[1].c_str(), status, args.back().c_str());
    std::exit(1);
  }
  return run;
}

struct Contender {
  std::vector<std::string> args;
  std::string stdout_path;
  std::string output_path;
};

struct Figures {
  std::vector<double> medians;  // per contender
  long peak_rss_kib = 0;        // of the first contender
};

// A warm-up of each, then `runs` rounds, each starting with the next one.
Figures compare(const std::vector<Contender>& contenders, int runs) {
  const std::size_t n = contenders.size();
  for (const Contender& c : contenders) {
    (void)timed(c.args, c.stdout_path, c.output_path);
  }
  std::vector<std::vector<double>> times(n);
  Figures figures;
  for (int round = 0; round < runs; ++round) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (static_cast<std::size_t>(round) + k) % n;
      const Contender& c = contenders[i];
      const Run run = timed(c.args, c.stdout_path, c.output_path);
      times[i].push_back(run.seconds);
      if (i == 0) {
        figures.peak_rss_kib = std::max(figures.peak_rss_kib, run.peak_rss_kib);
      }
    }
  }
  for (const auto& t : times) figures.medians.push_back(median(t));
  return figures;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fputs(
        "usage: afb120_compare_with_cat AFB120 RELVEX WORKDIR RUNS "
        "FRAMING:MOVEMENTS:INPUT [...]\n",
        stderr);
    return 2;
  }
  const std::string afb120 = argv[1];
  const std::string relvex = argv[2];
  const std::string work = argv[3];
  const int runs = std::atoi(argv[4]);
  if (runs < 1) {
    std::fprintf(stderr, "afb120_compare_with_cat: bad runs '%s'\n", argv[4]);
    return 2;
  }
  std::vector<Input> inputs;
  for (int i = 5; i < argc; ++i) {
    const std::string described = argv[i];
    const std::size_t a = described.find(':');
    const std::size_t b = described.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) {
      std::fprintf(stderr, "afb120_compare_with_cat: bad input '%s'\n",
                   argv[i]);
      return 2;
    }
    inputs.push_back({described.substr(0, a),
                      std::atoll(described.substr(a + 1, b - a - 1).c_str()),
                      described.substr(b + 1)});
  }
  const std::string cat = cat_path();
  const std::string cat_out = work + "/afb120.cat";
  // Per subcommand and framing: the time per movement at each size.
  std::map<std::string, std::vector<double>> per_movement;
  bool all_met = true;
  bool any_large = false;
  for (const Input& input : inputs) {
    const double in_mib = static_cast<double>(file_size(input.path)) / MIB;
    std::printf("%lld movements, %s, input %.1f MiB:\n", input.movements,
                input.framing.c_str(), in_mib);
    for (const char* sub : SUBCOMMANDS) {
      const std::string name = sub;
      const bool writes_file =
          name == "finsta" || name == "camt053" || name == "report";
      const std::string output = work + "/afb120." + name;
      Contender program{{afb120, name, input.path},
                        work + "/afb120.stdout",
                        writes_file ? output : ""};
      if (writes_file) {
        program.args = {afb120, name, input.path, "-o", output};
      }
      // finsta refuses a statement whose message UNT cannot count (one
      // statement of 1 000 000 movements is one): said, and not timed.
      if (name == "finsta") {
        remove_file(output);
        long ignored = 0;
        if (spawn(program.args, program.stdout_path.c_str(), &ignored) != 0) {
          std::printf(
              "  %-8s refused this statement (its message above); "
              "not timed\n",
              sub);
          all_met = false;
          continue;
        }
      }
      std::vector<Contender> contenders{program,
                                        {{cat, input.path}, cat_out, ""}};
      const bool against_relvex = name == "finsta" && input.framing == "raw";
      if (against_relvex) {
        contenders.push_back({{relvex, "convert", input.path, work + "/r.edi"},
                              work + "/relvex.stdout",
                              work + "/r.edi"});
      }
      const Figures f = compare(contenders, runs);
      const double ratio = f.medians[0] / f.medians[1];
      const double rss_mib = static_cast<double>(f.peak_rss_kib) / 1024.0;
      const double ns =
          f.medians[0] * 1e9 / static_cast<double>(input.movements);
      per_movement[name + " " + input.framing].push_back(ns);
      const double ratio_target = name == "check" || name == "show" ? 2.0
                                  : name == "report"                ? 3.0
                                  : name == "finsta"
                                      ? 0.0  // judged against relvex
                                      : 5.0;
      const bool memory_met = rss_mib - in_mib <= 32.0;
      std::printf("  %-8s %9.1f ms | cat %8.1f ms | ratio %6.2f", sub,
                  f.medians[0] * 1e3, f.medians[1] * 1e3, ratio);
      bool met = memory_met;
      if (ratio_target > 0) {
        met = met && ratio <= ratio_target;
        std::printf(" (target <= %.0f: %s)", ratio_target,
                    verdict(ratio <= ratio_target));
      } else if (against_relvex) {
        const double vs = f.medians[0] / f.medians[2];
        met = met && vs <= 1.5;
        std::printf(
            " | relvex %8.1f ms, finsta/relvex %5.2f (target <= 1.5: %s)",
            f.medians[2] * 1e3, vs, verdict(vs <= 1.5));
      }
      std::printf(
          " | %7.1f ns/movement | peak RSS %7.1f MiB = input %+6.1f MiB"
          " (target <= +32: %s)\n",
          ns, rss_mib, rss_mib - in_mib, verdict(memory_met));
      if (input.movements >= 1'000'000) {
        any_large = true;
        all_met = all_met && met;
      }
      if (input.framing == "lf" && input.movements == 200'000 &&
          (name == "check" || name == "json")) {
        const double limit = name == "check" ? 75.0 : 185.0;
        const bool fast = f.medians[0] * 1e3 < limit;
        std::printf(
            "  %-8s 200 000 movements with line ends: %.1f ms (target "
            "< %.0f ms: %s)\n",
            sub, f.medians[0] * 1e3, limit, verdict(fast));
      }
    }
  }
  std::printf("time per movement across the sizes, raw median / N (ns):\n");
  for (const auto& [key, values] : per_movement) {
    double low = values[0], high = values[0];
    std::printf("  %-16s", key.c_str());
    for (std::size_t i = 0; i < values.size(); ++i) {
      low = std::min(low, values[i]);
      high = std::max(high, values[i]);
      std::printf("%s%.1f", i == 0 ? "" : " / ", values[i]);
    }
    std::printf("  max/min %.2f\n", high / low);
  }
  if (any_large) {
    std::printf("targets on the 1 000 000-movement statements: %s\n",
                all_met ? "all met" : "NOT all met (see above)");
  }
  return 0;
}
