/*
 * Writes random types documents from a seed, and checks that loading a document by a read plan
 * gives the same results as loading all of it. TTypesWriter draws every choice from one TDice and
 * leaves blanks, attributes and other disguises to a TTextMangler. CompareLoads loads each text
 * both ways and compares the errors first, then what the skills documents yield, the generated
 * sections and the lookups in the type indexes. It stops at the first difference, which Differs
 * writes into the TFilterComparison that the caller gets back.
 */
#include "FilteredLoads.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "Constants.h"
#include "Dice.h"
#include "EnumSections.h"
#include "Errors.h"
#include "SkillItems.h"
#include "SkillSections.h"
#include "TextMangler.h"
#include "TypeTables.h"

namespace tamblor::testing {
namespace {

// --- the generator --------------------------------------------------------------------------

// The names a run looks up, then others that look like them.
constexpr std::array<std::string_view, 18> kTypeNames = {
    "TownType",       "WarMachineType",  "CreatureType", "SpellID",  "ArtifactEffect",
    "ResourceID",     "SkillID",         "skillid",      "TOWNTYPE", "spellid ",
    " ResourceID",    "SkillIDs",        "Flags",        "HeroType", "",
    "ArtifactEffect", "\xD0\xA2ownType", "SkillID"};
// The identifiers of the generated skills documents among other names.
constexpr std::array<std::string_view, 10> kEntryNames = {
    "HERO_SKILL_A", "HERO_SKILL_BB",  "PERK",        " HERO_SKILL_C ", "TOWN_HEAVEN",
    "R_WOOD",       "ARTIFACT_SWORD", "artifact_ax", "CREATURE_1",     "\xD0\x9F\xD0\x95\xD0\xA0\xD0\x9A"};
constexpr std::array<std::string_view, 6> kValues = {"0", "1", "-17", "0x1F", "2.5e3", "a(1)"};

// The namespace urn:p is the one that Document binds to the prefix p on the root.
constexpr TManglerOdds kTypesOdds = {.FNamespaceDraw = 20,
                                     .FOtherPrefix = "urn:p",
                                     .FAttributesIn = 15,
                                     .FAttributes = " x=\"1\" y='&amp;2'",
                                     .FRepeatedAttributeIn = 3000,
                                     .FLongBlankNoise = true,
                                     .FAfterEscape = "&lt;",
                                     .FTextDraw = 12};

// The references to the entities of a types document's type.
void TypesEntityText(std::string& out, std::size_t which, std::string_view value, std::string_view head,
                     std::string_view tail) {
  // The entity names must match those that Document declares. With which at 0 the whole value is
  // replaced if an entity stands for it, and is otherwise written as it is. Any other which puts
  // the digit 1 between head and tail: head "-" and tail "7" give "-&one;7", which reads as -17.
  if (which == 0) {
    out += value == "TownType" ? std::string("&town;")
           : value == "1"      ? std::string("&one;")
                               : std::string(value);
  } else {
    out += std::string(head) + "&one;" + std::string(tail);
  }
}

class TTypesWriter {
 public:
  // A DTD comes in one document of ten. Namespaces are drawn for only without one, so no document
  // has both, and a document with a DTD uses up one draw fewer here.
  explicit TTypesWriter(std::uint64_t seed)
      : FDice(seed),
        FWithDtd(FDice.Chance(10)),
        FWithNamespaces(!FWithDtd && FDice.Chance(4)),
        FMangler(FDice, kTypesOdds, FWithNamespaces, FWithDtd, 2, TypesEntityText) {}

