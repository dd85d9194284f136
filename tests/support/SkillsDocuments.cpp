/*
 * Builds random skills documents from a seed and checks that two ways of selecting nodes from a
 * document agree. The writer draws its structure and, through the mangler, its markup from one
 * shared dice, so the order and number of draws decide the text: adding, dropping or moving a draw
 * changes the documents that existing seeds give. The comparison parses a text once, runs the walk
 * and the queries over that one tree, and stops at the first run whose nodes differ.
 */
#include "SkillsDocuments.h"

#include <array>
#include <utility>
#include <vector>

#include "Dice.h"
#include "Errors.h"
#include "SkillSections.h"
#include "TestDocuments.h"
#include "TextMangler.h"
#include "TypeTables-reference.h"
#include "UXPathUnit-reference.h"
#include "UXPathUnit.h"

namespace tamblor::testing {
namespace {

constexpr std::string_view kNoClass = "HERO_CLASS_NONE";
constexpr std::string_view kNoBasicSkill = "HERO_SKILL_NONE";
// The plain HERO_CLASS_NONE holds two of the twelve places. The entries with a trailing blank, in
// lower case or with a longer name catch a reader that trims, folds case or compares only a
// prefix.
constexpr std::array<std::string_view, 12> kClasses = {
    "HERO_CLASS_NONE",   "HERO_CLASS_KNIGHT", "HERO_CLASS_DEMON_LORD", "HERO_CLASS_NECROMANCER",
    "HERO_CLASS_RANGER", "HERO_CLASS_WIZARD", "HERO_CLASS_WARLOCK",    "HERO_CLASS_RUNEMAGE",
    "HERO_CLASS_NONE",   "HERO_CLASS_NONE ",  "hero_class_none",       "HERO_CLASS_KNIGHTS"};
constexpr std::array<std::string_view, 5> kBasicSkills = {"HERO_SKILL_NONE", "HERO_SKILL_NONE",
                                                          "HERO_SKILL_LOGISTICS", "HERO_SKILL_NONE\n", ""};
// Two entries differ only in the order of two letters and count as separate values.
constexpr std::array<std::string_view, 6> kSkillTypes = {"SKILLTYPE_CLASS_PERK",  "SKILLTYPE_SPECIAL_PERK",
                                                         "SKILLTYPE_UINQUE_PERK", "SKILLTYPE_SKILL",
                                                         "SKILLTYPE_UNIQUE_PERK", "SKILLTYPE_CLASS_PERK"};
constexpr std::array<std::string_view, 4> kIds = {"HERO_SKILL_A", "HERO_SKILL_BB", "PERK", " HERO_SKILL_C "};

// The element names the documents use, each declared where a document has a DTD.
constexpr std::array<std::string_view, 12> kElementNames = {
    "Table_HeroSkill_SkillID", "objects", "Item", "ID",       "obj", "HeroClass", "BasicSkillID", "SkillType",
    "SkillPrerequisites",      "Class",   "b",    "heroclass"};

// Four namespace draws out of 24 change an element, one in six. Text draws 0-9 mangle and 10-12
// leave the value plain. A zero FRepeatedAttributeIn keeps out the second x attribute, which XML
// does not allow.
constexpr TManglerOdds kSkillsOdds = {.FNamespaceDraw = 24,
                                      .FOtherPrefix = "urn:q",
                                      .FAttributesIn = 20,
                                      .FAttributes = " x=\"1\"",
                                      .FRepeatedAttributeIn = 0,
                                      .FLongBlankNoise = false,
                                      .FAfterEscape = "",
                                      .FTextDraw = 13};

// The references to the entities of a skills document's type.
void SkillsEntityText(std::string& out, std::size_t which, std::string_view value, std::string_view,
                      std::string_view) {
  // These names must match the entities that Document declares. Case 1 ignores the value:
  // HERO_CLASS_ followed by the entity's NONE reads as HERO_CLASS_NONE. &knight; expands to an
  // element, so the field then holds markup instead of plain text.
  switch (which) {
    case 0:
      out += value == "HERO_CLASS_NONE" ? std::string("&none;") : std::string(value);
      break;
    case 1:
      out += "HERO_CLASS_&part;";
      break;
    default:
      out += value == "HERO_SKILL_NONE" ? "&skill;" : "&knight;";
      break;
  }
}

class TSkillsWriter {
 public:
  // With a DTD the namespace draw is skipped altogether, so the two never meet in one document;
  // the DTD declares only unprefixed names. One document in 8 gets a DTD, and one in 3 of the
  // others gets namespaces.
  explicit TSkillsWriter(std::uint64_t seed)
      : FDice(seed),
        FWithDtd(FDice.Chance(8)),
        FWithNamespaces(!FWithDtd && FDice.Chance(3)),
        FMangler(FDice, kSkillsOdds, FWithNamespaces, FWithDtd, 3, SkillsEntityText) {}

