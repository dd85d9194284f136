// tamblor_oom_sweep: every allocation request of a small run fails in turn, each in a child
// process of its own, so that no way of running short of memory is left to chance.
//
// Usage: tamblor_oom_sweep [COUNT [FIRST]]   (default: every request, from the first)
// Over a tiny game written here and the sample game, each thread plan, and each kind of request
// (operator new, the engine's allocation hooks, the arena's commits of memory, the inflater's
// allocations), a clean run counts the requests, N; then for n = FIRST .. FIRST + COUNT - 1 (at
// most N) the n-th request fails, alone and with every one after it. Each such run must end
// with exit 0 and the clean run's file byte for byte, or with exit 1, one of the two messages
// (or a generation error's report) naming the lack of memory, and the old output intact; never
// a signal or a hang. Prints each fault and exits 1, or the figures and exits 0.
#include <execinfo.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <libxml/xmlmemory.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "DifftestRange.h"
#include "Tamblor.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "XmlArena.h"
#include "ZipWriter.h"

namespace {

enum class TKind { None, New, Engine, Commit, Inflater };
constexpr TKind kKinds[] = {TKind::New, TKind::Engine, TKind::Commit, TKind::Inflater};

const char* KindName(TKind kind) {
  switch (kind) {
    case TKind::New:
      return "operator new";
    case TKind::Engine:
      return "engine allocation";
    case TKind::Commit:
      return "arena commit";
    case TKind::Inflater:
      return "inflater allocation";
    case TKind::None:
      break;
  }
  return "none";
}

// The child's failing request: set before the run, read by every thread of it.
std::atomic<TKind> gKind{TKind::None};
std::atomic<std::uint64_t> gCalls{0};
std::uint64_t gFailAt = 0;  // 0: none fails
bool gOnward = false;

bool Fails(TKind kind) noexcept {
  if (gKind.load(std::memory_order_relaxed) != kind) return false;
  const std::uint64_t call = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
  return gFailAt != 0 && (gOnward ? call >= gFailAt : call == gFailAt);
}

void* Allocate(std::size_t size) {
  if (Fails(TKind::New)) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
  if (Fails(TKind::New)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

// The engine's hooks as installed before the sweep's: the arena's, or the system allocator.
xmlFreeFunc gEngineFree = nullptr;
xmlMallocFunc gEngineMalloc = nullptr;
xmlReallocFunc gEngineRealloc = nullptr;
xmlStrdupFunc gEngineStrdup = nullptr;

void EngineFree(void* block) { gEngineFree(block); }
void* EngineMalloc(std::size_t size) { return Fails(TKind::Engine) ? nullptr : gEngineMalloc(size); }
void* EngineRealloc(void* block, std::size_t size) {
  return Fails(TKind::Engine) ? nullptr : gEngineRealloc(block, size);
}
char* EngineStrdup(const char* text) { return Fails(TKind::Engine) ? nullptr : gEngineStrdup(text); }

void* InflaterMalloc(std::size_t size) { return Fails(TKind::Inflater) ? nullptr : std::malloc(size); }

}  // namespace

// The arena's commits of memory, through the link's --wrap of the platform's call
// tamblor::CommitAddressSpace: the tool itself counts none.
extern "C" bool RealCommitAddressSpace(char* start, std::size_t size) noexcept
    __asm__("__real__ZN7tamblor18CommitAddressSpaceEPcm");
extern "C" bool CountedCommitAddressSpace(char* start, std::size_t size) noexcept
    __asm__("__wrap__ZN7tamblor18CommitAddressSpaceEPcm");
extern "C" bool CountedCommitAddressSpace(char* start, std::size_t size) noexcept {
  return !Fails(TKind::Commit) && RealCommitAddressSpace(start, size);
}

namespace {

void InstallCountingHooks() {
  tamblor::InstallXmlAllocator();
  xmlMemGet(&gEngineFree, &gEngineMalloc, &gEngineRealloc, &gEngineStrdup);
  xmlMemSetup(EngineFree, EngineMalloc, EngineRealloc, EngineStrdup);
  libdeflate_set_memory_allocator(InflaterMalloc, std::free);
}

// A game of the fewest files that still takes every step: types.xml loose, Skills.xdb deflated
// in an archive.
void WriteTinyGame(const std::string& root) {
  tamblor::testing::WriteFileBytes(
      root + "data/types.xml",
      "<?xml version=\"1.0\"?>\n<Base><SharedClasses><Item><TypeName>TownType</TypeName>"
      "<Entries><Item><Name>TOWN_ONE</Name><Value>1</Value></Item><Item><Name>TOWN_TWO"
      "</Name><Value>2</Value></Item></Entries></Item><Item><TypeName>SkillID</TypeName>"
      "<Entries><Item><Name>SKILL_A</Name><Value>7</Value></Item></Entries></Item>"
      "</SharedClasses></Base>\n");
  tamblor::testing::TZipSpec archive;
  archive.FEntries = {{.FName = "GameMechanics/RefTables/Skills.xdb",
                       .FData = "<Table_HeroSkill_SkillID><objects><Item><ID>SKILL_A</ID><obj><NameFileRef "
                                "href=\"a.txt\"/></obj></Item></objects></Table_HeroSkill_SkillID>"}};
  tamblor::testing::WriteZip(root + "data/skills.pak", archive);
}

// One child's files, and what it reports back through memory shared with the sweep.
struct TSlot {
  std::string FDir;
  pid_t FPid = 0;
  std::uint64_t FFailAt = 0;
  std::chrono::steady_clock::time_point FStart;
};
struct TShared {
  std::uint64_t FCalls;
};

constexpr const char* kOld = "old output\r\n";
constexpr auto kTimeout = std::chrono::seconds(30);

struct TConfig {
  std::string FGame;
  bool FOneThread;
  TKind FKind;
  bool FOnward;
};

// A child's fault: where it happened, on its standard error, then the signal as it was.
void TellFault(int signal) {
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

pid_t StartChild(const TConfig& config, const TSlot& slot, std::uint64_t fail_at, TShared* shared) {
  tamblor::testing::WriteFileBytes(slot.FDir + "out.lua", kOld);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::signal(SIGSEGV, TellFault);
  std::signal(SIGABRT, TellFault);
  std::signal(SIGBUS, TellFault);
  if (config.FOneThread) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &mask)) continue;
        CPU_ZERO(&mask);
        CPU_SET(cpu, &mask);
        sched_setaffinity(0, sizeof mask, &mask);
        break;
      }
    }
  }
  const int out = open((slot.FDir + "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open((slot.FDir + "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0) _exit(99);
  std::string program = "tamblor", game = config.FGame, output = slot.FDir + "out.lua";
  char* argv[] = {program.data(), game.data(), output.data(), nullptr};
  gFailAt = fail_at;
  gOnward = config.FOnward;
  gCalls.store(0);
  gKind.store(config.FKind);
  const int code = tamblor::TamblorMain(3, argv);
  gKind.store(TKind::None);
  shared->FCalls = gCalls.load();
  // Ended as the tool's main ends, less the sanitizers' leak check: the engine leaves blocks
  // behind after some of its failed allocations, which the exit takes back.
  std::fflush(nullptr);
  _exit(code);
}

