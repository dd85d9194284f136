// make_bench_install: writes a full-size synthetic game install for the benchmarks and the
// machine-floor tests.
//
// Usage: make_bench_install OUTDIR [--scale N] [--seed S]
//
// OUTDIR/data holds data.pak (100,000 x N small entries, types.xml and
// GameMechanics/RefTables/Skills.xdb among them, half-way down the directory) and five newer
// archives of 2,000 to 30,000 x N entries holding neither file; OUTDIR/dataa1 holds two more
// such archives. So every archive must be opened for both files, with and without -a1.
// types.xml is about 4 x N MB (300 x N types, 30,000 x N entries, SkillID last) and
// Skills.xdb about 1 x N MB (600 x N skills of some 40 fields). The same seed and scale
// always give the same bytes.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "ZipWriter.h"

namespace tamblor::testing {
namespace {

// Generates the archives of a synthetic game install from a seed and a scale. The arguments are
// parsed first, then WriteInstall plans the skills, because both XML documents are built from that
// one plan and so agree on the skill names. After that it fills the archives of kArchives one by
// one with filler entries, and puts the two documents into the first. Each archive draws from a
// random stream of its own, as do the skills and the types, so a change to one archive's draws
// leaves the other archives as they were.
constexpr std::string_view kTypesEntryName = "types.xml";
constexpr std::string_view kSkillsEntryName = "GameMechanics/RefTables/Skills.xdb";
constexpr int64_t kBaseArchiveTime = 1'700'000'000;  // data.pak, the oldest archive
constexpr int64_t kDay = 86'400;

// splitmix64: the same numbers on every platform and library, unlike <random>'s distributions.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : FState(seed) {}
  // The state only steps by an odd constant, so it runs through all 2^64 values before it repeats;
  // the shifts and multiplications scramble a copy of it.
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0. The bounds here are tiny beside 2^64, so the bias of the
  // remainder does not show.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(N)];
  }

 private:
  uint64_t FState;
};

constexpr std::array<std::string_view, 32> kWords = {
    "Griffin", "Peasant",  "Archer",   "Footman",  "Priest",   "Cavalier", "Angel",   "Imp",
    "Demon",   "Hound",    "Succubus", "Skeleton", "Zombie",   "Ghost",    "Vampire", "Lich",
    "Pixie",   "Dryad",    "Unicorn",  "Treant",   "Gremlin",  "Golem",    "Mage",    "Djinn",
    "Titan",   "Minotaur", "Hydra",    "Dragon",   "Defender", "Spearman", "Brawler", "Thane"};

constexpr std::array<std::string_view, 12> kFolders = {"GameMechanics/Creature/Creatures/",
                                                       "GameMechanics/Spell/Combat_Spells/",
                                                       "Textures/Icons/",
                                                       "Text/Game/Creatures/",
                                                       "Effects/_(Effect)/",
                                                       "Maps/SingleMissions/",
                                                       "UI/Windows/",
                                                       "Characters/Creatures/",
                                                       "Sounds/SFX/",
                                                       "GameMechanics/RefTables/Tables/",
                                                       "MapObjects/",
                                                       "Animations/Creatures/"};

constexpr std::array<std::string_view, 6> kSuffixes = {".xdb",         ".(Texture).xdb", ".txt",
                                                       ".(Model).xdb", ".(Effect).xdb",  ".(AnimSet).xdb"};

