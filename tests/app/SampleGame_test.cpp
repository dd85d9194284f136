#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Process.h"
#include "TestFiles.h"

namespace tamblor {
namespace {

using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TProcessResult;
using testing::WriteFileBytes;

constexpr const char* kLua = "/usr/bin/lua5.4";
constexpr const char* kPython = "/usr/bin/python3";

struct TSampleRun {
  const char* FName;
  std::vector<std::string> FSwitches;
  const char* FExpectedFile;  // below tests/expected
  // Printed by Lua for the constants of kLuaProbe, one per line.
  const char* FLuaValues;
};

// A town, a war machine, creatures (one the add-on renumbers), a spell, artifacts that got the
// prefix or kept their own, a resource without its prefix, a skill, perks and feats.
constexpr const char* kLuaProbe =
    "for _, name in ipairs({'TOWN_HOLDFAST', 'TOWN_FROSTMARK', 'WAR_MACHINE_MANGONEL', "
    "'CREATURE_GRAVE_WISP', 'CREATURE_MARSH_TOAD', 'SPELL_MIRROR_WARD', 'ARTIFACT_EMBER_CROWN', "
    "'ARTIFACT_LANTERN_OF_DUSK', 'artifact_tin_whistle', 'AMBER', 'SKILL_HEARTHCRAFT', "
    "'SKILL_FROSTLORE', 'PERK_DAWN_CHARGE', 'NONE_FEAT_LAST_STAND', 'DEMON_FEAT_SCORCHED_PATH'}) do "
    "print(name, _G[name]) end";

const TSampleRun kSampleRuns[] = {
    {"base game",
     {},
     "sample-IDs.lua",
     "TOWN_HOLDFAST\t0\nTOWN_FROSTMARK\tnil\nWAR_MACHINE_MANGONEL\t2\nCREATURE_GRAVE_WISP\t6\n"
     "CREATURE_MARSH_TOAD\t15\nSPELL_MIRROR_WARD\t8\nARTIFACT_EMBER_CROWN\t1\nARTIFACT_LANTERN_OF_DUSK\t4\n"
     "artifact_tin_whistle\t6\nAMBER\t2\nSKILL_HEARTHCRAFT\t1\nSKILL_FROSTLORE\tnil\nPERK_DAWN_CHARGE\t41\n"
     "NONE_FEAT_LAST_STAND\t51\nDEMON_FEAT_SCORCHED_PATH\t71\n"},
    {"with the add-on",
     {"-a1"},
     "sample-Addon.IDs.lua",
     "TOWN_HOLDFAST\t0\nTOWN_FROSTMARK\t7\nWAR_MACHINE_MANGONEL\t2\nCREATURE_GRAVE_WISP\t6\n"
     "CREATURE_MARSH_TOAD\t17\nSPELL_MIRROR_WARD\t12\nARTIFACT_EMBER_CROWN\t1\nARTIFACT_LANTERN_OF_DUSK\t4\n"
     "artifact_tin_whistle\t6\nAMBER\t2\nSKILL_HEARTHCRAFT\t1\nSKILL_FROSTLORE\t14\nPERK_DAWN_CHARGE\t41\n"
     "NONE_FEAT_LAST_STAND\t58\nDEMON_FEAT_SCORCHED_PATH\t71\n"},
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// UTF-8 text of ASCII and Russian letters in Windows-1251, by the letters' plain order there
// (А to я from 0xC0, Ё at 0xA8, ё at 0xB8); anything else fails the test.
std::string RussianToWindows1251(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out += utf8[i];
      continue;
    }
    const unsigned next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
    const unsigned code = ((byte & 0x1Fu) << 6) | (next & 0x3Fu);
    ++i;
    if (code >= 0x410 && code <= 0x44F) {
      out += static_cast<char>(0xC0 + (code - 0x410));
    } else if (code == 0x401 || code == 0x451) {
      out += code == 0x401 ? '\xA8' : '\xB8';
    } else {
      ADD_FAILURE() << "no Russian letter at byte " << i - 1;
    }
  }
  return out;
}

std::string ExpectedFile(const TSampleRun& run) {
  return ReadFileBytes(std::string(TAMBLOR_SOURCE_DIR) + "/tests/expected/" + run.FExpectedFile);
}

class TSampleGame : public ::testing::Test {
 protected:
  // Runs tamblor on the sample game and gives the path of the file it wrote.
  std::string RunTamblor(const TSampleRun& run) {
    std::vector<std::string> args = run.FSwitches;
    args.push_back(TAMBLOR_SAMPLE_GAME);
    const std::string out = FDir.Path() + "tamblor-" + run.FExpectedFile;
    args.push_back(out);
    const TProcessResult result = RunProcess(TAMBLOR_EXE, args);
    EXPECT_EQ(result.FExitCode, 0);
    EXPECT_EQ(result.FStdout, "");
    EXPECT_EQ(result.FStderr, "");
    return out;
  }

