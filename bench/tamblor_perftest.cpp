// tamblor_perftest: times the tool on a full-size synthetic install and prints the figures.
//
// Usage: tamblor_perftest [--runs N] [--install DIR] [--tool EXE] [--compare EXE] [--seed S]
//                        [--cpus LIST] [--no-scaling] [--no-peer]
//
// Without --install it writes the install with make_bench_install into a temporary folder;
// --tool times another build of tamblor than the one built beside it; --compare times one more
// build, with and without -a1, in the same rounds, for a change's gain measured under the same load.
// --cpus 1,2,4,all does the timed rounds once for each CPU set, every child held to the first
// N CPUs this process may use (all: every one of them), and prints beside the usual figures each
// child's processor time (user and system), then a table of one row per set and kind of run;
// the peer and the scaling table run on every CPU, as without it.
// It prints the median whole-process time, peak memory and minor page faults of tamblor, with
// and without -a1;
// the floor: the least work any correct run does with the same libraries (each archive the
// search must open has its directory read once, the two chosen entries are inflated, both
// documents parsed, the 33 skill queries run), timed inside a fresh process of this program;
// the ratio of the two; the yardstick: the bare parts of a run (the process's start and exit,
// the directory reads, each entry's inflate, libxml2's tokenizer over each document with no
// tree), each timed alone, summed as one thread would do them and as two would (the
// directories, then the longer of the two documents' chains), and the tool against it; a
// scaling table at 1, 2 and 4 times the size; and, where a python3
// has lxml, the straightforward Python peer (tamblor_peer.py beside this file) on the same
// install. The floor takes both data files from archives, as the generated install has them.
// It prints figures and judges nothing.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BareParts.h"
#include "Files.h"
#include "Process.h"
#include "SkillSections.h"
#include "TestFiles.h"
#include "TypeTables-reference.h"
#include "UXPathUnit-reference.h"
#include "UXPathUnit.h"
#include "ZipArchive.h"