struct TExpected {
  std::string FFile;
  std::string FStderr;
  std::uint64_t FCalls = 0;
};

struct TFigures {
  std::uint64_t FRuns = 0, FWritten = 0, FMessages = 0, FReports = 0, FFaults = 0;
};

const std::string& FolderMessage() {
  static const std::string text =
      tamblor::testing::ConsoleBytes("Не найдена или не указана папка Kestrava.\n");
  return text;
}
const std::string& OutputFileMessage() {
  static const std::string text =
      tamblor::testing::ConsoleBytes("Невозможно создать или не указан выходной lua-файл.\n");
  return text;
}

bool NamesMemory(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("memory") != std::string::npos;
}

// Judges one ended child: empty when it ended as it may.
std::string Judge(int status, bool timed_out, const TSlot& slot, const TExpected& expected,
                  TFigures& figures) {
  ++figures.FRuns;
  if (timed_out) return "hung";
  if (WIFSIGNALED(status)) {
    return "ended by signal " + std::to_string(WTERMSIG(status)) + ":\n" +
           tamblor::testing::ReadFileBytes(slot.FDir + "stderr");
  }
  const int code = WEXITSTATUS(status);
  const std::string file = tamblor::testing::ReadFileBytes(slot.FDir + "out.lua");
  const std::string out = tamblor::testing::ReadFileBytes(slot.FDir + "stdout");
  const std::string err = tamblor::testing::ReadFileBytes(slot.FDir + "stderr");
  const std::string said = " (stdout \"" + out + "\", stderr \"" + err + "\")";
  if (code == 0) {
    if (file != expected.FFile) return "exit 0 with a different file" + said;
    if (!out.empty() || err != expected.FStderr) return "exit 0 saying something else" + said;
    ++figures.FWritten;
    return {};
  }
  if (code != 1) return "exit " + std::to_string(code) + said;
  if (file != kOld) return "exit 1 with the old output changed" + said;
  if (out == FolderMessage() || out == OutputFileMessage()) {
    if (!NamesMemory(err)) return "a message for another reason than memory" + said;
    ++figures.FMessages;
    return {};
  }
  if (out.empty() && err == "tamblor: EOutOfMemory: Out of memory\n") {
    ++figures.FReports;
    return {};
  }
  return "exit 1 saying something else" + said;
}

