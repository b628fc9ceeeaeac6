// SPDX-License-Identifier: MIT
// afb120_compare_with_cat: times every afb120 subcommand against `cat INPUT >
// OUTPUT` over the same statement, alternating them, and prints medians, the
// ratio, the time per movement, the peak resident memory beside the input's
// size, and whether each target is met. Each writer (every subcommand but
// check) is also timed against `cat` of its own output, the cost of writing
// its bytes, and finsta against relvex.
//
//   afb120_compare_with_cat AFB120 RELVEX WORKDIR RUNS
//                           SHAPE:FRAMING:MOVEMENTS:INPUT[:RELVEX_INPUT] [...]
//
// SHAPE names the statements (easy, realistic); FRAMING is raw or lf. relvex
// converts RELVEX_INPUT beside finsta's run, when given: relvex converts the
// first statement of a file only, so a file of several statements is matched
// by the same movements in one statement. Every output goes to standard
// output (finsta and camt053 with -o -), sent to a file in WORKDIR, on the
// input's file system. afb120 must find every input sound (check exits 0).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "timing.h"

namespace {

using relvex::bench::cat_path;
using relvex::bench::die;
using relvex::bench::file_size;
using relvex::bench::median;
using relvex::bench::now;
using relvex::bench::remove_file;
using relvex::bench::spawn;

constexpr const char* SUBCOMMANDS[] = {"check", "show",   "json",
                                       "csv",   "finsta", "camt053",
                                       "mt940", "ofx",    "report"};
constexpr double MIB = 1048576.0;

struct Input {
  std::string shape;
  std::string framing;
  long long movements = 0;
  std::string path;
  std::string relvex_path;  // empty: relvex is not run beside finsta
};

struct Run {
  double seconds = 0;
  long peak_rss_kib = 0;
};

// Where the programs' standard error goes: their warnings, which every run
// repeats, are shown only when a run fails.
std::string stderr_path;

void show_stderr() {
  std::FILE* in = std::fopen(stderr_path.c_str(), "r");
  if (in == nullptr) return;
  char line[512];
  for (int n = 0; n < 10 && std::fgets(line, sizeof line, in) != nullptr; ++n)
    std::fprintf(stderr, "    %s", line);
  std::fclose(in);
}

// One timed run of args, standard output to stdout_path.
Run timed(const std::vector<std::string>& args,
          const std::string& stdout_path) {
  remove_file(stdout_path);
  Run run;
  const double start = now();
  const int status =
      spawn(args, stdout_path.c_str(), &run.peak_rss_kib, stderr_path.c_str());
  run.seconds = now() - start;
  if (status != 0) {
    std::fprintf(stderr, "afb120_compare_with_cat: %s %s gave %d on %s:\n",
                 args[0].c_str(), args[1].c_str(), status, args[2].c_str());
    show_stderr();
    std::exit(1);
  }
  return run;
}

struct Contender {
  std::vector<std::string> args;
  std::string stdout_path;
};

struct Figures {
  std::vector<double> medians;  // per contender
  long peak_rss_kib = 0;        // of the first contender
};

// A warm-up of each, then `runs` rounds, each starting with the next one.
Figures compare(const std::vector<Contender>& contenders, int runs) {
  const std::size_t n = contenders.size();
  for (const Contender& c : contenders) (void)timed(c.args, c.stdout_path);
  std::vector<std::vector<double>> times(n);
  Figures figures;
  for (int round = 0; round < runs; ++round) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (static_cast<std::size_t>(round) + k) % n;
      const Contender& c = contenders[i];
      const Run run = timed(c.args, c.stdout_path);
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

// The targets: check, show and report against cat of the input; json, csv,
// mt940, ofx and camt053 against cat of their own output; finsta against
// relvex.
struct Target {
  double of_input = 0;   // 0: none
  double of_output = 0;  // 0: none
  double of_relvex = 0;  // 0: none
};

Target target_of(const std::string& name) {
  if (name == "check") return {2.0, 0, 0};
  if (name == "show" || name == "report") return {3.0, 0, 0};
  if (name == "json" || name == "csv" || name == "mt940" || name == "ofx") {
    return {0, 2.0, 0};
  }
  if (name == "camt053") return {0, 2.5, 0};
  return {0, 0, 1.3};  // finsta
}

bool parse_input(const std::string& described, Input* input) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t colon = described.find(':', start);
    if (colon == std::string::npos) {
      parts.push_back(described.substr(start));
      start = std::string::npos;
      break;
    }
    parts.push_back(described.substr(start, colon - start));
    start = colon + 1;
  }
  if (start != std::string::npos) parts.push_back(described.substr(start));
  if (parts.size() != 4 && parts.size() != 5) return false;
  *input = {parts[0], parts[1], std::atoll(parts[2].c_str()), parts[3],
            parts.size() == 5 ? parts[4] : ""};
  return input->movements > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fputs(
        "usage: afb120_compare_with_cat AFB120 RELVEX WORKDIR RUNS "
        "SHAPE:FRAMING:MOVEMENTS:INPUT[:RELVEX_INPUT] [...]\n",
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
    Input input;
    if (!parse_input(argv[i], &input)) {
      std::fprintf(stderr, "afb120_compare_with_cat: bad input '%s'\n",
                   argv[i]);
      return 2;
    }
    inputs.push_back(input);
  }
  stderr_path = work + "/afb120.stderr";
  const std::string cat = cat_path();
  const std::string cat_out = work + "/afb120.cat";
  const std::string own_cat_out = work + "/afb120.own.cat";
  const std::string own_output = work + "/afb120.own";
  // Per subcommand, shape and framing: the time per movement at each size.
  std::map<std::string, std::vector<double>> per_movement;
  bool all_met = true;
  bool any_judged = false;
  for (const Input& input : inputs) {
    const double in_mib = static_cast<double>(file_size(input.path)) / MIB;
    std::printf("%lld movements, %s, %s, input %.1f MiB:\n", input.movements,
                input.shape.c_str(), input.framing.c_str(), in_mib);
    // The targets hold at 1 000 000 movements on the realistic statements.
    const bool judged =
        input.shape == "realistic" && input.movements >= 1'000'000;
    for (const char* sub : SUBCOMMANDS) {
      const std::string name = sub;
      const bool writer = name != "check";
      Contender program{{afb120, name, input.path}, work + "/afb120.stdout"};
      if (name == "finsta" || name == "camt053") {
        program.args.insert(program.args.end(), {"-o", "-"});
      }
      // One run first: its output is the file that cat copies; finsta
      // refuses a statement whose message UNT cannot count (one statement
      // of 1 000 000 movements is one), said and not timed.
      remove_file(program.stdout_path);
      long ignored = 0;
      if (spawn(program.args, program.stdout_path.c_str(), &ignored,
                stderr_path.c_str()) != 0) {
        std::printf("  %-8s refused this statement; not timed\n", sub);
        std::fflush(stdout);
        show_stderr();
        if (judged) all_met = false;
        continue;
      }
      std::vector<Contender> contenders{program, {{cat, input.path}, cat_out}};
      long long output_bytes = 0;
      if (writer) {
        output_bytes = file_size(program.stdout_path);
        if (std::rename(program.stdout_path.c_str(), own_output.c_str()) != 0)
          die("rename", program.stdout_path);
        contenders.push_back({{cat, own_output}, own_cat_out});
      }
      const bool against_relvex =
          name == "finsta" && !input.relvex_path.empty();
      if (against_relvex) {
        contenders.push_back(
            {{relvex, "convert", input.relvex_path, work + "/r.edi"},
             work + "/relvex.stdout"});
      }
      const Figures f = compare(contenders, runs);
      const Target target = target_of(name);
      const double of_input = f.medians[0] / f.medians[1];
      const double rss_mib = static_cast<double>(f.peak_rss_kib) / 1024.0;
      const double ns =
          f.medians[0] * 1e9 / static_cast<double>(input.movements);
      per_movement[name + " " + input.shape + " " + input.framing].push_back(
          ns);
      const bool memory_met = rss_mib - in_mib <= 32.0;
      bool met = memory_met;
      std::printf("  %-8s %8.1f ms | cat input %7.1f ms: %5.2fx", sub,
                  f.medians[0] * 1e3, f.medians[1] * 1e3, of_input);
      if (target.of_input > 0) {
        met = met && of_input <= target.of_input;
        std::printf(" (<= %.1f: %s)", target.of_input,
                    verdict(of_input <= target.of_input));
      }
      if (writer) {
        const double of_output = f.medians[0] / f.medians[2];
        std::printf(" | output %.2f B/input B, cat output %7.1f ms: %5.2fx",
                    static_cast<double>(output_bytes) /
                        static_cast<double>(file_size(input.path)),
                    f.medians[2] * 1e3, of_output);
        if (target.of_output > 0) {
          met = met && of_output <= target.of_output;
          std::printf(" (<= %.1f: %s)", target.of_output,
                      verdict(of_output <= target.of_output));
        }
      }
      if (against_relvex) {
        const double of_relvex = f.medians[0] / f.medians[3];
        met = met && of_relvex <= target.of_relvex;
        std::printf(" | relvex %7.1f ms: %5.2fx (<= %.1f: %s)",
                    f.medians[3] * 1e3, of_relvex, target.of_relvex,
                    verdict(of_relvex <= target.of_relvex));
      }
      std::printf(
          " | %6.1f ns/movement | peak RSS %6.1f MiB = input %+6.1f MiB"
          " (<= +32: %s)\n",
          ns, rss_mib, rss_mib - in_mib, verdict(memory_met));
      if (judged) {
        any_judged = true;
        all_met = all_met && met;
      }
      if (input.shape == "easy" && input.framing == "lf" &&
          input.movements == 200'000 && (name == "check" || name == "json")) {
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
    std::printf("  %-26s", key.c_str());
    for (std::size_t i = 0; i < values.size(); ++i) {
      low = std::min(low, values[i]);
      high = std::max(high, values[i]);
      std::printf("%s%.1f", i == 0 ? "" : " / ", values[i]);
    }
    std::printf("  max/min %.2f\n", high / low);
  }
  if (any_judged) {
    std::printf("targets on the realistic 1 000 000-movement statements: %s\n",
                all_met ? "all met" : "NOT all met (see above)");
  }
  return 0;
}