namespace tamblor {
namespace {

using TClock = std::chrono::steady_clock;
using testing::TTempDir;

constexpr std::string_view kTypesEntry = "types.xml";
constexpr std::string_view kSkillsEntry = "GameMechanics/RefTables/Skills.xdb";

// --- child processes ----------------------------------------------------------------------

struct TRunSample {
  double FMilliseconds = 0;
  double FCpuMs = 0;  // the child's user and system time
  long FPeakKb = 0;
  long FMinorFaults = 0;
  int FExitCode = -1;
};

double Ms(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

// Runs `args` (args[0] searched in PATH) with standard input and error on /dev/null and
// standard output into `out_path` (/dev/null when empty), on the CPUs of `cpus` when given.
// The child is forked while this process is small, since a child's peak memory counts what it
// inherited before exec.
TRunSample RunTimed(const std::vector<std::string>& args, const std::string& out_path = "",
                    const cpu_set_t* cpus = nullptr) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string out = out_path.empty() ? "/dev/null" : out_path;
  std::fflush(nullptr);
  const TClock::time_point start = TClock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (cpus != nullptr && sched_setaffinity(0, sizeof *cpus, cpus) != 0) _exit(125);
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open("/dev/null", O_WRONLY);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return {};
  }
  TRunSample sample;
  sample.FMilliseconds = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  sample.FCpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
  sample.FPeakKb = usage.ru_maxrss;  // kilobytes on Linux
  sample.FMinorFaults = usage.ru_minflt;
  sample.FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return sample;
}

std::string ReadOrEmpty(const std::string& path) {
  try {
    return testing::ReadFileBytes(path);
  } catch (const std::exception&) {
    return {};
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Figures of one kind of run over the timed rounds.
struct TRunStats {
  std::vector<double> FTimes;
  std::vector<double> FCpuTimes;
  std::vector<double> FMinorFaults;
  long FPeakKb = 0;  // the largest of the runs
  bool FFailed = false;

  void Add(const TRunSample& sample) {
    if (sample.FExitCode != 0) FFailed = true;
    FTimes.push_back(sample.FMilliseconds);
    FCpuTimes.push_back(sample.FCpuMs);
    FMinorFaults.push_back(static_cast<double>(sample.FMinorFaults));
    FPeakKb = std::max(FPeakKb, sample.FPeakKb);
  }
  [[nodiscard]] double MedianMs() const { return Median(FTimes); }
};

// --- the floor ----------------------------------------------------------------------------

struct TArchiveRef {
  std::string FPath;
  double FTime;
};

// The archives in the order the search tries them: the add-on folder's first, each folder
// newest first; archives of equal time in listing order (which of them wins plays no part here).
std::vector<TArchiveRef> SearchOrder(const std::string& game, bool add_on) {
  std::vector<TArchiveRef> order;
  for (const std::string_view folder : {std::string_view("dataa1"), std::string_view("data")}) {
    if (folder == "dataa1" && !add_on) continue;
    const std::string dir = game + std::string(folder) + "/";
    if (!FolderExists(dir)) continue;
    std::vector<TArchiveRef> refs;
    for (const std::string& name : ListFolder(dir, ".pak")) {
      if (FileExists(dir + name)) refs.push_back({dir + name, LocalFileTimeDays(dir + name)});
    }
    std::stable_sort(refs.begin(), refs.end(),
                     [](const TArchiveRef& a, const TArchiveRef& b) { return a.FTime > b.FTime; });
    order.insert(order.end(), refs.begin(), refs.end());
  }
  return order;
}

struct TFloorFigures {
  std::size_t FArchivesOpened = 0;
  std::size_t FSkillsSelected = 0;
  bool FFound = false;
  // Handed out so that their release, which a run need not wait for, falls outside the timing.
  TXmlDocumentPtr FTypes;
  TXmlDocumentPtr FSkills;
};

// Everything a correct run cannot avoid, done once: each archive the rules force open has its
// directory read once, and serves both look-ups.
TFloorFigures RunFloor(const std::string& game, bool add_on, const std::vector<std::string>& queries) {
  TFloorFigures figures;
  std::array<TByteBuffer, 2> bytes;
  {
    const std::vector<TArchiveRef> order = SearchOrder(game, add_on);
    std::vector<std::optional<TZipArchive>> opened(order.size());
    const std::array<std::string_view, 2> wanted = {kTypesEntry, kSkillsEntry};
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      std::optional<std::pair<std::size_t, std::size_t>> chosen;  // archive, entry
      for (std::size_t a = 0; a < order.size(); ++a) {
        if (chosen && order[chosen->first].FTime > order[a].FTime) continue;
        if (!opened[a]) {
          opened[a].emplace(TZipArchive::Open(order[a].FPath));
          ++figures.FArchivesOpened;
        }
        if (const std::optional<std::size_t> index = opened[a]->FindEntry(wanted[w]))
          chosen.emplace(a, *index);
      }
      if (!chosen) return figures;
      bytes[w] = opened[chosen->first]->Extract(chosen->second);
    }
  }

  figures.FTypes = TXmlDocument::Create();
  figures.FTypes->SetParseOptions(kSourceDocumentOptions);
  figures.FTypes->LoadFromBytes(bytes[0]);
  bytes[0].Clear();
  figures.FSkills = TXmlDocument::Create();
  figures.FSkills->SetParseOptions(kSourceDocumentOptions);
  figures.FSkills->LoadFromBytes(bytes[1]);
  bytes[1].Clear();
  for (const std::string& query : queries) {
    const TDomNodeList nodes = SelectNodes(figures.FSkills, query);
    for (std::size_t i = 0; i < nodes.Length(); ++i) {
      if (!nodes.Item(i).NodeValue().empty()) ++figures.FSkillsSelected;
    }
  }
  figures.FFound = true;
  return figures;
}

// The floor's side of a child run: one floor, timed from its first step, in a process that
// has done nothing else, as a run of the tool starts; prints the time and the figures.
int FloorChildMain(const std::string& game, bool add_on) {
  const TXmlEngineSession engine;
  const std::vector<std::string> queries = SkillQueryTexts();
  const TClock::time_point start = TClock::now();
  const TFloorFigures figures = RunFloor(game, add_on, queries);
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  std::printf("%.3f %zu %zu %d\n", ms, figures.FArchivesOpened, figures.FSkillsSelected,
              figures.FFound ? 1 : 0);
  return 0;
}

// Runs the floor in a child of its own, so that its peak memory is its alone; the time is the
// one the child measured, without its start and exit.
TRunSample RunFloorChild(const std::string& game, bool add_on, const std::string& out, TFloorFigures& figures,
                         const cpu_set_t* cpus = nullptr) {
  TRunSample sample = RunTimed({"/proc/self/exe", "--floor-child", game, add_on ? "1" : "0"}, out, cpus);
  int found = 0;
  double ms = 0;
  if (sample.FExitCode != 0 ||
      std::sscanf(ReadOrEmpty(out).c_str(), "%lf %zu %zu %d", &ms, &figures.FArchivesOpened,
                  &figures.FSkillsSelected, &found) != 4 ||
      found == 0) {
    sample.FExitCode = 1;
  }
  sample.FMilliseconds = ms;
  return sample;
}

// --- the yardstick: the bare parts ---------------------------------------------------------

// What each part of a run costs at the least, each done alone in a fresh process: the
// directories of the archives the search must open, read once for both names with no entry
// table; each chosen entry read and inflated with its CRC checked; libxml2's tokenizer over
// each document with no tree. The process's own start and exit are measured apart.
struct TParts {
  double FDirectories = 0;
  std::array<double, 2> FInflate{};   // types.xml, Skills.xdb
  std::array<double, 2> FTokenize{};  // the same order
  std::size_t FArchives = 0;
};

double MsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

int PartsChildMain(const std::string& game, bool add_on) {
  const TXmlEngineSession engine;
  const std::array<std::string_view, 2> wanted = {kTypesEntry, kSkillsEntry};
  TParts parts;
  TClock::time_point start = TClock::now();
  const std::vector<TArchiveRef> order = SearchOrder(game, add_on);
  std::array<std::optional<std::pair<std::size_t, bench::TBareEntry>>, 2> chosen;
  for (std::size_t a = 0; a < order.size(); ++a) {
    // An archive older than both chosen ones cannot replace either.
    const auto newer = [&](const auto& pick) { return pick && order[pick->first].FTime > order[a].FTime; };
    if (newer(chosen[0]) && newer(chosen[1])) continue;
    ++parts.FArchives;
    const std::array<std::optional<bench::TBareEntry>, 2> found =
        bench::ScanDirectory(order[a].FPath, wanted);
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      if (found[w] && !newer(chosen[w])) chosen[w].emplace(a, *found[w]);
    }
  }
  parts.FDirectories = MsSince(start);
  bool ok = chosen[0] && chosen[1];
  for (std::size_t w = 0; ok && w < wanted.size(); ++w) {
    start = TClock::now();
    const std::optional<std::string> bytes =
        bench::ReadEntry(order[chosen[w]->first].FPath, chosen[w]->second);
    parts.FInflate[w] = MsSince(start);
    start = TClock::now();
    ok = bytes && bench::TokenizeOnly(*bytes);
    parts.FTokenize[w] = MsSince(start);
  }
  std::printf("%.3f %.3f %.3f %.3f %.3f %zu %d\n", parts.FDirectories, parts.FInflate[0], parts.FInflate[1],
              parts.FTokenize[0], parts.FTokenize[1], parts.FArchives, ok ? 1 : 0);
  return 0;
}

// The parts' figures over the timed rounds, and the process start and exit beside them.
struct TPartsStats {
  std::vector<double> FStart, FDirectories;
  // Each parts child's user and system time, its own start and exit included as a run's are.
  std::vector<double> FCpu;
  std::array<std::vector<double>, 2> FInflate, FTokenize;
  std::size_t FArchives = 0;
  bool FFailed = false;