bool WaitAll(std::vector<TSlot>& slots, bool all, const TExpected& expected, const TConfig& config,
             TFigures& figures) {
  bool ok = true;
  for (;;) {
    bool running = false, ended = false;
    for (TSlot& slot : slots) {
      if (slot.FPid == 0) continue;
      int status = 0;
      bool timed_out = false;
      pid_t done = waitpid(slot.FPid, &status, WNOHANG);
      if (done == 0 && std::chrono::steady_clock::now() - slot.FStart > kTimeout) {
        kill(slot.FPid, SIGKILL);
        done = waitpid(slot.FPid, &status, 0);
        timed_out = true;
      }
      if (done == 0) {
        running = true;
        continue;
      }
      slot.FPid = 0;
      ended = true;
      const std::string fault = Judge(status, timed_out, slot, expected, figures);
      if (!fault.empty()) {
        ok = false;
        if (++figures.FFaults <= 10) {
          std::printf("FAULT %s, %s, %s, %s request %llu: %s\n", config.FGame.c_str(),
                      config.FOneThread ? "one thread" : "two threads", KindName(config.FKind),
                      config.FOnward ? "from the" : "the", static_cast<unsigned long long>(slot.FFailAt),
                      fault.c_str());
        }
      }
    }
    if (!running || (!all && ended)) return ok;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto range = tamblor::testing::ParseDifftestRange(argc, argv, "tamblor_oom_sweep", UINT64_MAX);
  if (!range) return 2;
  InstallCountingHooks();
  const tamblor::testing::TTempDir dir;
  const std::string tiny = dir.Path() + "tiny/";
  WriteTinyGame(tiny);
  const unsigned parallel = std::max(1u, std::thread::hardware_concurrency());
  std::vector<TSlot> slots(parallel);
  auto* shared = static_cast<TShared*>(mmap(nullptr, sizeof(TShared) * (parallel + 1), PROT_READ | PROT_WRITE,
                                            MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (shared == MAP_FAILED) return 2;
  for (unsigned i = 0; i <= parallel; ++i) {
    const std::string slot_dir = dir.Path() + "slot" + std::to_string(i) + "/";
    tamblor::testing::MakeFolders(slot_dir);
    if (i < parallel) slots[i].FDir = slot_dir;
  }
  TSlot clean_slot;
  clean_slot.FDir = dir.Path() + "slot" + std::to_string(parallel) + "/";

  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  TFigures total;
  for (const std::string& game : {tiny, std::string(TAMBLOR_SAMPLE_GAME) + "/"}) {
    for (const bool one_thread : {true, false}) {
      if (!one_thread && parallel < 2) {
        std::printf("%s: one CPU, so no run of the two-thread plan\n", game.c_str());
        continue;
      }
      for (const TKind kind : kKinds) {
        for (const bool onward : {false, true}) {
          const TConfig config{.FGame = game, .FOneThread = one_thread, .FKind = kind, .FOnward = onward};
          // The clean run: what every other must write, and how many requests it made.
          TExpected expected;
          int status = 0;
          const pid_t pid = StartChild(config, clean_slot, 0, &shared[parallel]);
          waitpid(pid, &status, 0);
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%s: the clean run failed: %s\n", game.c_str(),
                        tamblor::testing::ReadFileBytes(clean_slot.FDir + "stderr").c_str());
            return 1;
          }
          expected.FFile = tamblor::testing::ReadFileBytes(clean_slot.FDir + "out.lua");
          expected.FStderr = tamblor::testing::ReadFileBytes(clean_slot.FDir + "stderr");
          expected.FCalls = shared[parallel].FCalls;
          const std::uint64_t last =
              std::min(expected.FCalls, range->FFirst - 1 + std::min(range->FCount, expected.FCalls));
          TFigures figures;
          for (std::uint64_t n = range->FFirst; n <= last; ++n) {
            auto free_slot =
                std::find_if(slots.begin(), slots.end(), [](const TSlot& s) { return s.FPid == 0; });
            if (free_slot == slots.end()) {
              ok = WaitAll(slots, false, expected, config, figures) && ok;
              free_slot =
                  std::find_if(slots.begin(), slots.end(), [](const TSlot& s) { return s.FPid == 0; });
            }
            free_slot->FFailAt = n;
            free_slot->FStart = std::chrono::steady_clock::now();
            free_slot->FPid = StartChild(config, *free_slot, n, &shared[free_slot - slots.begin()]);
          }
          ok = WaitAll(slots, true, expected, config, figures) && ok;
          std::printf(
              "%s, %s, %s, %s: %llu requests; %llu runs: %llu written, %llu messages, %llu reports, "
              "%llu faults\n",
              game == tiny ? "tiny game" : "sample game", one_thread ? "one thread" : "two threads",
              KindName(kind), onward ? "each failing with all after it" : "each failing alone",
              static_cast<unsigned long long>(expected.FCalls),
              static_cast<unsigned long long>(figures.FRuns),
              static_cast<unsigned long long>(figures.FWritten),
              static_cast<unsigned long long>(figures.FMessages),
              static_cast<unsigned long long>(figures.FReports),
              static_cast<unsigned long long>(figures.FFaults));
          std::fflush(stdout);
          total.FRuns += figures.FRuns;
          total.FFaults += figures.FFaults;
        }
      }
    }
  }
  std::printf("%llu runs, %llu faults, %.1f s\n", static_cast<unsigned long long>(total.FRuns),
              static_cast<unsigned long long>(total.FFaults),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return ok ? 0 : 1;
}

// Every request of the run goes through these while the child has armed its kind.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