  std::string Document() {
    std::string out;
    if (FDice.Chance(2)) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (FWithDtd) {
      out += "<!DOCTYPE Table_HeroSkill_SkillID [\n";
      // ANY admits text and every declared element, so misplaced fields still validate. The name
      // Entry and the attribute x are not declared, and a document that has them relies on the
      // second load in LoadEitherWay.
      for (const std::string_view name : kElementNames) out += "<!ELEMENT " + std::string(name) + " ANY>\n";
      out +=
          "<!ENTITY none \"HERO_CLASS_NONE\">\n<!ENTITY part \"NONE\">\n"
          "<!ENTITY knight \"<HeroClass>HERO_CLASS_KNIGHT</HeroClass>\">\n"
          "<!ENTITY skill \"HERO_SKILL_NONE\">\n]>\n";
    }
    if (FDice.Chance(30)) {
      FMangler.Element(out, "Table_HeroSkill_SkillID", [&] { Item(out); });  // items where objects belong
      return out;
    }
    // This root is written by hand so that it can bind p, which the mangler uses without declaring
    // it; q is bound on the element that uses it. A default namespace here also reaches the
    // unprefixed elements below, until one of them sets its own.
    std::string root = "<Table_HeroSkill_SkillID";
    if (FWithNamespaces) {
      root += " xmlns:p=\"urn:p\"";
      if (FDice.Chance(12)) root += " xmlns=\"urn:d\"";
    }
    out += root + ">";
    const std::size_t objects = FDice.Chance(10) ? FDice.Below(3) : 1;
    for (std::size_t o = 0; o < objects; ++o) {
      FMangler.Noise(out);
      FMangler.Element(out, "objects", [&] {
        const std::size_t items = FDice.Below(7);
        for (std::size_t i = 0; i < items; ++i) {
          FMangler.Noise(out);
          Item(out);
        }
        FMangler.Noise(out);
      });
    }
    out += "</Table_HeroSkill_SkillID>\n";
    return out;
  }

 private:
  void Field(std::string& out, std::string_view name, std::string_view value) {
    FMangler.Element(out, name, [&] { FMangler.Text(out, value); });
  }

  // `common` half of the time, otherwise any of `values`.
  template <std::size_t N>
  std::string_view Likely(std::string_view common, const std::array<std::string_view, N>& values) {
    // Callers pass lists that hold the common value too, so it comes up in more than half of the
    // draws.
    return FDice.Chance(2) ? common : FDice.Pick(values);
  }

  // 0-2 elements of `name`, mostly one.
  std::size_t Repeats() { return FDice.Chance(6) ? FDice.Below(3) : 1; }

  void Prerequisites(std::string& out) {
    FMangler.Element(out, "SkillPrerequisites", [&] {
      const std::size_t items = FDice.Below(4);
      for (std::size_t i = 0; i < items; ++i) {
        FMangler.Noise(out);
        FMangler.Element(out, FDice.Chance(15) ? "Entry" : "Item", [&] {
          // Repeats is drawn once, before the loop, while each Class draws its own value.
          for (std::size_t c = Repeats(); c > 0; --c) Field(out, "Class", FDice.Pick(kClasses));
        });
      }
    });
  }