  // Each part's median, summed: the parts one after the other.
  [[nodiscard]] double OneThread() const {
    return Median(FStart) + Median(FDirectories) + Chain(0) + Chain(1);
  }
  // The directories first, then the two documents side by side: the longer chain counts.
  [[nodiscard]] double TwoThreads() const {
    return Median(FStart) + Median(FDirectories) + std::max(Chain(0), Chain(1));
  }
  [[nodiscard]] double Chain(std::size_t document) const {
    return Median(FInflate[document]) + Median(FTokenize[document]);
  }
  // The two-thread sum of one round's own parts, timed right after that round's run.
  [[nodiscard]] double TwoThreadsOfRound(std::size_t round) const {
    return FStart[round] + FDirectories[round] +
           std::max(FInflate[0][round] + FTokenize[0][round], FInflate[1][round] + FTokenize[1][round]);
  }
};

void RunPartsChild(const std::string& game, bool add_on, const std::string& out, TPartsStats& stats,
                   const cpu_set_t* cpus = nullptr) {
  const TRunSample sample =
      RunTimed({"/proc/self/exe", "--parts-child", game, add_on ? "1" : "0"}, out, cpus);
  double dirs = 0, inflate_types = 0, inflate_skills = 0, tokenize_types = 0, tokenize_skills = 0;
  int ok = 0;
  if (sample.FExitCode != 0 ||
      std::sscanf(ReadOrEmpty(out).c_str(), "%lf %lf %lf %lf %lf %zu %d", &dirs, &inflate_types,
                  &inflate_skills, &tokenize_types, &tokenize_skills, &stats.FArchives, &ok) != 7 ||
      ok == 0) {
    stats.FFailed = true;
    return;
  }
  stats.FCpu.push_back(sample.FCpuMs);
  stats.FDirectories.push_back(dirs);
  stats.FInflate[0].push_back(inflate_types);
  stats.FInflate[1].push_back(inflate_skills);
  stats.FTokenize[0].push_back(tokenize_types);
  stats.FTokenize[1].push_back(tokenize_skills);
}

void PrintParts(const char* label, const TPartsStats& stats) {
  if (stats.FFailed) {
    std::printf("%-20s FAILED (a part did not complete)\n", label);
    return;
  }
  std::printf("%-20s start+exit %.1f, %zu directories %.1f, inflate %.1f + %.1f, tokenizer %.1f + %.1f ms\n",
              label, Median(stats.FStart), stats.FArchives, Median(stats.FDirectories),
              Median(stats.FInflate[0]), Median(stats.FInflate[1]), Median(stats.FTokenize[0]),
              Median(stats.FTokenize[1]));
  std::printf("%-20s one thread %.1f ms, two threads %.1f ms\n", "", stats.OneThread(), stats.TwoThreads());
}

// A machine whose speed changes from phase to phase (a virtual one, say) moves the medians
// of the run and of the parts apart; the ratio of each round to its own parts does not.
double MedianRoundRatio(const TRunStats& tool, const TPartsStats& parts) {
  std::vector<double> ratios;
  for (std::size_t round = 0; round < tool.FTimes.size() && round < parts.FDirectories.size(); ++round) {
    const double sum = parts.TwoThreadsOfRound(round);
    if (sum > 0) ratios.push_back(tool.FTimes[round] / sum);
  }
  return Median(ratios);
}

void PrintAgainstParts(const char* label, const TRunStats& tool, const TPartsStats& parts) {
  if (tool.FFailed || parts.FFailed || parts.TwoThreads() <= 0) return;
  std::printf("%-20s %8.2f of two threads' sum (goal: at most 1.25), %.2f of one thread's\n", label,
              tool.MedianMs() / parts.TwoThreads(), tool.MedianMs() / parts.OneThread());
  std::printf("%-20s %8.2f of two threads' sum, the median of each round's own ratio\n", "",
              MedianRoundRatio(tool, parts));
}

// --- the install --------------------------------------------------------------------------

bool MakeInstall(const std::string& dir, int scale, unsigned long long seed, bool show) {
  const testing::TProcessResult result = testing::RunProcess(
      TAMBLOR_MAKE_BENCH_INSTALL, {dir, "--scale", std::to_string(scale), "--seed", std::to_string(seed)});
  if (result.FExitCode != 0) {
    std::fprintf(stderr, "make_bench_install failed: %s", result.FStderr.c_str());
    return false;
  }
  // Written out before the timing: pages still being written back slow down every read of them.
  sync();
  if (show) {
    std::size_t start = 0;
    while (start < result.FStdout.size()) {
      const std::size_t end = result.FStdout.find('\n', start);
      std::printf("  %s\n", result.FStdout.substr(start, end - start).c_str());
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return true;
}

// A python3 that has lxml, or none.
std::optional<std::string> FindPython() {
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    if (RunTimed({candidate, "-c", "import lxml.etree"}).FExitCode == 0) return std::string(candidate);
  }
  return std::nullopt;
}

double Megabytes(long kb) { return static_cast<double>(kb) / 1024.0; }

double BestMs(const TRunStats& stats) { return *std::min_element(stats.FTimes.begin(), stats.FTimes.end()); }

void PrintRun(const char* label, const TRunStats& stats) {
  if (stats.FFailed) {
    std::printf("%-20s FAILED (a run did not complete)\n", label);
    return;
  }
  // Each first touch of a page is a minor fault: what the process's memory costs beside its size.
  std::printf("%-20s median %8.1f ms (best %8.1f) over %zu runs, peak memory %6.1f MB, %.0f minor faults\n",
              label, stats.MedianMs(), BestMs(stats), stats.FTimes.size(), Megabytes(stats.FPeakKb),
              Median(stats.FMinorFaults));
}

// Of the medians, and of the best times, which other work on the machine disturbs least.
void PrintRatio(const char* label, const TRunStats& over, const TRunStats& under, const char* goal) {
  if (over.FFailed || under.FFailed || BestMs(under) <= 0) return;
  std::printf("%-20s %8.2f   (of the best times %.2f; goal: %s)\n", label, over.MedianMs() / under.MedianMs(),
              BestMs(over) / BestMs(under), goal);
}

// --- CPU sets -------------------------------------------------------------------------------

// The CPUs a set of runs is held to: the first `FIds.size()` of those this process may use.
struct TCpuSet {
  std::string FLabel;  // as given: a count, or "all"
  std::vector<int> FIds;
  cpu_set_t FMask;
};

std::vector<int> AllowedCpus() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  std::vector<int> ids;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return ids;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) ids.push_back(cpu);
  }
  return ids;
}