void AppendNumber(std::string& out, uint64_t value) {
  // The largest 64-bit number has 20 digits, so to_chars cannot run out of room and its error code
  // needs no check.
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

std::string UpperWord(std::string_view word) {
  std::string out(word);
  // Changes ASCII letters only and ignores the locale, which keeps the output the same everywhere.
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// --- archives ---------------------------------------------------------------------------

// A name no data file has: every one carries its archive tag and index.
std::string FillerEntryName(TRandom& random, std::string_view tag, std::size_t index) {
  std::string name(random.Pick(kFolders));
  name += random.Pick(kWords);
  name += '/';
  // Folder, word and suffix repeat freely; the tag and index make the name unique, as data_17
  // occurs once in an install.
  name += tag;
  name += '_';
  AppendNumber(name, index);
  name += random.Pick(kSuffixes);
  return name;
}

// A small object description, 100 to 400 bytes, as most entries of a real archive are.
std::string FillerEntryData(TRandom& random, std::string_view name) {
  std::string data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Object>\n\t<Source href=\"";
  data += name;
  data += "\"/>\n";
  // Gives 1 to 8 fields. A field such as <Griffin>12345</Griffin> takes 26 bytes with its tab and
  // line break.
  const std::size_t fields = 1 + random.Below(8);
  for (std::size_t i = 0; i < fields; ++i) {
    // Drawn once per field, so that the opening and closing tags match.
    const std::string_view word = random.Pick(kWords);
    data += "\t<";
    data += word;
    data += '>';
    AppendNumber(data, random.Below(100'000));
    data += "</";
    data += word;
    data += ">\n";
  }
  data += "</Object>\n";
  return data;
}

TZipSpec FillerArchive(TRandom& random, std::string_view tag, std::size_t count) {
  TZipSpec layout;
  // Leaves room for the two data files that WriteInstall adds to data.pak, so inserting them does
  // not reallocate the list.
  layout.FEntries.reserve(count + 2);
  for (std::size_t i = 0; i < count; ++i) {
    TZipEntrySpec entry;
    entry.FName = FillerEntryName(random, tag, i);
    // Needs the name set just before, since the data quotes it.
    entry.FData = FillerEntryData(random, entry.FName);
    // Mostly deflated; some tiny files are stored, as packers leave what does not shrink.
    entry.FMethod = random.Below(8) == 0 ? TZipMethod::Stored : TZipMethod::Deflated;
    layout.FEntries.push_back(std::move(entry));
  }
  return layout;
}

// --- types.xml --------------------------------------------------------------------------

struct TTypeSpec {
  std::string FName;
  std::vector<std::pair<std::string, std::string>> FEntries;  // name, value
};

// Names and values go in without escaping, so they must be free of XML's special characters. The
// generated ones hold just letters, digits and underscores.
void AppendTypeXml(std::string& out, TRandom& random, const TTypeSpec& type) {
  out += "\t\t<Item>\n\t\t\t<TypeName>";
  out += type.FName;
  out += "</TypeName>\n\t\t\t<IsFlags>";
  out += random.Below(10) == 0 ? "true" : "false";
  out += "</IsFlags>\n\t\t\t<Entries>\n";
  for (const auto& [name, value] : type.FEntries) {
    out += "\t\t\t\t<Item>\n\t\t\t\t\t<Name>";
    out += name;
    out += "</Name>\n\t\t\t\t\t<Value>";
    out += value;
    out += "</Value>\n";
    // Most entries carry a note for the editor; the tool reads only Name and Value.
    if (random.Below(10) != 0) {
      out += "\t\t\t\t\t<Comment>";
      // Gives 2 to 6 words.
      const std::size_t words = 2 + random.Below(5);
      for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) out += ' ';
        out += random.Pick(kWords);
      }
      out += "</Comment>\n";
    }
    out += "\t\t\t\t</Item>\n";
  }
  out += "\t\t\t</Entries>\n\t\t</Item>\n";
}

// The index ends each name, so names within a type stay unique though the words repeat. Values
// count up from first_value: 500 spells starting at 1 run from SPELL_..._0 with value 1 to
// SPELL_..._499 with value 500.
TTypeSpec NumberedType(std::string name, std::string_view prefix, std::size_t count, TRandom& random,
                       std::size_t first_value = 0) {
  TTypeSpec type{std::move(name), {}};
  type.FEntries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string entry(prefix);
    entry += UpperWord(random.Pick(kWords));
    entry += '_';
    AppendNumber(entry, i);
    type.FEntries.emplace_back(std::move(entry), std::to_string(first_value + i));
  }
  return type;
}

// --- Skills.xdb -------------------------------------------------------------------------

constexpr std::array<std::string_view, 8> kHeroClasses = {
    "HERO_CLASS_NONE",   "HERO_CLASS_KNIGHT", "HERO_CLASS_DEMON_LORD", "HERO_CLASS_NECROMANCER",
    "HERO_CLASS_RANGER", "HERO_CLASS_WIZARD", "HERO_CLASS_WARLOCK",    "HERO_CLASS_RUNEMAGE"};

// What the section queries tell apart. Each kind but Other is selected by one query group
// (Common perks also by the group of class-less feats).
enum class TSkillKind {
  // PlanSkills turns a position in kWeights into a kind by a cast, so a kind added or moved here
  // needs the same change there.
  Basic,
  ClassSkill,
  CommonPerk,
  ClassPerk,
  PrerequisitePerk,
  CommonFeat,
  ClassFeat,
  PrerequisiteFeat,
  Other
};

// FClass is an index into kHeroClasses, where 0 is HERO_CLASS_NONE. A skill's place in the plan
// also matters: TypesXml derives its number from it.
struct TSkillSpec {
  std::string FId;
  TSkillKind FKind;
  std::size_t FClass;  // hero class of the skill, or of its one prerequisite
};

// Fields the tool never reads, beside the four it does: about 1.7 KB per skill in all.
constexpr std::array<std::string_view, 36> kFillerFields = {"NameFileRef",
                                                            "DescriptionFileRef",
                                                            "Texture",
                                                            "TextureSmall",
                                                            "TextureDisabled",
                                                            "Level",
                                                            "Cost",
                                                            "AIWeight",
                                                            "AICategory",
                                                            "Sound",
                                                            "Effect",
                                                            "EffectDuration",
                                                            "Param1",
                                                            "Param2",
                                                            "Param3",
                                                            "Param4",
                                                            "Param5",
                                                            "Param6",
                                                            "ManaBonus",
                                                            "AttackBonus",
                                                            "DefenceBonus",
                                                            "SpeedBonus",
                                                            "LuckBonus",
                                                            "MoraleBonus",
                                                            "Tier",
                                                            "Rarity",
                                                            "UnlockLevel",
                                                            "Tooltip",
                                                            "HintFileRef",
                                                            "Group",
                                                            "SortOrder",
                                                            "IsHidden",
                                                            "IsCampaignOnly",
                                                            "ReplacedSkill",
                                                            "ScriptName",
                                                            "Flags"};

// The word only goes into the skill's name; the fields that express the kind are written by
// AppendSkillXml.
std::string SkillKindWord(TSkillKind kind) {
  switch (kind) {
    case TSkillKind::Basic:
      return "SKILL";
    case TSkillKind::ClassSkill:
      return "CLASS";
    case TSkillKind::CommonPerk:
    case TSkillKind::ClassPerk:
    case TSkillKind::PrerequisitePerk:
      return "PERK";
    case TSkillKind::CommonFeat:
    case TSkillKind::ClassFeat:
    case TSkillKind::PrerequisiteFeat:
      return "FEAT";
    case TSkillKind::Other:
      return "MISC";
  }
  // Reached only by a value that is no enumerator; without it the function would have a path that
  // returns nothing.
  return "MISC";
}

// The first 33 skills give each of the 33 query runs at least one hit; the rest are drawn.
std::vector<TSkillSpec> PlanSkills(TRandom& random, std::size_t count) {
  std::vector<std::pair<TSkillKind, std::size_t>> kinds = {{TSkillKind::Basic, 0},
                                                           {TSkillKind::ClassSkill, 1},
                                                           {TSkillKind::CommonPerk, 0},
                                                           {TSkillKind::CommonFeat, 0}};
  // Seven classes with three kinds each give 21 skills. With the four above and the eight below,
  // which include class 0, that makes 33.
  for (std::size_t c = 1; c < kHeroClasses.size(); ++c) {
    kinds.emplace_back(TSkillKind::ClassPerk, c);
    kinds.emplace_back(TSkillKind::ClassFeat, c);
    kinds.emplace_back(TSkillKind::PrerequisiteFeat, c);
  }
  for (std::size_t c = 0; c < kHeroClasses.size(); ++c) kinds.emplace_back(TSkillKind::PrerequisitePerk, c);

  // Weights in percent, in the order of TSkillKind.
  constexpr std::array<std::size_t, 9> kWeights = {5, 8, 14, 15, 15, 8, 10, 10, 15};
  // The weights must add up to 100, as they do: the loop that subtracts them has no other bound,
  // and a smaller sum would let it run past the array.
  std::vector<TSkillSpec> skills;
  skills.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    TSkillKind kind;
    std::size_t hero_class;
    // The fixed kinds come first, so count must be at least 33 for the list to be complete; the
    // smallest scale gives 600.
    if (i < kinds.size()) {
      kind = kinds[i].first;
      hero_class = kinds[i].second;
    } else {
      // A roll of 30 loses 5, 8 and 14 and leaves 3, which is below the next weight, 15. So k is
      // 3, ClassPerk.
      std::size_t roll = random.Below(100);
      std::size_t k = 0;
      while (roll >= kWeights[k]) roll -= kWeights[k++];
      kind = static_cast<TSkillKind>(k);
      // Kinds without a class get 0, PrerequisitePerk and Other any of the eight, and the
      // remaining kinds 1 to 7, so that these never name HERO_CLASS_NONE.
      const bool classless =
          kind == TSkillKind::Basic || kind == TSkillKind::CommonPerk || kind == TSkillKind::CommonFeat;
      hero_class = classless ? 0
                   : kind == TSkillKind::PrerequisitePerk || kind == TSkillKind::Other
                       ? random.Below(kHeroClasses.size())
                       : 1 + random.Below(kHeroClasses.size() - 1);
    }
    std::string id = "HERO_SKILL_";
    id += SkillKindWord(kind);
    id += '_';
    id += UpperWord(random.Pick(kWords));
    id += '_';
    // The index keeps IDs unique where kind and word repeat.
    AppendNumber(id, i);
    skills.push_back({std::move(id), kind, hero_class});
  }
  return skills;
}

