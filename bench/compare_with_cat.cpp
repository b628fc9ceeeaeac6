// SPDX-License-Identifier: MIT
// relvex_compare_with_cat: times relvex against `cat INPUT > OUTPUT` over the
// same input, alternating the two, and prints medians, ratio, throughput and
// relvex's peak resident memory.
//
//   relvex_compare_with_cat single RELVEX INPUT WORKDIR RUNS MOVEMENTS
//   relvex_compare_with_cat existing RELVEX INPUT WORKDIR RUNS MOVEMENTS
//   relvex_compare_with_cat sizes RELVEX WORKDIR RUNS EMPTY_INPUT
//                           MOVEMENTS INPUT [MOVEMENTS INPUT ...]
//   relvex_compare_with_cat batch RELVEX INPUTDIR COUNT RUNS
//
// `sizes` first times EMPTY_INPUT, a statement of 0 movements, the same way:
// its median is the fixed cost of a run (process start, load of the binary,
// the balances and the interchange's frame, exit). Each size is then printed
// as by `single` plus its time per movement net of that cost, and the
// spread (max/min) of both per-movement figures across the sizes.
//
// `batch` converts INPUTDIR/s0000.afb ... one process each, and runs cat as
// many processes over the same files. Outputs go to WORKDIR (or INPUTDIR),
// on the input's file system; each is removed before its run so that both
// programs always create their output file, except in `existing`, which
// times `single` with the outputs of the previous run left in place for
// both programs to truncate. Every line gives the user and system times
// of both programs apart (medians, summed over a batch's processes).
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "timing.h"

namespace {

struct Outcome {
  double seconds = 0;
  double user_seconds = 0, system_seconds = 0;  // of the processes run
  long peak_rss_kib = 0;
};

// Set by `existing`: outputs stay from one run to the next.
bool keep_outputs = false;

using relvex::bench::cat_path;
using relvex::bench::die;
using relvex::bench::file_size;
using relvex::bench::median;
using relvex::bench::now;
using relvex::bench::remove_file;

double seconds_of(const struct timeval& time) {
  return static_cast<double>(time.tv_sec) +
         static_cast<double>(time.tv_usec) / 1e6;
}

// Runs argv as relvex::bench::spawn does and adds its times and peak memory
// to the outcome. Standard error goes to stderr_path when given: relvex's
// warnings, the same on every run.
int spawn(const std::vector<std::string>& args, const char* stdout_path,
          Outcome* outcome, const char* stderr_path = nullptr) {
  struct rusage usage {};
  const int status =
      relvex::bench::spawn(args, stdout_path, &usage, stderr_path);
  if (outcome != nullptr) {
    outcome->user_seconds += seconds_of(usage.ru_utime);
    outcome->system_seconds += seconds_of(usage.ru_stime);
    outcome->peak_rss_kib = std::max(outcome->peak_rss_kib, usage.ru_maxrss);
  }
  return status;
}

// One timed run over a list of (input, output) pairs: relvex converts each
// input into its output; cat copies each input to its output.
struct Job {
  std::string input, output;
};

Outcome run_relvex(const std::string& relvex, const std::vector<Job>& jobs) {
  if (!keep_outputs) {
    for (const Job& job : jobs) remove_file(job.output);
  }
  Outcome outcome;
  const double start = now();
  for (const Job& job : jobs) {
    const std::vector<std::string> args{relvex, "convert", job.input,
                                        job.output};
    const int status = spawn(args, "/dev/null", &outcome, "/dev/null");
    if (status != 0) {
      std::fprintf(stderr, "relvex_compare_with_cat: relvex gave %d on %s:\n",
                   status, job.input.c_str());
      (void)spawn(args, "/dev/null", nullptr);  // once more, to show why
      std::exit(1);
    }
  }
  outcome.seconds = now() - start;
  return outcome;
}

Outcome run_cat(const std::string& cat, const std::vector<Job>& jobs) {
  if (!keep_outputs) {
    for (const Job& job : jobs) remove_file(job.output + ".cat");
  }
  Outcome outcome;
  const double start = now();
  for (const Job& job : jobs) {
    const std::string output = job.output + ".cat";
    if (spawn({cat, job.input}, output.c_str(), &outcome) != 0) {
      die("cat failed on", job.input);
    }
  }
  outcome.seconds = now() - start;
  return outcome;
}

struct Medians {
  double relvex, cat;
  long peak_rss_kib;
  double relvex_user, relvex_system, cat_user, cat_system;
};

// "user 1.23 + system 4.56 ms" for relvex and cat.
std::string cpu_times(const Medians& m) {
  char text[160];
  std::snprintf(text, sizeof text,
                "CPU: relvex user %.2f + system %.2f ms, cat user %.2f + "
                "system %.2f ms",
                m.relvex_user * 1e3, m.relvex_system * 1e3, m.cat_user * 1e3,
                m.cat_system * 1e3);
  return text;
}

// A warm-up of each, then `runs` rounds alternating which goes first.
Medians compare(const std::string& relvex, const std::vector<Job>& jobs,
                int runs) {
  const std::string cat = cat_path();
  (void)run_relvex(relvex, jobs);
  (void)run_cat(cat, jobs);
  std::vector<double> relvex_times, cat_times;
  std::vector<double> relvex_user, relvex_system, cat_user, cat_system;
  long peak = 0;
  for (int round = 0; round < runs; ++round) {
    Outcome a, b;
    if (round % 2 == 0) {
      a = run_relvex(relvex, jobs);
      b = run_cat(cat, jobs);
    } else {
      b = run_cat(cat, jobs);
      a = run_relvex(relvex, jobs);
    }
    relvex_times.push_back(a.seconds);
    cat_times.push_back(b.seconds);
    relvex_user.push_back(a.user_seconds);
    relvex_system.push_back(a.system_seconds);
    cat_user.push_back(b.user_seconds);
    cat_system.push_back(b.system_seconds);
    peak = std::max(peak, a.peak_rss_kib);
  }
  return {median(relvex_times), median(cat_times),     peak,
          median(relvex_user),  median(relvex_system), median(cat_user),
          median(cat_system)};
}

int parse_count(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 1'000'000) {
    std::fprintf(stderr, "relvex_compare_with_cat: bad count '%s'\n", text);
    std::exit(2);
  }
  return static_cast<int>(value);
}