// "1,2,4,all" into its sets; none (and a message) for a count that is not one or is more
// than the CPUs this process may use.
std::optional<std::vector<TCpuSet>> ParseCpuSets(std::string_view list) {
  const std::vector<int> allowed = AllowedCpus();
  std::vector<TCpuSet> sets;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    std::size_t count = allowed.size();
    if (item != "all") {
      const auto result = std::from_chars(item.data(), item.data() + item.size(), count);
      if (result.ec != std::errc() || result.ptr != item.data() + item.size() || count < 1 ||
          count > allowed.size()) {
        std::fprintf(stderr, "tamblor_perftest: --cpus wants counts from 1 to %zu or all, not '%.*s'\n",
                     allowed.size(), static_cast<int>(item.size()), item.data());
        return std::nullopt;
      }
    }
    TCpuSet& set = sets.emplace_back();
    set.FLabel = item;
    set.FIds.assign(allowed.begin(), allowed.begin() + static_cast<std::ptrdiff_t>(count));
    CPU_ZERO(&set.FMask);
    for (const int cpu : set.FIds) CPU_SET(cpu, &set.FMask);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return sets;
}

std::string CpuIds(const std::vector<int>& ids) {
  // Runs of consecutive ids as ranges: 0-3,8.
  std::string text;
  for (std::size_t i = 0; i < ids.size();) {
    std::size_t last = i;
    while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(ids[i]);
    if (last > i) text += '-' + std::to_string(ids[last]);
    i = last + 1;
  }
  return text;
}