  std::string Document() {
    std::string out;
    if (FDice.Chance(2)) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (FDice.Chance(20)) out += "<!-- before -->\n<?pi before?>\n";
    if (FWithDtd) {
      // Half of the documents with a DTD declare no entities, yet Entries may still write &entry;
      // into them, which then refers to nothing.
      out += FDice.Chance(2)
                 ? "<!DOCTYPE Base [\n<!ENTITY town \"TownType\">\n<!ENTITY one \"1\">\n"
                   "<!ENTITY entry \"<Item><Name>HERO_SKILL_A</Name><Value>9</Value></Item>\">\n]>\n"
                 : "<!DOCTYPE Base>\n";
    }
    std::string root = FDice.Chance(15) ? "Table" : "Base";
    std::string attributes;
    if (FWithNamespaces) {
      attributes = " xmlns:p=\"urn:p\"";
      if (FDice.Chance(6)) attributes += " xmlns=\"urn:d\"";
    }
    out += "<" + root + attributes + ">";
    // Seven times in eight there is one SharedClasses; otherwise 0, 1 or 2 are equally likely, so
    // that none at all and a second one are covered too.
    const std::size_t shared = FDice.Chance(8) ? FDice.Below(3) : 1;
    for (std::size_t i = 0; i < shared; ++i) {
      FMangler.Noise(out);
      if (FDice.Chance(8)) FMangler.Element(out, "Header", [&] { Unread(out, 0); });
      if (FDice.Chance(15))
        FMangler.Element(out, "Header", [&] { SharedClasses(out); });  // one level too deep
      SharedClasses(out);
    }
    FMangler.Noise(out);
    // With the root written, the text is not empty, so the draw for the cut below has a range
    // above zero. A cut takes off at least the last byte; if it takes just the line end, the
    // document is still whole.
    out += "</" + root + ">\n";
    // Now and then a document that is cut short, so that both loads must fail alike.
    if (FDice.Chance(25)) out.resize(FDice.Below(out.size()));
    return out;
  }

 private:
  void Field(std::string& out, std::string_view name, std::string_view value) {
    FMangler.Element(out, name, [&] { FMangler.Text(out, value); });
  }

  // What no run reads: deep, long, blank, broken now and then.
  void Unread(std::string& out, std::size_t depth) {
    const std::size_t parts = FDice.Below(4);
    for (std::size_t i = 0; i < parts; ++i) {
      // The cases end at 10, so draws 11 to 13 take the default: a plain empty element in three
      // draws of fourteen. The parts that can break a document have a second draw of one in forty,
      // since otherwise few documents would load and reach the later comparisons.
      switch (FDice.Below(14)) {
        case 0:
          out += "some words of a note";
          break;
        // Markup inside CDATA is text, so this must not count as a Name element.
        case 1:
          out += "<![CDATA[<Name>HERO_SKILL_A</Name>]]>";
          break;
        case 2:
          out += "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t<!-- x -->";
          break;
        case 3:
          // Item and Name are also the elements of real entries, here in a place where they mean
          // nothing. The outermost call has depth 0, and at depth 6 neither case nests any
          // further.
          if (depth < 6) FMangler.Element(out, "Item", [&] { Unread(out, depth + 1); });
          break;
        case 4:
          if (depth < 6) FMangler.Element(out, "Name", [&] { Unread(out, depth + 1); });
          break;
        case 5:
          if (FDice.Chance(40)) {
            // Deeper than the engine allows, or nearly so.
            const std::size_t levels = 250 + FDice.Below(12);
            // 250 to 261 levels, on top of the elements that are already open around them.
            for (std::size_t l = 0; l < levels; ++l) out += "<d>";
            for (std::size_t l = 0; l < levels; ++l) out += "</d>";
          }
          break;
        case 6:
          if (FDice.Chance(40)) out += "&undefined;";
          break;
        case 7:
          if (FDice.Chance(40)) out += "<u:x/>";  // a prefix never declared
          break;
        case 8:
          // Mismatched tags inside a part that is not read: the filtered load must still fail,
          // with the same error at the same line and column.
          if (FDice.Chance(40)) out += "<a></b>";
          break;
        case 9:
          // One run of 1 to 3000 letters without a break.
          out += std::string(1 + FDice.Below(3000), 'w');
          break;
        case 10:
          out += "<?TypeName SkillID?>";
          break;
        default:
          out += "<e k=\"v\"/>";
          break;
      }
    }
  }

  void SharedClasses(std::string& out) {
    FMangler.Element(out, "SharedClasses", [&] {
      // 0 to 8 types, so an empty SharedClasses occurs as well.
      const std::size_t types = FDice.Below(9);
      for (std::size_t i = 0; i < types; ++i) {
        FMangler.Noise(out);
        Type(out);
      }
      FMangler.Noise(out);
    });
  }