struct SizeFigures {
  long long movements;
  double per_movement_ns, net_per_movement_ns;
};

// Times one statement and prints its line; fixed_seconds < 0 leaves out the
// figure net of the fixed cost.
SizeFigures report_size(const std::string& relvex, const std::string& input,
                        const std::string& workdir, int runs,
                        long long movements, double fixed_seconds) {
  const std::vector<Job> jobs{{input, workdir + "/single.edi"}};
  const Medians m = compare(relvex, jobs, runs);
  const double in_mb = static_cast<double>(file_size(input)) / 1e6;
  const double out_mb = static_cast<double>(file_size(jobs[0].output)) / 1e6;
  const double in_mib = static_cast<double>(file_size(input)) / 1048576.0;
  const double rss_mib = static_cast<double>(m.peak_rss_kib) / 1024.0;
  const double count = static_cast<double>(movements);
  const SizeFigures figures{movements, m.relvex * 1e9 / count,
                            (m.relvex - fixed_seconds) * 1e9 / count};
  char net[80] = "";
  if (fixed_seconds >= 0) {
    std::snprintf(net, sizeof net, ", net of the fixed cost %6.1f ns/movement",
                  figures.net_per_movement_ns);
  }
  std::printf(
      "%9lld movements | input %7.1f MB, output %7.1f MB | relvex %9.2f ms "
      "| cat %8.2f ms | ratio %5.2f | relvex %6.0f MB/s in, %6.0f MB/s out, "
      "%6.1f ns/movement%s | peak RSS %7.1f MiB = input %7.1f MiB %+5.1f "
      "MiB\n          %s\n",
      movements, in_mb, out_mb, m.relvex * 1e3, m.cat * 1e3, m.relvex / m.cat,
      in_mb / m.relvex, out_mb / m.relvex, figures.per_movement_ns, net,
      rss_mib, in_mib, rss_mib - in_mib, cpu_times(m).c_str());
  if (movements == 1'000'000) {
    std::printf("          target: at most 1.5x cat in wall time: %s\n",
                m.relvex / m.cat <= 1.5 ? "met" : "not met");
  }
  return figures;
}

int single(const std::string& relvex, const std::string& input,
           const std::string& workdir, int runs, long long movements) {
  (void)report_size(relvex, input, workdir, runs, movements, -1);
  return 0;
}