// --- the rounds -----------------------------------------------------------------------------

struct TOptions {
  int FRuns = 11;
  std::string FInstall;
  std::string FTool = TAMBLOR_EXE;
  unsigned long long FSeed = 1;
  std::string FCompare;           // another build timed in the same rounds
  std::vector<TCpuSet> FCpuSets;  // none: every run on the CPUs this process has
  bool FScaling = true;
  bool FPeer = true;
};

int Usage() {
  std::fputs(
      "usage: tamblor_perftest [--runs N] [--install DIR] [--tool EXE] [--compare EXE] [--seed S] "
      "[--cpus LIST] [--no-scaling] [--no-peer]\n",
      stderr);
  return 2;
}

struct TPaths {
  std::string FOut, FOutAddOn, FFloorOut, FCompareOut, FCompareOutAddOn;
};

// Every kind of run's figures over the timed rounds.
struct TRoundFigures {
  TRunStats FPlain, FAddOn, FFloorPlain, FFloorAddOn, FCompared, FComparedAddOn;
  TFloorFigures FFiguresPlain, FFiguresAddOn;
  TPartsStats FPartsPlain, FPartsAddOn;
};

// The kinds of run take turns, so that whatever else the machine does weighs on each alike;
// the first round is not timed and fills the page cache. Each child runs on `cpus` when given.
TRoundFigures MeasureRounds(const TOptions& options, const std::string& game, const TPaths& paths,
                            const cpu_set_t* cpus) {
  const std::string& tool_exe = options.FTool;
  TRoundFigures f;
  for (int round = 0; round <= options.FRuns; ++round) {
    const TRunSample s1 = RunTimed({tool_exe, game, paths.FOut}, "", cpus);
    const TRunSample s2 = RunTimed({tool_exe, "-a1", game, paths.FOutAddOn}, "", cpus);
    const TRunSample s3 = RunFloorChild(game, false, paths.FFloorOut, f.FFiguresPlain, cpus);
    const TRunSample s4 = RunFloorChild(game, true, paths.FFloorOut, f.FFiguresAddOn, cpus);
    // The start and exit of the tool's own process: without arguments it writes its banner.
    const TRunSample start = RunTimed({tool_exe}, "", cpus);
    const TRunSample s5 = options.FCompare.empty()
                              ? TRunSample{}
                              : RunTimed({options.FCompare, game, paths.FCompareOut}, "", cpus);
    const TRunSample s6 = options.FCompare.empty()
                              ? TRunSample{}
                              : RunTimed({options.FCompare, "-a1", game, paths.FCompareOutAddOn}, "", cpus);
    if (round == 0) continue;
    if (!options.FCompare.empty()) {
      f.FCompared.Add(s5);
      f.FComparedAddOn.Add(s6);
    }
    f.FPlain.Add(s1);
    f.FAddOn.Add(s2);
    f.FFloorPlain.Add(s3);
    f.FFloorAddOn.Add(s4);
    RunPartsChild(game, false, paths.FFloorOut, f.FPartsPlain, cpus);
    RunPartsChild(game, true, paths.FFloorOut, f.FPartsAddOn, cpus);
    for (TPartsStats* parts : {&f.FPartsPlain, &f.FPartsAddOn}) parts->FStart.push_back(start.FMilliseconds);
  }
  return f;
}