// basics must hold at least one skill, because a random one is picked from it for most kinds and
// an empty list would divide by zero. The plan ensures this by starting with a Basic skill.
void AppendSkillXml(std::string& out, TRandom& random, const TSkillSpec& skill,
                    const std::vector<const TSkillSpec*>& basics) {
  const TSkillKind kind = skill.FKind;
  const bool has_basic = kind != TSkillKind::Basic && kind != TSkillKind::ClassSkill;
  const bool own_class =
      kind == TSkillKind::ClassSkill || kind == TSkillKind::ClassPerk || kind == TSkillKind::ClassFeat;
  // Stays 0 for kinds without prerequisites. Other gets 2 or 3, which sets it apart from the kinds
  // with exactly one.
  std::size_t prerequisites = 0;
  if (kind == TSkillKind::PrerequisitePerk || kind == TSkillKind::PrerequisiteFeat) prerequisites = 1;
  if (kind == TSkillKind::Other) prerequisites = 2 + random.Below(2);

  // Stands for Basic and ClassSkill; the tests below replace it for the other kinds.
  std::string_view type = "SKILLTYPE_SKILL";
  if (kind == TSkillKind::CommonPerk) type = "SKILLTYPE_STANDART_PERK";
  if (kind == TSkillKind::ClassPerk || kind == TSkillKind::PrerequisitePerk || kind == TSkillKind::Other) {
    type = "SKILLTYPE_CLASS_PERK";
  }
  if (kind == TSkillKind::CommonFeat || kind == TSkillKind::ClassFeat ||
      kind == TSkillKind::PrerequisiteFeat) {
    type = random.Below(3) == 0 ? "SKILLTYPE_UINQUE_PERK" : "SKILLTYPE_SPECIAL_PERK";
  }

  out += "\t\t<Item>\n\t\t\t<ID>";
  out += skill.FId;
  out += "</ID>\n\t\t\t<obj>\n\t\t\t\t<HeroClass>";
  // For the kinds with prerequisites, HeroClass is HERO_CLASS_NONE and the class goes into the
  // prerequisite below.
  out += own_class ? kHeroClasses[skill.FClass] : kHeroClasses[0];
  out += "</HeroClass>\n\t\t\t\t<BasicSkillID>";
  // The explicit view gives both branches one type without copying the ID.
  out += has_basic ? std::string_view(basics[random.Below(basics.size())]->FId) : "HERO_SKILL_NONE";
  out += "</BasicSkillID>\n\t\t\t\t<SkillType>";
  out += type;
  out += "</SkillType>\n";
  if (prerequisites == 0) {
    out += "\t\t\t\t<SkillPrerequisites/>\n";
  } else {
    out += "\t\t\t\t<SkillPrerequisites>\n";
    for (std::size_t p = 0; p < prerequisites; ++p) {
      out += "\t\t\t\t\t<Item>\n\t\t\t\t\t\t<Class>";
      // The first prerequisite carries the planned class, on which the guaranteed hits rest.
      // Further ones are drawn freely and may repeat it or be HERO_CLASS_NONE.
      out += p == 0 ? kHeroClasses[skill.FClass] : random.Pick(kHeroClasses);
      out += "</Class>\n\t\t\t\t\t\t<dependenciesIDs>\n\t\t\t\t\t\t\t<Item>";
      out += basics[random.Below(basics.size())]->FId;
      out += "</Item>\n\t\t\t\t\t\t</dependenciesIDs>\n\t\t\t\t\t</Item>\n";
    }
    out += "\t\t\t\t</SkillPrerequisites>\n";
  }
  for (std::size_t f = 0; f < kFillerFields.size(); ++f) {
    const std::string_view field = kFillerFields[f];
    out += "\t\t\t\t<";
    out += field;
    // Six of the 36 fields are references: three end in Ref and three start with Texture. They
    // become empty elements with an href, so the loop moves on before writing a value or a closing
    // tag.
    if (field.ends_with("Ref") || field.starts_with("Texture")) {
      out += field.starts_with("Texture") ? " href=\"/Textures/Skills/" : " href=\"/Text/Game/Skills/";
      out += skill.FId;
      out += '/';
      out += field;
      out += field.starts_with("Texture") ? ".xdb#xpointer(/Texture)\"/>\n" : ".txt\"/>\n";
      continue;
    }
    out += '>';
    // The position alone decides the form of the value, not the field's meaning: Level, at 5, gets
    // two joined words, while Tooltip, at 27, gets a number.
    if (f % 5 == 0) {
      out += random.Pick(kWords);
      out += random.Pick(kWords);
    } else {
      AppendNumber(out, random.Below(10'000));
    }
    out += "</";
    out += field;
    out += ">\n";
  }
  out += "\t\t\t</obj>\n\t\t</Item>\n";
}

std::string SkillsXml(TRandom& random, const std::vector<TSkillSpec>& skills) {
  // Holds pointers into skills, which must therefore stay unchanged while the text is built.
  std::vector<const TSkillSpec*> basics;
  for (const TSkillSpec& skill : skills) {
    if (skill.FKind == TSkillKind::Basic) basics.push_back(&skill);
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Table_HeroSkill_SkillID>\n\t<objects>\n";
  // An estimate that saves regrowth: 600 skills reserve 1,140,000 bytes. A longer text would still
  // fit, as the string grows.
  out.reserve(skills.size() * 1'900);
  for (const TSkillSpec& skill : skills) AppendSkillXml(out, random, skill, basics);
  out += "\t</objects>\n</Table_HeroSkill_SkillID>\n";
  return out;
}

std::string TypesXml(TRandom& random, std::size_t scale, const std::vector<TSkillSpec>& skills) {
  const std::size_t type_count = 300 * scale;
  const std::size_t entry_count = 30'000 * scale;

  // The six types the sections read, at places spread over the table.
  std::vector<std::pair<std::size_t, TTypeSpec>> named;
  // The positions must rise, because the loop below looks only at the next one, and must stay
  // below 299, the last place at scale 1, which belongs to SkillID.
  named.emplace_back(7, NumberedType("TownType", "TOWN_", 10 * scale, random));
  named.emplace_back(31, NumberedType("WarMachineType", "WAR_MACHINE_", 6 * scale, random, 1));
  named.emplace_back(64, NumberedType("CreatureType", "CREATURE_", 1'200 * scale, random, 1));
  named.emplace_back(120, NumberedType("SpellID", "SPELL_", 500 * scale, random, 1));
  // "ARTIFACT_" is 9 characters long, the number erased below. Every fifth entry from the first
  // loses it, 80 of the 400 at scale 1.
  TTypeSpec artifacts = NumberedType("ArtifactEffect", "ARTIFACT_", 400 * scale, random, 1);
  // Some artifact names lack the prefix, which the section then adds.
  for (std::size_t i = 0; i < artifacts.FEntries.size(); i += 5) artifacts.FEntries[i].first.erase(0, 9);
  named.emplace_back(170, std::move(artifacts));
  named.emplace_back(230, NumberedType("ResourceID", "RES_", 8 * scale, random));

  // The names come from the same plan as Skills.xdb, so each ID there has an entry here. Values
  // start at 1, so the first planned skill has value 1.
  TTypeSpec skill_ids{"SkillID", {}};
  for (std::size_t i = 0; i < skills.size(); ++i)
    skill_ids.FEntries.emplace_back(skills[i].FId, std::to_string(i + 1));

  std::size_t named_entries = skill_ids.FEntries.size();
  // At scale 1 this comes to 2,724: 600 skills and 2,124 entries in the six types above. It must
  // stay below entry_count, or the subtraction that follows would wrap; all the counts grow with
  // the scale, so it does.
  for (const auto& [at, type] : named) named_entries += type.FEntries.size();
  // The other types share the remaining entries unevenly, from a handful to a few hundred.
  const std::size_t filler_types = type_count - named.size() - 1;
  const std::size_t filler_entries = entry_count - named_entries;
  std::vector<std::size_t> sizes(filler_types, 0);
  for (std::size_t i = 0; i < filler_entries; ++i) {
    // Half spread evenly, half to a few favoured types, so sizes differ widely.
    const std::size_t t = i % 2 == 0 ? random.Below(filler_types) : random.Below(filler_types / 8 + 1) * 8;
    // Favoured types are the multiples of 8. At scale 1 the highest is 36 * 8 = 288, below 293. At
    // scale N there are 300 * N - 7 types, an odd number and so no multiple of 8, which keeps t in
    // range. An ordinary type ends up with about 47 entries and a favoured one with about 415.
    ++sizes[t];
  }

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Base>\n\t<SharedClasses>\n";
  // Reserves about 4.35 MB at scale 1, an estimate of 145 bytes per entry.
  out.reserve(entry_count * 145);
  std::size_t next_named = 0;
  std::size_t next_filler = 0;
  // Stops one short of type_count, since SkillID takes the last place. At scale 1 the 299 turns
  // are 6 named types and 293 fillers, exactly as many as sizes holds.
  for (std::size_t position = 0; position + 1 < type_count; ++position) {
    if (next_named < named.size() && named[next_named].first == position) {
      AppendTypeXml(out, random, named[next_named++].second);
      continue;
    }
    // The running number keeps type names unique, as in GriffinKind0 and GriffinKind1.
    std::string name(random.Pick(kWords));
    name += "Kind";
    AppendNumber(name, next_filler);
    std::string prefix = UpperWord(random.Pick(kWords));
    prefix += '_';
    // A size may be 0, which gives a type with an empty list of entries.
    AppendTypeXml(out, random, NumberedType(std::move(name), prefix, sizes[next_filler], random));
    ++next_filler;
  }
  AppendTypeXml(out, random, skill_ids);
  out += "\t</SharedClasses>\n</Base>\n";
  return out;
}

// --- the install ------------------------------------------------------------------------

struct TArchivePlan {
  std::string_view FFolder;
  std::string_view FFile;
  std::size_t FEntries;  // at scale 1
  int64_t FAgeDays;      // newer than data.pak by this many days
};

// data.pak first; the newer archives hold neither data file.
constexpr std::array<TArchivePlan, 8> kArchives = {{
    {"data", "data.pak", 100'000, 0},
    {"data", "texts.pak", 30'000, 40},
    {"data", "sound.pak", 12'000, 60},
    {"data", "patch1.pak", 6'000, 200},
    {"data", "patch2.pak", 4'000, 320},
    {"data", "patch3.pak", 2'000, 450},
    {"dataa1", "a1data.pak", 25'000, 500},
    {"dataa1", "a1patch.pak", 3'000, 620},
}};

void WriteInstall(const std::string& out_dir, std::size_t scale, uint64_t seed) {
  // One stream serves the plan and then the XML, so a change to the number of draws in PlanSkills
  // also alters the fields SkillsXml writes.
  TRandom skill_random(seed ^ 0x5111);
  const std::vector<TSkillSpec> skills = PlanSkills(skill_random, 600 * scale);
  const std::string skills_xml = SkillsXml(skill_random, skills);
  TRandom types_random(seed ^ 0x7E5);
  // Needs the finished plan for the SkillID entries.
  const std::string types_xml = TypesXml(types_random, scale, skills);

  std::string root = out_dir;
  if (root.empty() || root.back() != '/') root += '/';
  for (std::size_t a = 0; a < kArchives.size(); ++a) {
    const TArchivePlan& plan = kArchives[a];
    // The seeds of one run lie side by side, 256 to 263 for seed 1, and the next seed starts at
    // 512. The eight archives thus fit into the 256 places between two seeds without sharing a
    // stream.
    TRandom random(seed * 0x100 + a);
    const std::size_t count = plan.FEntries * scale;
    // Cuts at the first dot, so patch1.pak gives the tag patch1. The tags must differ between
    // archives, or filler names could repeat.
    std::string tag(plan.FFile.substr(0, plan.FFile.find('.')));
    TZipSpec layout = FillerArchive(random, tag, count);
    if (a == 0) {
      // Half-way down the directory, so a reader scanning it meets them neither first nor last.
      TZipEntrySpec types;
      types.FName = kTypesEntryName;
      types.FData = types_xml;
      // At scale 1 types.xml goes to place 50,000 and Skills.xdb to 52,000. Inserting the earlier
      // one first leaves both at exactly those places.
      layout.FEntries.insert(layout.FEntries.begin() + static_cast<std::ptrdiff_t>(count / 2),
                             std::move(types));
      TZipEntrySpec skills_entry;
      skills_entry.FName = kSkillsEntryName;
      skills_entry.FData = skills_xml;
      layout.FEntries.insert(layout.FEntries.begin() + static_cast<std::ptrdiff_t>(count / 2 + count / 50),
                             std::move(skills_entry));
    }
    const std::string folder = root + std::string(plan.FFolder) + "/";
    MakeFolders(folder);
    const std::string path = folder + std::string(plan.FFile);
    WriteZip(path, layout);
    // Set after the write, which would otherwise leave the current time. The ages in kArchives
    // make data.pak the oldest and each later archive newer than the one before.
    SetModificationTime(path, kBaseArchiveTime + plan.FAgeDays * kDay);
    std::printf("%s/%s: %zu entries\n", std::string(plan.FFolder).c_str(), std::string(plan.FFile).c_str(),
                layout.FEntries.size());
  }
  std::printf("types.xml: %zu bytes, %zu skills; Skills.xdb: %zu bytes\n", types_xml.size(), skills.size(),
              skills_xml.size());
}

int Usage() {
  // Returns the exit code for wrong arguments, 2, so callers can return the call itself; a failed
  // write gives 1.
  std::fputs("usage: make_bench_install OUTDIR [--scale N] [--seed S]\n", stderr);
  return 2;
}

// The whole text must be a number: "12x" stops at the x and is refused, as are an empty text, a
// minus sign and a value over 64 bits.
bool ParseCount(std::string_view text, uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

int MakeBenchInstallMain(int argc, char** argv) {
  std::string out_dir;
  uint64_t scale = 1;
  uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option in last place has no value, fails this test and, because of its dashes, the next
    // one too, and so ends in the usage message.
    if ((arg == "--scale" || arg == "--seed") && i + 1 < argc) {
      if (!ParseCount(argv[++i], arg == "--scale" ? scale : seed)) return Usage();
    } else if (out_dir.empty() && !arg.starts_with("--")) {
      // Only one folder is taken; a second one reaches the usage message because out_dir is
      // already filled.
      out_dir = arg;
    } else {
      return Usage();
    }
  }
  // Scale 0 would give no skills to pick from. At the upper bound of 64, data.pak alone has 6.4
  // million filler entries, all built in memory before they are written.
  if (out_dir.empty() || scale == 0 || scale > 64) return Usage();
  try {
    WriteInstall(out_dir, static_cast<std::size_t>(scale), seed);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_bench_install: %s\n", error.what());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tamblor::testing

int main(int argc, char** argv) { return tamblor::testing::MakeBenchInstallMain(argc, argv); }