// Prints one per-movement figure across the sizes and returns its max/min
// (0 when not defined).
double print_spread(const char* label, const std::vector<SizeFigures>& figures,
                    double SizeFigures::*figure) {
  double low = 0, high = 0;
  std::printf("  %-28s", label);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const double value = figures[i].*figure;
    low = i == 0 ? value : std::min(low, value);
    high = i == 0 ? value : std::max(high, value);
    std::printf("%s%.1f", i == 0 ? "" : " / ", value);
  }
  // A net figure at or below zero means the fixed cost swallowed the run:
  // no spread can be told from it.
  if (low <= 0) {
    std::printf(" ns, max/min not defined\n");
    return 0;
  }
  std::printf(" ns, max/min %.2f\n", high / low);
  return high / low;
}

int sizes(const std::string& relvex, const std::string& workdir, int runs,
          const std::string& empty_input,
          const std::vector<std::pair<long long, std::string>>& inputs) {
  const std::vector<Job> jobs{{empty_input, workdir + "/single.edi"}};
  const Medians fixed = compare(relvex, jobs, runs);
  std::printf(
      "fixed cost (0 movements: opening and closing balance only, %lld "
      "bytes) | relvex %6.3f ms | cat %6.3f ms | ratio %5.2f\n          %s\n",
      file_size(empty_input), fixed.relvex * 1e3, fixed.cat * 1e3,
      fixed.relvex / fixed.cat, cpu_times(fixed).c_str());
  std::vector<SizeFigures> figures;
  for (const auto& [movements, input] : inputs) {
    figures.push_back(
        report_size(relvex, input, workdir, runs, movements, fixed.relvex));
  }
  std::printf(
      "time per movement across the sizes (target: flat within 20%%, that "
      "is max/min at most 1.20):\n");
  (void)print_spread("raw, median / N:", figures,
                     &SizeFigures::per_movement_ns);
  const double net_spread = print_spread("net, (median - fixed) / N:", figures,
                                         &SizeFigures::net_per_movement_ns);
  std::printf(
      "  judged on the net figures, since the raw ones carry the fixed cost "
      "of %.3f ms a run, which weighs most on the smallest size: %s\n",
      fixed.relvex * 1e3,
      net_spread > 0 && net_spread <= 1.20 ? "met" : "not met");
  return 0;
}

int batch(const std::string& relvex, const std::string& dir, int count,
          int runs) {
  std::vector<Job> jobs;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/s%04d", i);
    jobs.push_back({dir + name + ".afb", dir + name + ".edi"});
  }
  const Medians m = compare(relvex, jobs, runs);
  std::printf(
      "batch of %d statements, one process each | relvex %8.1f ms "
      "(%5.1f us/statement) | cat %8.1f ms (%5.1f us/file) | ratio %5.2f | "
      "peak RSS %5.1f MiB\n          %s\n          target: at most 1.0x "
      "cat: %s\n",
      count, m.relvex * 1e3, m.relvex * 1e6 / count, m.cat * 1e3,
      m.cat * 1e6 / count, m.relvex / m.cat,
      static_cast<double>(m.peak_rss_kib) / 1024.0, cpu_times(m).c_str(),
      m.relvex / m.cat <= 1.0 ? "met" : "not met");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "existing" && argc == 7) {
    keep_outputs = true;
    return single(argv[2], argv[3], argv[4], parse_count(argv[5]),
                  std::atoll(argv[6]));
  }
  if (mode == "single" && argc == 7) {
    return single(argv[2], argv[3], argv[4], parse_count(argv[5]),
                  std::atoll(argv[6]));
  }
  if (mode == "sizes" && argc >= 8 && argc % 2 == 0) {
    std::vector<std::pair<long long, std::string>> inputs;
    for (int i = 6; i + 1 < argc; i += 2) {
      inputs.emplace_back(parse_count(argv[i]), argv[i + 1]);
    }
    return sizes(argv[2], argv[3], parse_count(argv[4]), argv[5], inputs);
  }
  if (mode == "batch" && argc == 6) {
    return batch(argv[2], argv[3], parse_count(argv[4]), parse_count(argv[5]));
  }
  std::fputs(
      "usage: relvex_compare_with_cat single RELVEX INPUT WORKDIR RUNS "
      "MOVEMENTS\n"
      "       relvex_compare_with_cat existing RELVEX INPUT WORKDIR RUNS "
      "MOVEMENTS\n"
      "       relvex_compare_with_cat sizes RELVEX WORKDIR RUNS EMPTY_INPUT "
      "MOVEMENTS INPUT [MOVEMENTS INPUT ...]\n"
      "       relvex_compare_with_cat batch RELVEX INPUTDIR COUNT RUNS\n",
      stderr);
  return 2;
}