// The rounds' figures as the perftest has always printed them; whether any run failed.
bool PrintRounds(const TOptions& options, const TPaths& paths, const TRoundFigures& f) {
  const bool failed = f.FPlain.FFailed || f.FAddOn.FFailed || f.FFloorPlain.FFailed ||
                      f.FFloorAddOn.FFailed || f.FPartsPlain.FFailed || f.FPartsAddOn.FFailed;
  std::printf("\n");
  PrintRun("tamblor", f.FPlain);
  PrintRun("tamblor -a1", f.FAddOn);
  if (!options.FCompare.empty()) {
    PrintRun("compared build", f.FCompared);
    PrintRun("compared -a1", f.FComparedAddOn);
  }
  PrintRun("floor", f.FFloorPlain);
  PrintRun("floor -a1", f.FFloorAddOn);
  std::printf("%-20s %zu archives opened without -a1, %zu with; %zu skill identifiers selected\n",
              "floor work", f.FFiguresPlain.FArchivesOpened, f.FFiguresAddOn.FArchivesOpened,
              f.FFiguresPlain.FSkillsSelected);
  if (!options.FCompare.empty()) {
    PrintRatio("tamblor / compared", f.FPlain, f.FCompared, "below 1 for a gain");
    PrintRatio("tamblor -a1 / comp.", f.FAddOn, f.FComparedAddOn, "below 1 for a gain");
    std::printf("%-20s %s, -a1 %s\n", "same output",
                ReadOrEmpty(paths.FCompareOut) == ReadOrEmpty(paths.FOut) ? "yes" : "NO",
                ReadOrEmpty(paths.FCompareOutAddOn) == ReadOrEmpty(paths.FOutAddOn) ? "yes" : "NO");
  }
  PrintRatio("tamblor / floor", f.FPlain, f.FFloorPlain, "at most 1.30");
  PrintRatio("tamblor -a1 / floor", f.FAddOn, f.FFloorAddOn, "at most 1.30");
  std::printf("\nYardstick: the bare parts, each the median of its own runs\n");
  PrintParts("parts", f.FPartsPlain);
  PrintParts("parts -a1", f.FPartsAddOn);
  PrintAgainstParts("tamblor", f.FPlain, f.FPartsPlain);
  PrintAgainstParts("tamblor -a1", f.FAddOn, f.FPartsAddOn);
  return failed;
}

// Processor time, user and system of each child: what a run spends on all its CPUs together,
// held to what the bare parts spend, each done once on one thread.
void PrintProcessorTime(const TOptions& options, const TRoundFigures& f) {
  std::printf("%-20s tamblor %.1f, -a1 %.1f", "processor ms", Median(f.FPlain.FCpuTimes),
              Median(f.FAddOn.FCpuTimes));
  if (!options.FCompare.empty()) {
    std::printf(", compared %.1f, -a1 %.1f", Median(f.FCompared.FCpuTimes),
                Median(f.FComparedAddOn.FCpuTimes));
  }
  std::printf("; parts %.1f, -a1 %.1f (medians)\n", Median(f.FPartsPlain.FCpu), Median(f.FPartsAddOn.FCpu));
  const double parts = Median(f.FPartsPlain.FCpu), parts_add_on = Median(f.FPartsAddOn.FCpu);
  if (parts > 0 && parts_add_on > 0) {
    std::printf("%-20s %8.2f of the parts' processor time, -a1 %.2f\n", "tamblor",
                Median(f.FPlain.FCpuTimes) / parts, Median(f.FAddOn.FCpuTimes) / parts_add_on);
  }
}