  void Type(std::string& out) {
    // 0 TypeName, 1 Entries, 2 a field no run reads, 3 a TypeName processing instruction.
    std::vector<int> fields = {0, 1};
    // A repeated TypeName or Entries, so that both loads must choose alike between the two. The
    // removal below comes after this and may take out either copy or an only one; fields 2 and 3
    // are added later still and are never removed.
    if (FDice.Chance(6)) fields.push_back(0);
    if (FDice.Chance(8)) fields.push_back(1);
    if (FDice.Chance(8))
      fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(FDice.Below(fields.size())));
    if (FDice.Chance(2)) fields.push_back(2);
    if (FDice.Chance(25)) fields.push_back(3);
    // Mostly the name first, as real tables have it; now and then any order.
    if (FDice.Chance(5)) {
      // A Fisher-Yates shuffle: each place from the last down to the second swaps with a drawn
      // place at or before it.
      for (std::size_t i = fields.size(); i > 1; --i) std::swap(fields[i - 1], fields[FDice.Below(i)]);
    }
    // The 7 is the number of names at the start of kTypeNames that are spelled exactly as looked
    // up. Two times in three the name comes from those, else from the whole list, so changing the
    // order of the list changes what the documents cover.
    const std::string_view name = FDice.Chance(3) ? FDice.Pick(kTypeNames) : kTypeNames[FDice.Below(7)];
    FMangler.Element(out, FDice.Chance(20) ? "Type" : "Item", [&] {
      // The first TypeName written gets the name drawn above; a repeated one draws again, so the
      // two may disagree.
      bool named = false;
      for (const int field : fields) {
        FMangler.Noise(out);
        switch (field) {
          case 0:
            Field(out, FDice.Chance(30) ? "typename" : "TypeName", named ? FDice.Pick(kTypeNames) : name);
            named = true;
            break;
          case 1:
            Entries(out);
            break;
          case 2:
            FMangler.Element(out, FDice.Chance(2) ? "IsFlags" : "Comment", [&] { Unread(out, 0); });
            break;
          default:
            out += "<?TypeName " + std::string(FDice.Pick(kTypeNames)) + "?>";
            break;
        }
      }
      if (FDice.Chance(20)) Type(out);  // a type inside a type is not one of the table's
    });
  }

  void Entries(std::string& out) {
    FMangler.Element(out, "Entries", [&] {
      const std::size_t entries = FDice.Below(6);
      for (std::size_t i = 0; i < entries; ++i) {
        FMangler.Noise(out);
        // The entity stands for a complete Item, HERO_SKILL_A with the value 9, so this entry's
        // elements come from the DTD and not from the text at this place.
        if (FWithDtd && FDice.Chance(10)) {
          out += "&entry;";
          continue;
        }
        FMangler.Element(out, FDice.Chance(15) ? "Entry" : "Item", [&] {
          std::vector<int> fields = {0, 1};
          if (FDice.Chance(8)) fields.push_back(FDice.Below(2) == 0 ? 0 : 1);
          // The shuffle comes later, so the first field is still a Name here. An entry thus loses
          // its name unless a second one was added, and always keeps a Value.
          if (FDice.Chance(10)) fields.erase(fields.begin());
          if (FDice.Chance(2)) fields.push_back(2);
          for (std::size_t f = fields.size(); f > 1; --f) std::swap(fields[f - 1], fields[FDice.Below(f)]);
          for (const int field : fields) {
            FMangler.Noise(out);
            if (field == 0) {
              Field(out, "Name", FDice.Pick(kEntryNames));
            } else if (field == 1) {
              Field(out, "Value", FDice.Pick(kValues));
            } else {
              FMangler.Element(out, "Comment", [&] { Unread(out, 0); });
            }
          }
        });
      }
      FMangler.Noise(out);
    });
  }