  testing::TTempDir FDir;
};

TEST_F(TSampleGame, WritesTheExpectedFiles) {
  for (const TSampleRun& run : kSampleRuns) {
    SCOPED_TRACE(run.FName);
    const std::string out = RunTamblor(run);
    EXPECT_EQ(ReadFileBytes(out), ExpectedFile(run));
  }
}

// The base game's documents declared windows-1251, with Cyrillic names in sections of every
// kind: the file written is the expected one with the same names, in Windows-1251, byte for byte
// on every build.
TEST_F(TSampleGame, Windows1251DocumentsWithCyrillicNamesLeaveThoseOutWithAWarning) {
  const std::pair<const char*, const char*> renames[] = {
      {"HOLDFAST", "ТВЕРДЬ"},              // a town
      {"GRAVE_WISP", "МОГИЛЬНЫЙ_ОГОНЁК"},  // a creature
      {"EMBER_CROWN", "ЖАРКИЙ_ВЕНЕЦ"},     // an artifact, behind its prefix
      {"AMBER", "ЯНТАРЬ"},                 // a resource, its prefix stripped
      {"HEARTHCRAFT", "ОЧАГ"},             // a skill
      {"DAWN_CHARGE", "УТРЕННИЙ_НАТИСК"},  // a perk
  };
  const auto russian = [&](std::string text) {
    for (const auto& [from, to] : renames) ReplaceAll(text, from, to);
    ReplaceAll(text, "encoding=\"UTF-8\"", "encoding=\"windows-1251\"");
    return RussianToWindows1251(text);
  };
  const std::string source = std::string(TAMBLOR_SOURCE_DIR) + "/sample/Kestrava/data/";
  const std::string skills = "GameMechanics/RefTables/Skills.xdb";
  const std::string game = FDir.Path() + "game/";
  for (const std::string& file : {std::string("types.xml"), skills}) {
    const std::string text = russian(ReadFileBytes(source + file));
    ASSERT_NE(text.find("encoding=\"windows-1251\""), std::string::npos) << file;
    WriteFileBytes(game + "data/" + file, text);
  }
  const std::string out = FDir.Path() + "IDs.lua";
  const TProcessResult result = RunProcess(TAMBLOR_EXE, {game, out});
  ASSERT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
  // Standard Lua reads only ASCII names: each renamed line is left out, with a warning.
  std::string expected;
  std::size_t left_out = 0;
  const std::string whole = ExpectedFile(kSampleRuns[0]);
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t end = whole.find('\n', at) + 1;
    const std::string line = whole.substr(at, end - at);
    const bool renamed = std::any_of(std::begin(renames), std::end(renames), [&](const auto& rename) {
      return line.find(rename.first) != std::string::npos;
    });
    if (renamed) {
      ++left_out;
    } else {
      expected += line;
    }
    at = end;
  }
  ASSERT_GT(left_out, 0u);
  EXPECT_EQ(ReadFileBytes(out), expected);
  std::size_t warnings = 0;
  for (std::size_t at = 0; (at = result.FStderr.find("not an ASCII Lua name\n", at)) != std::string::npos;
       ++at)
    ++warnings;
  EXPECT_EQ(warnings, left_out) << result.FStderr;
}

TEST_F(TSampleGame, GeneratedFileRunsInLua) {
#ifdef _WIN32
  GTEST_SKIP() << kLua << " is a program of the Linux host, not run under wine";
#endif
  if (!std::filesystem::exists(kLua)) GTEST_SKIP() << kLua << " is not installed";
  for (const TSampleRun& run : kSampleRuns) {
    SCOPED_TRACE(run.FName);
    const std::string out = RunTamblor(run);
    const TProcessResult lua = RunProcess(kLua, {"-e", "dofile([==[" + out + "]==]) " + kLuaProbe});
    EXPECT_EQ(lua.FExitCode, 0) << lua.FStderr;
    EXPECT_EQ(lua.FStdout, run.FLuaValues);
  }
}

TEST_F(TSampleGame, PythonPeerWritesTheSameFiles) {
#ifdef _WIN32
  GTEST_SKIP() << kPython << " is a program of the Linux host, not run under wine";
#endif
  if (RunProcess(kPython, {"-c", "import lxml.etree"}).FExitCode != 0) {
    GTEST_SKIP() << kPython << " with lxml is not available";
  }
  for (const TSampleRun& run : kSampleRuns) {
    SCOPED_TRACE(run.FName);
    const std::string out = RunTamblor(run);
    std::vector<std::string> args = {std::string(TAMBLOR_SOURCE_DIR) + "/bench/tamblor_peer.py"};
    args.insert(args.end(), run.FSwitches.begin(), run.FSwitches.end());
    args.push_back(TAMBLOR_SAMPLE_GAME);
    const std::string peer_out = FDir.Path() + "peer-" + run.FExpectedFile;
    args.push_back(peer_out);
    const TProcessResult peer = RunProcess(kPython, args);
    ASSERT_EQ(peer.FExitCode, 0) << peer.FStderr;
    EXPECT_EQ(ReadFileBytes(peer_out), ReadFileBytes(out));
  }
}

}  // namespace
}  // namespace tamblor
