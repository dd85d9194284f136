/*
 * Checks which texts may be written as constants into the generated Lua file and how the ones left
 * out are reported. The first two tests call the check and the warning text directly. The fixture
 * then writes a small game folder with an entry under test, runs the program on it, and compares
 * the exit code, both output streams and the bytes of the Lua file with what the row expects. The
 * last test has Lua 5.4 run the generated files, which shows that the constants after the tested
 * entry are still defined.
 */
#include "LuaNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Process.h"
#include "TestFiles.h"
#include "TestPlatform.h"

namespace tamblor {
namespace {

// One text tried both as a name and as a value, because the rules differ: 7 is a value but no
// name, while TOWN_HOLDFAST may be either.
struct TTextCase {
  std::string FText;
  bool FName;   // accepted as the name of a constant
  bool FValue;  // accepted as its value
};

TEST(IsLuaConstant, AcceptsLuaNamesAndNumeralsOnly) {
  // Spaces and tabs around a text are accepted, but a line break is not, since it would end the
  // line in the generated file. A minus sign must stand directly before the numeral and appear
  // once: -1 passes, while - 1, --1 and -A fail. A decimal point needs digits on both sides, so 1.
  // and .5 fail although Lua itself reads them.
  const TTextCase cases[] = {
      {"TOWN_HOLDFAST", true, true},
      {"_", true, true},
      {"a1_B2", true, true},
      {"End", true, true},
      {"\xC6\xE5\xEB\xE5\xE7\xEE", false, false},  // a Cyrillic word in Windows-1251
      {"TOWN_\xA0", false, false},
      {" A\t", true, true},
      {"0", false, true},
      {"-1", false, true},
      {"007", false, true},
      {"1.5", false, true},
      {"1e10", false, true},
      {"2.5E-3", false, true},
      {"1e+5", false, true},
      {"0x1F", false, true},
      {"-0XaB", false, true},
      {" 7 ", false, true},
      {"", false, false},
      {" \t", false, false},
      {"1A", false, false},
      {"end", false, false},
      {"local", false, false},
      {"nil", false, false},
      {"true", false, false},
      {"goto", false, false},
      {"A B", false, false},
      {"A.B", false, false},
      {"A;", false, false},
      {"A()", false, false},
      {"A\n", false, false},
      {"\rA", false, false},
      {"A\v", false, false},
      {"--[==[", false, false},
      {"?", false, false},
      {"-", false, false},
      {"--1", false, false},
      {"- 1", false, false},
      {"+1", false, false},
      {"-A", false, false},
      {"1.", false, false},
      {".5", false, false},
      {"1..2", false, false},
      {"1e", false, false},
      {"1e+", false, false},
      {"0x", false, false},
      {"0xG", false, false},
      {"0x1p4", false, false},
      {"1 2", false, false},
      {"1--", false, false},
      {"1 print('x')", false, false},
      {"\"s\"", false, false},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE("\"" + c.FText + "\"");
    // The other argument is known to be good, so the result depends on the tested text alone.
    EXPECT_EQ(IsLuaConstant(c.FText, "1"), c.FName);
    EXPECT_EQ(IsLuaConstant("A", c.FText), c.FValue);
  }
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(LeftOutEntryWarning, ShowsControlBytesAndCutsLongTexts) {
  // The limit of 80 counts characters as shown, after escaping. 80 letters stay whole; 81 are cut
  // to 77 plus three dots, which is 80 again. With 76 letters and a line break the four characters
  // of \x0A would reach 80, past the 77 that may stay, so the whole escape goes and 79 characters
  // remain. Twenty line breaks and a letter make 81, and 19 escapes, or 76 characters, are kept.
  const std::pair<std::string, std::string> cases[] = {
      {"A\nB\x01\x7F\t", "A\\x0AB\\x01\\x7F\\x09"},
      {"\xC6=\"\\", "\xC6=\"\\"},
      {std::string(80, 'N'), std::string(80, 'N')},
      {std::string(81, 'N'), std::string(77, 'N') + "..."},
      {std::string(100'000, 'N'), std::string(77, 'N') + "..."},
      // An escape is not cut in two.
      {std::string(76, 'N') + "\n" + std::string(10, 'N'), std::string(76, 'N') + "..."},
      {std::string(20, '\n') + "N", Repeated("\\x0A", 19) + "..."},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(shown);
    const std::string name_shown =
        "tamblor: warning: Town type IDs: entry not a Lua constant, left out: name \"" + shown +
        "\", value \"1\"";
    // Just the start is compared, because the reason at the end of the warning depends on the
    // text. Cutting with substr, instead of searching, lets a failure print both texts.
    EXPECT_EQ(LeftOutEntryWarning("Town type IDs", text, "1").substr(0, name_shown.size()), name_shown);
    const std::string value_shown =
        "tamblor: warning: Town type IDs: entry not a Lua constant, left out: name \"A\", value \"" + shown +
        "\"";
    EXPECT_EQ(LeftOutEntryWarning("Town type IDs", "A", text).substr(0, value_shown.size()), value_shown);
  }
}

// Where the hostile entry of a row stands: an entry of a type, or the identifier of a basic
// skill (whose name is the identifier without its first 5 characters).
enum class TPlace { Town, Artifact, Resource, Skill };

// One entry that may not be a plain constant, with the output it must cause. FWritten and FWarning
// are both empty when a skill is dropped silently because no value is found for its identifier.
struct THostileCase {
  const char* FName;
  TPlace FPlace;
  std::string FNameXml;      // the entry's Name (or the skill's ID) as the XML writes it
  std::string FValueXml;     // its Value
  std::string FWritten;      // the entry line, without its TAB; empty when left out
  std::string FWarning;      // the warning line; empty when written
  bool FStandardLua = true;  // false for names that only the game's Lua accepts
};

// Why an entry is left out, as its warning ends.
const std::string kBadName = "the name is not an ASCII Lua name";
// Reserved words have reasons of their own, since they have the form of a name and would otherwise
// be reported misleadingly.
const std::string kReservedName = "the name is a reserved word";
const std::string kReservedValue = "the value is a reserved word";
const std::string kBadValue = "the value is not a Lua numeral or name";

// Builds the complete line with its line break. Name and value are given as standard error must
// show them: after the section's prefix or cut, and with control characters already escaped.
std::string Warned(const std::string& section, const std::string& name, const std::string& value,
                   const std::string& why) {
  return "tamblor: warning: " + section + ": entry not a Lua constant, left out: name \"" + name +
         "\", value \"" + value + "\": " + why + "\n";
}

// The texts are pasted in without XML escaping, so a case can pass character references such as
// &#10; and have the parser resolve them.
std::string Entries(const std::string& type_name, const std::string& entries) {
  return "<Item><TypeName>" + type_name + "</TypeName><Entries>" + entries + "</Entries></Item>\n";
}

std::string Entry(const std::string& name, const std::string& value) {
  return "<Item><Name>" + name + "</Name><Value>" + value + "</Value></Item>";
}

// The two NONE values are what puts a skill under the Basic Skills heading; with a hero class it
// would be a class skill instead.
std::string BasicSkill(const std::string& id) {
  return "<Item><ID>" + id +
         "</ID><obj><HeroClass>HERO_CLASS_NONE</HeroClass><BasicSkillID>HERO_SKILL_NONE</BasicSkillID></obj>"
         "</Item>\n";
}

// The heading opens with a line holding a lone tab, and its lines end in CR LF, as the generated
// file has them.
std::string Section(const std::string& caption) { return "\t\r\n\t--\r\n\t-- " + caption + "\r\n\t--\r\n"; }

// Each hostile entry stands before a good one of its section and before SKILL_AFTER at the
// end of the file, so that swallowing what follows shows.
class THostileNames : public ::testing::Test {
 protected:
  // Writes the game of the case and gives the Lua file that a sound run writes for it.
  std::string MakeGame(const THostileCase& c) {
    // The files are overwritten for each row, since a test keeps one folder for all its rows. A
    // row therefore sees nothing of the row before it.
    const std::string hostile = Entry(c.FNameXml, c.FValueXml);
    // Gives the entry for the place the case names and an empty string for the others, so one
    // document template serves all rows.
    const auto at = [&](TPlace place) { return c.FPlace == place ? hostile : std::string(); };
    // The matching piece of expected output: the entry line in its own section when it is to be
    // written, and nothing elsewhere or when it is left out.
    const auto line = [&](TPlace place) {
      return c.FPlace == place && !c.FWritten.empty() ? "\t" + c.FWritten + "\r\n" : std::string();
    };
    testing::WriteFileBytes(Game() + "data/types.xml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Base><SharedClasses>\n" +
                                Entries("TownType", at(TPlace::Town) + Entry("TOWN_AFTER", "1")) +
                                Entries("ArtifactEffect", at(TPlace::Artifact)) +
                                Entries("ResourceID", at(TPlace::Resource)) +
                                Entries("SkillID", at(TPlace::Skill) + Entry("HERO_SKILL_AFTER", "2")) +
                                "</SharedClasses></Base>\n");
    // A skill needs both files: this table selects it and gives its order, while its value comes
    // from the SkillID type in types.xml.
    testing::WriteFileBytes(
        Game() + "data/GameMechanics/RefTables/Skills.xdb",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Table_HeroSkill_SkillID><objects>\n" +
            (c.FPlace == TPlace::Skill ? BasicSkill(c.FNameXml) : "") + BasicSkill("HERO_SKILL_AFTER") +
            "</objects></Table_HeroSkill_SkillID>\n");
    // War machines, creatures and spells have no type in the document, so their headings stand
    // alone. The sections with no entry left show the same. The skill part uses a line with a
    // single space as separator, not the tab line of the other sections.
    return Section("Town type IDs") + line(TPlace::Town) + "\tTOWN_AFTER = 1\r\n" +
           Section("War machines id`s") + Section("Creatures IDs") + Section("spell IDs") +
           Section("Artifact type IDs") + line(TPlace::Artifact) + Section("Kinds of resources") +
           line(TPlace::Resource) + " \r\n\t-- Basic Skills\r\n" + line(TPlace::Skill) +
           "\tSKILL_AFTER = 2\r\n \r\n";
  }
  [[nodiscard]] std::string Game() const { return FDir.Path() + "game/"; }
  [[nodiscard]] std::string Out() const { return FDir.Path() + "IDs.lua"; }

  testing::TTempDir FDir;
};

// A name is judged as it would be written, after its section has changed it. A resource loses 2
// characters, so RT--[==[ is judged as --[==[ and refused, while ()COPPER becomes COPPER and
// passes. A skill loses 5, so HERO_local is judged as local. An artifact gains ARTIFACT_, which
// turns 1ST into the valid name ARTIFACT_1ST.
const THostileCase kHostileCases[] = {
    {"a call after the value", TPlace::Town, "TOWN_B", "1 print('injected')", "",
     Warned("Town type IDs", "TOWN_B", "1 print('injected')", kBadValue)},
    {"a call as the name", TPlace::Town, "print('injected')", "1", "",
     Warned("Town type IDs", "print('injected')", "1", kBadName)},
    {"a statement after a semicolon", TPlace::Town, "TOWN_B", "1; os.exit(3)", "",
     Warned("Town type IDs", "TOWN_B", "1; os.exit(3)", kBadValue)},
    {"a line break in the name", TPlace::Town, "TOWN_B\nprint('injected')", "1", "",
     Warned("Town type IDs", "TOWN_B\\x0Aprint('injected')", "1", kBadName)},
    {"&#10; in the value", TPlace::Town, "TOWN_B", "1&#10;print('injected')", "",
     Warned("Town type IDs", "TOWN_B", "1\\x0Aprint('injected')", kBadValue)},
    {"&#13; in the value", TPlace::Town, "TOWN_B", "1&#13;print('injected')", "",
     Warned("Town type IDs", "TOWN_B", "1\\x0Dprint('injected')", kBadValue)},
    {"a long comment that would swallow the rest", TPlace::Town, "TOWN_B", "1 --[==[", "",
     Warned("Town type IDs", "TOWN_B", "1 --[==[", kBadValue)},
    {"a long comment as the name after the cut", TPlace::Resource, "RT--[==[", "1", "",
     Warned("Kinds of resources", "--[==[", "1", kBadName)},
    {"a reserved word as the name", TPlace::Town, "end", "1", "",
     Warned("Town type IDs", "end", "1", kReservedName)},
    {"a reserved word as the value", TPlace::Town, "TOWN_B", "nil", "",
     Warned("Town type IDs", "TOWN_B", "nil", kReservedValue)},
    {"a reserved word as a skill's name after the cut", TPlace::Skill, "HERO_local", "5", "",
     Warned("Basic Skills", "local", "5", kReservedName)},
    {"code in a skill's value", TPlace::Skill, "HERO_SKILL_B", "5 os.exit(3)", "",
     Warned("Basic Skills", "SKILL_B", "5 os.exit(3)", kBadValue)},
    {"an empty name after the cut", TPlace::Skill, "HERO_", "5", "",
     Warned("Basic Skills", "", "5", kBadName)},
    {"an empty value", TPlace::Town, "TOWN_B", "", "", Warned("Town type IDs", "TOWN_B", "", kBadValue)},
    {"a character Windows-1251 lacks", TPlace::Town, "TOWN_中", "1", "",
     Warned("Town type IDs", "TOWN_?", "1", kBadName)},
    // é: Windows-1252 (a German system's code page) has it, Windows-1251 not; every system
    // writes what Linux does.
    {"a Latin letter Windows-1251 lacks", TPlace::Town, "TOWN_é", "1", "",
     Warned("Town type IDs", "TOWN_?", "1", kBadName)},
    // Its value is looked up by the ID as the code page holds it, "HERO_SKILL_?", which the
    // types document lacks: the skill is left out without a word, on every system alike.
    {"the same in a skill's ID", TPlace::Skill, "HERO_SKILL_é", "5", "", ""},
    {"the same after the artifact prefix", TPlace::Artifact, "中", "1", "",
     Warned("Artifact type IDs", "ARTIFACT_?", "1", kBadName)},
    {"spaces and tabs around name and value, written as they stand", TPlace::Town, " TOWN_B\t", " 7 ",
     " TOWN_B\t =  7 ", ""},
    {"a negative hex numeral", TPlace::Town, "TOWN_B", "-0x1F", "TOWN_B = -0x1F", ""},
    {"a name as the value", TPlace::Town, "TOWN_B", "TOWN_AFTER", "TOWN_B = TOWN_AFTER", ""},
    {"a name that the artifact prefix makes", TPlace::Artifact, "1ST", "3", "ARTIFACT_1ST = 3", ""},
    {"a name that the resource cut makes", TPlace::Resource, "()COPPER", "4", "COPPER = 4", ""},
    {"letters of the game's language, which standard Lua refuses in names", TPlace::Town, "ГОРОД", "5", "",
     Warned("Town type IDs", "ГОРОД", "5", kBadName)},
    {"letters of the game's language as the value", TPlace::Town, "TOWN_B", "ГОРОД", "",
     Warned("Town type IDs", "TOWN_B", "ГОРОД", kBadValue)},
};

TEST_F(THostileNames, OnlyConstantsAreWrittenAndTheRestWarned) {
  for (const THostileCase& c : kHostileCases) {
    SCOPED_TRACE(c.FName);
    const std::string expected = MakeGame(c);
    const testing::TProcessResult result = testing::RunProcess(TAMBLOR_EXE, {Game(), Out()});
    // Entries left out are no failure: the program warns, writes the rest and still returns 0.
    EXPECT_EQ(result.FExitCode, 0);
    EXPECT_EQ(result.FStdout, "");
    // The whole stream is compared, so an extra warning fails the row just as a missing one does.
    EXPECT_EQ(result.FStderr, c.FWarning);
    EXPECT_EQ(testing::ReadFileBytes(Out()), expected);
  }
}

TEST_F(THostileNames, Lua54RunsEveryGeneratedFile) {
#ifdef _WIN32
  GTEST_SKIP() << "lua5.4 is a Linux program; the Windows build has none to run";
#endif
  constexpr const char* kLua = "/usr/bin/lua5.4";
  // A trial run tells whether the interpreter can be used; without it the test is skipped, not
  // failed.
  if (testing::RunProcess(kLua, {"-v"}).FExitCode != 0) GTEST_SKIP() << kLua << " is not installed";
  for (const THostileCase& c : kHostileCases) {
    // Standard Lua takes no bytes above 0x7F in names.
    if (!c.FStandardLua) continue;
    SCOPED_TRACE(c.FName);
    // The files on disk are what matters here, so the expected text is dropped on purpose.
    static_cast<void>(MakeGame(c));
    ASSERT_EQ(testing::RunProcess(TAMBLOR_EXE, {Game(), Out()}).FExitCode, 0);
    // The long brackets keep quotes and backslashes in the path from being read as escapes. An
    // entry that swallowed the lines after it would leave SKILL_AFTER undefined, and print would
    // show nil.
    const testing::TProcessResult lua =
        testing::RunProcess(kLua, {"-e", "dofile([==[" + Out() + "]==]) print(TOWN_AFTER, SKILL_AFTER)"});
    EXPECT_EQ(lua.FExitCode, 0) << lua.FStderr;
    // Lua's print separates values with a tab and ends with a line break.
    EXPECT_EQ(lua.FStdout, "1\t2\n");
  }
}

}  // namespace
}  // namespace tamblor