  // The order of these members matters: they are initialised as declared, the two flags draw from
  // FDice, and FMangler is handed all three.
  TDice FDice;
  bool FWithDtd;
  bool FWithNamespaces;
  TTextMangler FMangler;
};

// --- the comparison ---------------------------------------------------------------------------

// A load's outcome: a document, or the error's every part.
struct TLoad {
  // Set just when the load succeeded, and FError is empty just then. CompareLoads relies on this:
  // equal errors mean that both loads gave a document or neither did.
  TXmlDocumentPtr FDocument;
  std::string FError;
};

// Every part of a load's error, and whether the document was left holding a tree.
std::string DescribeFailedLoad(const EDOMParseError& error, const TXmlDocument& document) {
  return std::string(error.what()) + " | line " + std::to_string(error.Line()) + " column " +
         std::to_string(error.Column()) + " | active " + (document.Active() ? "yes" : "no");
}

// Loads the whole text when plan is null, else only the parts that the plan names. Both ways use
// the same parse options, set before the load. Errors of the two kinds caught here become text to
// compare; anything else passes to the caller.
TLoad Load(std::string_view text, const TReadPlan* plan) {
  TLoad load;
  TXmlDocumentPtr document = TXmlDocument::Create();
  document->SetParseOptions(kSourceDocumentOptions);
  try {
    if (plan != nullptr) {
      document->LoadReadParts(text, *plan);
    } else {
      document->LoadFromBytes(text);
    }
    load.FDocument = document;
  } catch (const EDOMParseError& error) {
    load.FError = DescribeFailedLoad(error, *document);
  } catch (const ETamblorError& error) {
    // A bound of the engine's that the document reaches (its dictionary full, say) ends both
    // loads alike.
    load.FError = std::string(error.ClassName()) + ": " + error.what();
  }
  return load;
}

// What a piece of generation gave: its lines and warnings, and the error that ended it.
std::string Outcome(const std::function<void(TGeneration&)>& generate, const TXmlDocumentPtr& types,
                    const TXmlDocumentPtr& skills, std::size_t& lines) {
  // Kept outside the try, so that lines and warnings given before an error are compared too. A
  // piece that gives two lines and then throws yields the error first and the two lines after it.
  TGeneration run;
  run.FTypes = types;
  run.FSkills = skills;
  std::string outcome;
  try {
    generate(run);
  } catch (const ETamblorError& error) {
    outcome = std::string("error ") + error.ClassName() + ": " + error.what() + "\n";
  }
  lines += run.FLines.size();
  for (const std::string& line : run.FLines) outcome += line + "\n";
  for (const std::string& warning : run.FWarnings) outcome += "warning " + warning + "\n";
  return outcome;
}

// Every text of the document, as the names an index might be asked for.
void CollectTexts(TXmlNode node, std::set<std::string>& texts) {
  // Visits the descendants in document order, not the given node itself; the set keeps each text
  // once.
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsTextNode()) texts.insert(child.NodeValue());
    CollectTexts(child, texts);
  }
}

// The brackets keep lists apart that would otherwise join alike: "a" and "b" give [a][b], "ab"
// gives [ab], and one empty text gives [] where an empty list gives nothing.
std::string Describe(const std::vector<std::string_view>& texts) {
  std::string out;
  for (const std::string_view text : texts) out += "[" + std::string(text) + "]";
  return out;
}

std::string DescribeItems(const TXmlDocumentPtr& skills) {
  std::string out;
  try {
    for (const TSkillItem& item : ReadSkillItems(skills)) {
      out += "item " + Describe(item.FHeroClasses) + Describe(item.FBasicSkills) +
             Describe(item.FSkillTypes) + Describe(item.FPrerequisiteClasses) + " " +
             std::to_string(item.FPrerequisites) + " ids";
      for (const TXmlNode id : item.FIds) out += " [" + id.NodeValue() + "]";
      out += "\n";
    }
    // Numbering the runs shows an empty one and a node that moved to the neighbouring run. An
    // error from the items above skips this part, and its text then stands in for it.
    const std::vector<std::vector<TXmlNode>> runs = SelectSkillRuns(skills);
    for (std::size_t run = 0; run < runs.size(); ++run) {
      out += "run " + std::to_string(run + 1) + ":";
      for (const TXmlNode node : runs[run]) out += " [" + node.NodeValue() + "]";
      out += "\n";
    }
  } catch (const ETamblorError& error) {
    out += std::string("error ") + error.ClassName() + ": " + error.what() + "\n";
  }
  return out;
}

// True means that the comparison is over and the caller must return, since a later call could
// overwrite FDifference. When the two are equal, nothing is written.
bool Differs(TFilterComparison& comparison, const std::string& what, const std::string& whole,
             const std::string& filtered) {
  if (whole == filtered) return false;
  comparison.FDifference = what + " differs\n--- whole load:\n" + whole + "\n--- filtered load:\n" + filtered;
  return true;
}

}  // namespace

std::string GeneratedTypesDocument(std::uint64_t seed) { return TTypesWriter(seed).Document(); }

std::string DictionaryFillingTypesDocument() {
  std::string out =
      "<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries><Item><Name>T</Name><Value>1</Value>"
      "<Comment>";
  // Distinct blanks, each before an element; the dictionary's pools end at 21.8 MB, and the
  // name after them fits in none of what is left.
  for (std::size_t i = 0; i < 380'000; ++i) {
    // Writes i in base 3 with 59 digits, lowest first, as space, tab and line feed: 5 becomes a
    // line feed, a tab and 57 spaces. Twelve digits already tell 380,000 numbers apart; the rest
    // is length, and 380,000 times 59 bytes is 22.4 MB, more than the pools hold.
    for (std::size_t n = i, digit = 0; digit < 59; ++digit, n /= 3) out += " \t\n"[n % 3];
    out += "<x/>";
  }
  out += "</Comment><" + std::string(80, 'L') + "/></Item></Entries></Item></SharedClasses></Base>";
  return out;
}