  // Settles which fields exist and in what order before writing any: up to two of each of the four
  // kinds plus one look-alike, so 0 to 9 entries.
  void Obj(std::string& out) {
    std::vector<int> fields;
    for (int kind = 0; kind < 4; ++kind) {
      for (std::size_t n = Repeats(); n > 0; --n) fields.push_back(kind);
    }
    if (FDice.Chance(6)) fields.push_back(4);  // a look-alike
    // A Fisher-Yates shuffle: each step swaps the last open place with one at or before it. It
    // uses the seeded dice because the order std::shuffle gives can differ between standard
    // libraries.
    for (std::size_t i = fields.size(); i > 1; --i) std::swap(fields[i - 1], fields[FDice.Below(i)]);
    FMangler.Element(out, "obj", [&] {
      for (const int kind : fields) {
        FMangler.Noise(out);
        switch (kind) {
          case 0:
            Field(out, FDice.Chance(25) ? "heroclass" : "HeroClass", Likely(kNoClass, kClasses));
            break;
          case 1:
            Field(out, "BasicSkillID", Likely(kNoBasicSkill, kBasicSkills));
            break;
          case 2:
            Field(out, "SkillType", FDice.Pick(kSkillTypes));
            break;
          case 3:
            Prerequisites(out);
            break;
          default:
            // Fields one level too deep, or an ID where none is read.
            if (FDice.Chance(2)) {
              FMangler.Element(out, "obj", [&] { Field(out, "HeroClass", "HERO_CLASS_NONE"); });
            } else {
              Field(out, "ID", FDice.Pick(kIds));
            }
            break;
        }
      }
    });
  }

  void Item(std::string& out) {
    FMangler.Element(out, "Item", [&] {
      const std::size_t ids = FDice.Chance(5) ? FDice.Below(3) : 1;
      const std::size_t objs = Repeats();
      // The IDs go before the obj numbered id_at, or after the last one when id_at equals objs,
      // which is why the loop runs objs + 1 times. With objs 2 and id_at 1 the order is obj, ID,
      // obj.
      const std::size_t id_at = FDice.Below(objs + 1);
      for (std::size_t i = 0; i <= objs; ++i) {
        if (i == id_at) {
          for (std::size_t n = 0; n < ids; ++n) Field(out, "ID", FDice.Pick(kIds));
        }
        if (i < objs) Obj(out);
        FMangler.Noise(out);
      }
      // Each level nests further with one chance in 15, which is what ends the recursion.
      if (FDice.Chance(15)) Item(out);  // an item inside an item is not one of the table's
    });
  }

  TDice FDice;
  bool FWithDtd;
  bool FWithNamespaces;
  TTextMangler FMangler;
};

// The load a run makes, or failing that one without validation, so that a document whose
// DTD does not validate still has its tree compared; none when neither loads.
TXmlDocumentPtr LoadEitherWay(std::string_view text) {
  // Only ETamblorError leads to the next attempt; any other exception reaches the caller.
  for (const unsigned options : {kSourceDocumentOptions, unsigned{poPreserveWhiteSpace}}) {
    try {
      return LoadTestDocument(text, options);
    } catch (const ETamblorError&) {
    }
  }
  return nullptr;
}

}  // namespace

std::string GeneratedSkillsDocument(std::uint64_t seed) { return TSkillsWriter(seed).Document(); }

TWalkComparison CompareWalkWithQueries(std::string_view text) {
  TWalkComparison comparison;
  const TXmlDocumentPtr document = LoadEitherWay(text);
  // FDifference is empty here as well, so a caller must look at FLoaded before taking an empty
  // difference for a match.
  if (!document) return comparison;
  comparison.FLoaded = true;
  const std::vector<std::string> queries = SkillQueryTexts();
  // Indexed by run below, so it must hold at least as many runs as there are queries, in the same
  // order.
  const std::vector<std::vector<TXmlNode>> walked = SelectSkillRuns(document);
  for (std::size_t run = 0; run < queries.size(); ++run) {
    const TDomNodeList expected = SelectNodes(document, queries[run]);
    comparison.FNodes += expected.Length();
    const std::vector<TXmlNode>& got = walked[run];
    // Comparing the lengths first keeps Item(i) within the query's list.
    bool same = got.size() == expected.Length();
    for (std::size_t i = 0; same && i < got.size(); ++i) same = got[i] == expected.Item(i);
    if (!same) {
      comparison.FDifference = "run " + std::to_string(run + 1) + ": the query selects " +
                               std::to_string(expected.Length()) + " nodes, the walk " +
                               std::to_string(got.size()) + " (or others, or in another order); query " +
                               queries[run];
      return comparison;
    }
  }
  return comparison;
}

}  // namespace tamblor::testing