// One row per CPU set and kind of run, as a Markdown table.
void PrintCpuTable(const TOptions& options, const std::vector<TRoundFigures>& sets) {
  std::printf("\nBy CPU set (medians of %d runs; ms; processor time is user + system)\n\n", options.FRuns);
  std::printf(
      "| CPUs | run | tool | one-thread sum | two-thread sum | tool / two | per round | tool / one "
      "| tool / compared | tool CPU | compared CPU | parts CPU | tool CPU / parts CPU |\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const TRoundFigures& f = sets[i];
    const TCpuSet& cpus = options.FCpuSets[i];
    const std::string label =
        cpus.FLabel == "all" ? "all (" + std::to_string(cpus.FIds.size()) + ")" : cpus.FLabel;
    for (const bool add_on : {false, true}) {
      const TRunStats& tool = add_on ? f.FAddOn : f.FPlain;
      const TPartsStats& parts = add_on ? f.FPartsAddOn : f.FPartsPlain;
      const char* run = add_on ? "-a1" : "plain";
      if (tool.FFailed || parts.FFailed || parts.TwoThreads() <= 0 || Median(parts.FCpu) <= 0) {
        std::printf("| %s | %s | FAILED | | | | | | | | | | |\n", label.c_str(), run);
        continue;
      }
      std::string compared = "-", compared_cpu = "-";
      if (!options.FCompare.empty()) {
        const TRunStats& other = add_on ? f.FComparedAddOn : f.FCompared;
        char text[32];
        if (other.FFailed || other.MedianMs() <= 0) {
          compared = "FAILED";
        } else {
          std::snprintf(text, sizeof text, "%.3f", tool.MedianMs() / other.MedianMs());
          compared = text;
          std::snprintf(text, sizeof text, "%.1f", Median(other.FCpuTimes));
          compared_cpu = text;
        }
      }
      std::printf("| %s | %s | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f | %s | %.1f | %s | %.1f | %.2f |\n",
                  label.c_str(), run, tool.MedianMs(), parts.OneThread(), parts.TwoThreads(),
                  tool.MedianMs() / parts.TwoThreads(), MedianRoundRatio(tool, parts),
                  tool.MedianMs() / parts.OneThread(), compared.c_str(), Median(tool.FCpuTimes),
                  compared_cpu.c_str(), Median(parts.FCpu), Median(tool.FCpuTimes) / Median(parts.FCpu));
    }
  }
}