namespace {

void CompareLoads(TFilterComparison& comparison, std::string_view types, std::string_view skills) {
  const TReadPlan types_plan = TypesReadPlan(TypesReadByGeneration());
  const TReadPlan skills_plan = SkillsReadPlan();
  const TLoad types_whole = Load(types, nullptr);
  const TLoad types_filtered = Load(types, &types_plan);
  // Past this check the filtered document exists whenever the whole one does, so the code below
  // tests only the whole one.
  if (Differs(comparison, "types load", types_whole.FError, types_filtered.FError)) return;
  const TLoad skills_whole = Load(skills, nullptr);
  const TLoad skills_filtered = Load(skills, &skills_plan);
  if (Differs(comparison, "skills load", skills_whole.FError, skills_filtered.FError)) return;
  // Set only after both pairs of loads agreed, so that a caller can tell documents that loaded
  // from those that failed alike.
  comparison.FTypesLoaded = types_whole.FDocument != nullptr;
  comparison.FSkillsLoaded = skills_whole.FDocument != nullptr;

  if (comparison.FSkillsLoaded && Differs(comparison, "skill items", DescribeItems(skills_whole.FDocument),
                                          DescribeItems(skills_filtered.FDocument))) {
    return;
  }
  // The skills have been compared by now; all that follows needs a types document.
  if (!comparison.FTypesLoaded) return;

  // Each section alone, so that an error of one leaves the others compared.
  std::vector<std::pair<std::string, std::function<void(TGeneration&)>>> sections;
  for (const std::string_view type_name : TypesReadByGeneration()) {
    // The name is captured by value because the section runs after this loop has ended.
    sections.emplace_back("section of " + std::string(type_name), [type_name](TGeneration& run) {
      EmitEnumSection(run, FindTypeEntries(run.FTypes, type_name), "caption", 2);
    });
  }
  sections.emplace_back("artifact section", [](TGeneration& run) { EmitArtifactSection(run); });
  // These two read the skills document, which is null when its load failed.
  if (comparison.FSkillsLoaded) {
    sections.emplace_back("skill sections", [](TGeneration& run) { EmitSkillSections(run); });
    sections.emplace_back("whole generation", [](TGeneration& run) { GenerateConstants(run); });
  }
  for (const auto& [what, generate] : sections) {
    // Takes the filtered load's count, which is dropped. Only the whole load's lines add to
    // FLines, or each would count twice.
    std::size_t lines = 0;
    if (Differs(comparison, what,
                Outcome(generate, types_whole.FDocument, skills_whole.FDocument, comparison.FLines),
                Outcome(generate, types_filtered.FDocument, skills_filtered.FDocument, lines))) {
      return;
    }
  }

  // The names come from the whole document, since a text that the filter wrongly dropped would be
  // missing from the filtered one and never be asked for. Texts that name no entry, such as type
  // names and notes, check that both indexes fail to find the same names.
  std::set<std::string> names = {"", "missing"};
  CollectTexts(types_whole.FDocument->DocumentElement(), names);
  for (const std::string_view type_name : TypesReadByGeneration()) {
    const TTypeValueIndex whole(types_whole.FDocument, type_name);
    const TTypeValueIndex filtered(types_filtered.FDocument, type_name);
    for (const std::string& name : names) {
      const std::optional<AnsiString> expected = whole.Find(name);
      const std::optional<AnsiString> got = filtered.Find(name);
      // Found values are quoted, so that a value reading none, or an empty one, is not taken for a
      // name that was not found.
      if (Differs(comparison, "index of " + std::string(type_name) + " for '" + name + "'",
                  expected ? "'" + *expected + "'" : "none", got ? "'" + *got + "'" : "none")) {
        return;
      }
    }
  }
}

}  // namespace

TFilterComparison CompareFilteredLoads(std::string_view types, std::string_view skills) {
  TFilterComparison comparison;
  CompareLoads(comparison, types, skills);
  return comparison;
}

}  // namespace tamblor::testing