int PerfTestMain(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--floor-child") {
    return FloorChildMain(argv[2], std::string_view(argv[3]) == "1");
  }
  if (argc == 4 && std::string_view(argv[1]) == "--parts-child") {
    return PartsChildMain(argv[2], std::string_view(argv[3]) == "1");
  }
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--runs" && has_value) {
      const std::string_view value = argv[++i];
      const auto result = std::from_chars(value.data(), value.data() + value.size(), options.FRuns);
      if (result.ec != std::errc() || options.FRuns < 1) return Usage();
    } else if (arg == "--seed" && has_value) {
      const std::string_view value = argv[++i];
      const auto result = std::from_chars(value.data(), value.data() + value.size(), options.FSeed);
      if (result.ec != std::errc()) return Usage();
    } else if (arg == "--install" && has_value) {
      options.FInstall = argv[++i];
    } else if (arg == "--tool" && has_value) {
      options.FTool = argv[++i];
    } else if (arg == "--compare" && has_value) {
      options.FCompare = argv[++i];
    } else if (arg == "--cpus" && has_value) {
      std::optional<std::vector<TCpuSet>> sets = ParseCpuSets(argv[++i]);
      if (!sets) return Usage();
      options.FCpuSets = std::move(*sets);
    } else if (arg == "--no-scaling") {
      options.FScaling = false;
    } else if (arg == "--no-peer") {
      options.FPeer = false;
    } else {
      return Usage();
    }
  }
  const int runs = options.FRuns;
  const std::string& tool_exe = options.FTool;

  const TTempDir scratch;
  std::string game = options.FInstall;
  if (game.empty()) {
    game = scratch.Path() + "x1/";
    std::printf("Full-size install (seed %llu):\n", options.FSeed);
    if (!MakeInstall(game, 1, options.FSeed, true)) return 1;
  } else {
    if (game.back() != '/') game += '/';
    std::printf("Install: %s\n", game.c_str());
  }
  const TPaths paths{.FOut = scratch.Path() + "out.lua",
                     .FOutAddOn = scratch.Path() + "out-a1.lua",
                     .FFloorOut = scratch.Path() + "floor.txt",
                     .FCompareOut = scratch.Path() + "out-compare.lua",
                     .FCompareOutAddOn = scratch.Path() + "out-compare-a1.lua"};
  const std::string& out = paths.FOut;
  const std::string& floor_out = paths.FFloorOut;

  bool failed = false;
  long peak_kb = 0;
  // The figures the peer and the scaling table are held to: of the runs on every CPU this
  // process may use, none when each CPU set leaves some out.
  std::optional<TRoundFigures> whole;
  if (options.FCpuSets.empty()) {
    whole = MeasureRounds(options, game, paths, nullptr);
    failed = PrintRounds(options, paths, *whole);
    peak_kb = std::max(whole->FPlain.FPeakKb, whole->FAddOn.FPeakKb);
  } else {
    const std::size_t allowed = AllowedCpus().size();
    std::vector<TRoundFigures> sets;
    for (const TCpuSet& cpus : options.FCpuSets) {
      std::printf("\nOn %zu CPU%s (%s):\n", cpus.FIds.size(), cpus.FIds.size() == 1 ? "" : "s",
                  CpuIds(cpus.FIds).c_str());
      TRoundFigures& f = sets.emplace_back(MeasureRounds(options, game, paths, &cpus.FMask));
      failed = PrintRounds(options, paths, f) || failed;
      PrintProcessorTime(options, f);
      peak_kb = std::max({peak_kb, f.FPlain.FPeakKb, f.FAddOn.FPeakKb});
      if (cpus.FIds.size() == allowed) whole = f;
    }
    PrintCpuTable(options, sets);
  }
  std::printf("\n");
  std::printf("%-20s %8.1f MB (goal: under 100 MB)\n", "peak memory", Megabytes(peak_kb));

  if (options.FPeer) {
    std::printf("\n");
    const std::optional<std::string> python = FindPython();
    if (!std::filesystem::exists(TAMBLOR_PEER_SCRIPT)) {
      std::printf("Python peer: not measured, %s is missing\n", TAMBLOR_PEER_SCRIPT);
    } else if (!python) {
      std::printf("Python peer: not measured, no python3 with lxml\n");
    } else {
      // The peer takes seconds; a few runs give its median well enough.
      const std::string peer_out = scratch.Path() + "peer.lua";
      TRunStats peer;
      for (int i = 0; i < std::min(runs, 3); ++i)
        peer.Add(RunTimed({*python, TAMBLOR_PEER_SCRIPT, game, peer_out}));
      PrintRun("Python peer", peer);
      if (whole) {
        PrintRatio("peer / tamblor", peer, whole->FPlain, "at least 30");
      } else {
        std::printf("%-20s not given: no CPU set of --cpus has every CPU\n", "peer / tamblor");
      }
      if (!peer.FFailed) {
        std::printf("%-20s %s\n", "same output", ReadOrEmpty(peer_out) == ReadOrEmpty(out) ? "yes" : "NO");
      }
    }
  }

  if (options.FScaling) {
    std::printf("\nScaling, without -a1 (medians of %d runs)\n", runs);
    std::printf("  scale  tamblor ms  x previous   peak MB  x previous    floor ms  x previous\n");
    std::array<double, 3> previous{};  // time, memory, floor of the scale before; 0: none
    for (const int scale : {1, 2, 4}) {
      const TTempDir scaled;
      std::string dir = scaled.Path() + "install/";
      TRunStats tool, floor;
      if (scale == 1 && options.FInstall.empty() && whole) {
        // The full-size install measured above is scale 1.
        tool = whole->FPlain;
        floor = whole->FFloorPlain;
      } else {
        if (!MakeInstall(dir, scale, options.FSeed, false)) return 1;
        TFloorFigures figures;
        for (int round = 0; round <= runs; ++round) {
          const TRunSample s1 = RunTimed({tool_exe, dir, out});
          const TRunSample s2 = RunFloorChild(dir, false, floor_out, figures);
          if (round == 0) continue;
          tool.Add(s1);
          floor.Add(s2);
        }
      }
      if (tool.FFailed || floor.FFailed) {
        std::printf("  x%-4d  FAILED\n", scale);
        failed = true;
        previous = {};
        continue;
      }
      const std::array<double, 3> now = {tool.MedianMs(), static_cast<double>(tool.FPeakKb),
                                         floor.MedianMs()};
      if (previous[0] > 0) {
        std::printf("  x%-4d %11.1f %11.2f %9.1f %11.2f %11.1f %11.2f\n", scale, now[0], now[0] / previous[0],
                    Megabytes(tool.FPeakKb), now[1] / previous[1], now[2], now[2] / previous[2]);
      } else {
        std::printf("  x%-4d %11.1f %11s %9.1f %11s %11.1f\n", scale, now[0], "", Megabytes(tool.FPeakKb), "",
                    now[2]);
      }
      previous = now;
    }
    std::printf("  (goal: each doubling at most 2.20 times the time and the memory of tamblor)\n");
  }
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace tamblor

int main(int argc, char** argv) {
  try {
    return tamblor::PerfTestMain(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tamblor_perftest: %s\n", error.what());
    return 1;
  }
}
