// Validity of documents that declare their own document type: a table of small documents, one
// pair for each validity constraint of XML 1.0 (a valid form and an invalid one), held to the
// expected verdict, and to the command-line validating parser of the same engine where it is
// installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "Process.h"
#include "TestDocuments.h"
#include "TestFiles.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

struct TValidityPair {
  const char* FConstraint;
  const char* FValid;  // none where no document with nothing external can keep the constraint
  const char* FInvalid;
  // Why the engine accepts the invalid form, where it does: the tool then loads it too, as
  // the command-line parser does.
  const char* FEngineGap = nullptr;
};

const std::vector<TValidityPair>& ValidityPairs() {
  static const std::vector<TValidityPair> pairs = {
      {"root element type", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><b/>"},
      // Parameter entities hold whole declarations and whole groups: a parameter entity
      // referred to inside a declaration comes from another parameter entity's text, as the
      // internal subset allows no reference inside its own declarations.
      {"proper declaration/PE nesting", "<!DOCTYPE a [<!ENTITY % e '<!ELEMENT a EMPTY>'>%e;]><a/>",
       "<!DOCTYPE a [<!ENTITY % e '<!ELEMENT a EMPTY'><!ENTITY % f '>'>%e;%f;]><a/>"},
      {"proper group/PE nesting",
       "<!DOCTYPE a [<!ENTITY % g '(b)'><!ENTITY % d '<!ELEMENT a &#37;g;>'>%d;<!ELEMENT b "
       "EMPTY>]><a><b/></a>",
       "<!DOCTYPE a [<!ENTITY % g '(b'><!ENTITY % d '<!ELEMENT a &#37;g;)>'>%d;<!ELEMENT b "
       "EMPTY>]><a><b/></a>"},
      // Conditional sections belong to external markup alone, so inside the document every
      // one is refused, properly nested or not.
      {"proper conditional section/PE nesting", nullptr,
       "<!DOCTYPE a [<!ENTITY % o '<![INCLUDE[<!ELEMENT a EMPTY>'><!ENTITY % c ']]>'>%o;%c;]><a/>"},
      {"element declared", "<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]><a><b/></a>",
       "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>"},
      // A document type, once declared, is held to even when it declares nothing.
      {"element declared: a document type without declarations", "<!DOCTYPE a [<!ELEMENT a ANY>]><a/>",
       "<!DOCTYPE a><a/>"},
      {"empty content", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a></a>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a> </a>"},
      {"empty content: no comment or processing instruction",
       "<!DOCTYPE a [<!ELEMENT a EMPTY>]><!--c--><a/><?p x?>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a><!--c--></a>"},
      {"element content: sequence",
       "<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a>\n <b/>\n <c/>\n</a>",
       "<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><c/><b/></a>"},
      {"element content: choice and repetition",
       "<!DOCTYPE a [<!ELEMENT a (b|c)+><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><c/><b/><c/></a>",
       "<!DOCTYPE a [<!ELEMENT a (b|c)+><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a></a>"},
      {"element content: optional",
       "<!DOCTYPE a [<!ELEMENT a (b?,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><c/></a>",
       "<!DOCTYPE a [<!ELEMENT a (b?,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><b/><b/><c/></a>"},
      {"element content: no character data",
       "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b EMPTY>]><a>\n\t<b/>\n</a>",
       "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b EMPTY>]><a>x<b/></a>"},
      {"element content: no CDATA section",
       "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b (#PCDATA)>]><a><b><![CDATA[x]]></b></a>",
       "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b EMPTY>]><a><![CDATA[ ]]><b/></a>"},
      // An entity whose literal holds a character reference gives white space; the reference
      // itself is character data.
      {"element content: white space, not a reference to it",
       "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b EMPTY><!ENTITY s '&#32;'>]><a>&s;<b/></a>",
       "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b EMPTY>]><a>&#32;<b/></a>",
       "the engine takes a character reference to white space for white space"},
      {"mixed content", "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)*><!ELEMENT b EMPTY>]><a>x<b/>y<b/></a>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)*><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a>x<c/></a>"},
      {"mixed content: text only", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x</a>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY>]><a>x<b/></a>"},
      {"mixed content: no duplicate types",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b|c)*><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b|b)*><!ELEMENT b EMPTY>]><a/>"},
      {"any content", "<!DOCTYPE a [<!ELEMENT a ANY><!ELEMENT b EMPTY>]><a>x<b/><!--c--></a>",
       "<!DOCTYPE a [<!ELEMENT a ANY><!ELEMENT b EMPTY>]><a><b>x</b></a>"},
      {"unique element type declaration", "<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT a ANY>]><a/>"},
      {"attribute declared", "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #IMPLIED>]><a x='1'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #IMPLIED>]><a y='1'/>"},
      {"xml:lang declared where it is used",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a xml:lang CDATA #IMPLIED>]><a xml:lang='en'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a xml:lang='en'/>"},
      {"xml:space declared as (default|preserve)",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a xml:space (default|preserve) 'preserve'>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a xml:space CDATA 'preserve'>]><a/>",
       "the engine does not check the declared type"},
      // Not a constraint but the rule for a repeated definition: the first one binds.
      {"first attribute definition binds",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #FIXED 'v'><!ATTLIST a x CDATA #FIXED 'w'>]><a "
       "x='v'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #FIXED 'v'><!ATTLIST a x CDATA #FIXED 'w'>]><a "
       "x='w'/>"},
      {"required attribute", "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #REQUIRED>]><a x=''/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #REQUIRED>]><a/>"},
      {"fixed attribute default",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #FIXED 'v'>]><a x='v'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #FIXED 'v'>]><a x='w'/>"},
      {"attribute default syntactically correct",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x NMTOKEN 'v1'>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x NMTOKEN 'v 1'>]><a/>"},
      {"attribute default legal for IDREF",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED r IDREF 'x'>]><a i='x'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED r IDREF '1x'>]><a i='x'/>"},
      {"attribute default syntactically correct: IDREFS",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED r IDREFS 'x x'>]><a i='x'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED r IDREFS 'x 1y'>]><a i='x'/>"},
      {"attribute default syntactically correct: ENTITY",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ATTLIST a "
       "e ENTITY 'u'>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ATTLIST a "
       "e ENTITY '1u'>]><a/>"},
      {"attribute default syntactically correct: NMTOKENS",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a s NMTOKENS '1 -b'>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a s NMTOKENS 'a ,'>]><a/>"},
      {"ID: a Name", "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED>]><a i='x1'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED>]><a i='1x'/>"},
      {"ID: a Name of the fifth edition",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED>]><a i='\xE0\xB8\x80x'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED>]><a i='\xC2\xB7x'/>"},
      {"ID: unique in the document",
       "<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b EMPTY><!ATTLIST b i ID #IMPLIED>]><a><b i='x'/><b "
       "i='y'/></a>",
       "<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b EMPTY><!ATTLIST b i ID #IMPLIED>]><a><b i='x'/><b "
       "i='x'/></a>"},
      {"one ID per element type",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED j CDATA #IMPLIED>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED j ID #IMPLIED>]><a/>"},
      {"ID attribute default", "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #REQUIRED>]><a i='x'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID 'x'>]><a/>"},
      {"ID attribute not fixed", "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #FIXED 'x'>]><a/>"},
      {"IDREF matches an ID",
       "<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b EMPTY><!ATTLIST b i ID #IMPLIED r IDREF #IMPLIED>]><a><b "
       "r='x'/><b i='x'/></a>",
       "<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b EMPTY><!ATTLIST b i ID #IMPLIED r IDREF #IMPLIED>]><a><b "
       "r='y'/><b i='x'/></a>"},
      {"IDREFS match IDs",
       "<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b EMPTY><!ATTLIST b i ID #IMPLIED r IDREFS #IMPLIED>]><a><b "
       "i='x' r='x y'/><b i='y'/></a>",
       "<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b EMPTY><!ATTLIST b i ID #IMPLIED r IDREFS #IMPLIED>]><a><b "
       "i='x' r='x z'/><b i='y'/></a>"},
      {"ENTITY names an unparsed entity",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ATTLIST a "
       "e ENTITY #IMPLIED>]><a e='u'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ENTITY t "
       "'text'><!ATTLIST a e ENTITY #IMPLIED>]><a e='t'/>"},
      {"ENTITIES name unparsed entities",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ENTITY v "
       "SYSTEM 'v.bin' NDATA n><!ATTLIST a e ENTITIES #IMPLIED>]><a e='u v'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ATTLIST a "
       "e ENTITIES #IMPLIED>]><a e='u w'/>"},
      {"ENTITY default names an unparsed entity",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ATTLIST a "
       "e ENTITY 'u'>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ATTLIST a "
       "e ENTITY 'w'>]><a/>"},
      {"NMTOKEN and NMTOKENS",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a t NMTOKEN #IMPLIED s NMTOKENS #IMPLIED>]><a t='-1.x' s=' "
       "a b '/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a t NMTOKEN #IMPLIED s NMTOKENS #IMPLIED>]><a t='a b'/>"},
      {"NMTOKENS: names only",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a s NMTOKENS #IMPLIED>]><a s='a b'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a s NMTOKENS #IMPLIED>]><a s='a ,'/>"},
      {"enumeration", "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a c (one|two) #IMPLIED>]><a c='two'/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a c (one|two) #IMPLIED>]><a c='three'/>"},
      {"enumeration: no duplicate tokens",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a c (one|two) 'one'>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a c (one|one) 'one'>]><a/>"},
      {"notation type: no duplicate tokens",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!NOTATION m SYSTEM 'm'><!ATTLIST a f "
       "NOTATION (n|m) #IMPLIED>]><a>x</a>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!ATTLIST a f NOTATION (n|n) "
       "#IMPLIED>]><a>x</a>"},
      {"enumeration default among the tokens",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a c (one|two) 'two'>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a c (one|two) 'six'>]><a/>"},
      {"notation attribute names a declared notation",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!NOTATION m SYSTEM 'm'><!ATTLIST a f "
       "NOTATION (n|m) #IMPLIED>]><a f='m'>x</a>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!ATTLIST a f NOTATION (n|m) "
       "#IMPLIED>]><a f='m'>x</a>"},
      {"notation attribute type lists declared notations only",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!ATTLIST a f NOTATION (n) "
       "#IMPLIED>]><a f='n'>x</a>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!ATTLIST a f NOTATION (n|m) "
       "#IMPLIED>]><a f='n'>x</a>"},
      {"notation attribute value among its list",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!NOTATION m SYSTEM 'm'><!ATTLIST a f "
       "NOTATION (n) #IMPLIED>]><a f='n'>x</a>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!NOTATION m SYSTEM 'm'><!ATTLIST a f "
       "NOTATION (n) #IMPLIED>]><a f='m'>x</a>"},
      {"notation default among its list",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!NOTATION m SYSTEM 'm'><!ATTLIST a f "
       "NOTATION (n) 'n'>]><a>x</a>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!NOTATION m SYSTEM 'm'><!ATTLIST a f "
       "NOTATION (n) 'm'>]><a>x</a>"},
      {"one notation attribute per element type",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!ATTLIST a f NOTATION (n) "
       "#IMPLIED>]><a>x</a>",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!ATTLIST a f NOTATION (n) #IMPLIED g "
       "NOTATION (n) #IMPLIED>]><a>x</a>",
       "the engine does not check it"},
      {"no notation on an empty element",
       "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!NOTATION n SYSTEM 'n'><!ATTLIST a f NOTATION (n) "
       "#IMPLIED>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ATTLIST a f NOTATION (n) #IMPLIED>]><a/>"},
      {"notation declared for an unparsed entity",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ENTITY u SYSTEM 'u.bin' NDATA n>]><a/>"},
      {"unique notation name",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!NOTATION m SYSTEM 'n'>]><a/>",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'><!NOTATION n SYSTEM 'm'>]><a/>"},
      {"standalone: no defaults from external markup",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % d '<!ATTLIST a x CDATA "
       "\"v\">'>%d;<!ELEMENT a EMPTY>]><a x='v'/>",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % d '<!ATTLIST a x CDATA "
       "\"v\">'>%d;<!ELEMENT a EMPTY>]><a/>",
       "the engine counts only an external subset as external markup"},
      {"standalone: no white space in external element content",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % d '<!ELEMENT a (b)>'>%d;<!ELEMENT b "
       "EMPTY>]><a><b/></a>",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % d '<!ELEMENT a (b)>'>%d;<!ELEMENT b "
       "EMPTY>]><a> <b/></a>",
       "the engine counts only an external subset as external markup"},
      {"standalone: no normalisation by external markup",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % d '<!ATTLIST a t NMTOKEN "
       "#IMPLIED>'>%d;<!ELEMENT a EMPTY>]><a t='v'/>",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % d '<!ATTLIST a t NMTOKEN "
       "#IMPLIED>'>%d;<!ELEMENT a EMPTY>]><a t=' v '/>",
       "the engine counts only an external subset as external markup"},
      {"standalone: no entity from external markup",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY e 'x'><!ELEMENT a (#PCDATA)>]><a>&e;</a>",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % d '<!ENTITY e \"x\">'>%d;<!ELEMENT a "
       "(#PCDATA)>]><a>&e;</a>",
       "the engine counts only an external subset as external markup"},
      {"entity declared where parameter entities are referred to",
       "<!DOCTYPE a [<!ENTITY % p ''>%p;<!ELEMENT a (#PCDATA)><!ENTITY e 'x'>]><a>&e;</a>",
       "<!DOCTYPE a [<!ENTITY % p ''>%p;<!ELEMENT a (#PCDATA)>]><a>&e;</a>"},
      {"parameter entity declared before it is referred to",
       "<!DOCTYPE a [<!ENTITY % p ''>%p;<!ELEMENT a EMPTY>]><a/>",
       "<!DOCTYPE a [%p;<!ENTITY % p ''><!ELEMENT a EMPTY>]><a/>"},
      {"general entity declared before a default refers to it",
       "<!DOCTYPE a [<!ENTITY % p ''>%p;<!ELEMENT a EMPTY><!ENTITY e 'v'><!ATTLIST a x CDATA '&e;'>]><a/>",
       "<!DOCTYPE a [<!ENTITY % p ''>%p;<!ELEMENT a EMPTY><!ATTLIST a x CDATA '&e;'><!ENTITY e 'v'>]><a/>"},
      {"entity replacement text keeps to the content model",
       "<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY><!ENTITY bc "
       "'<b/><c/>'>]><a>&bc;</a>",
       "<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY><!ENTITY cb "
       "'<c/><b/>'>]><a>&cb;</a>"},
  };
  return pairs;
}

/// A document on which the tool's verdict differs from the command-line parser's on purpose.
struct TDeliberateDifference {
  const char* FName;
  const char* FDocument;
  const char* FWhy;
  bool FToolLoads = false;  // the tool's verdict; the command-line parser's is the other
};

const std::vector<TDeliberateDifference>& DeliberateDifferences() {
  static const std::vector<TDeliberateDifference> differences = {
      {"an undeclared element prefix", "<!DOCTYPE p:a [<!ELEMENT p:a EMPTY>]><p:a/>",
       "namespace well-formedness is enforced"},
      {"an undeclared attribute prefix",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a p:x CDATA #IMPLIED>]><a p:x='1'/>",
       "namespace well-formedness is enforced"},
      {"an empty namespace for a prefix",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a xmlns:p CDATA #IMPLIED>]><a xmlns:p=''/>",
       "namespace well-formedness is enforced"},
      {"a standalone document with an external subset that cannot be read",
       "<?xml version='1.0' standalone='yes'?><!DOCTYPE a SYSTEM 'missing.dtd' [<!ELEMENT a EMPTY>]><a/>",
       "a document type that lies partly outside the document is never read, so never trusted"},
      {"no document type", "<a/>", "a document that declares no document type is not validated", true},
  };
  return differences;
}

// Whether the tool loads `xml`; a refusal must be a parse error that gives the engine's reason.
bool ToolLoads(const std::string& xml) {
  try {
    (void)testing::LoadTestDocument(xml);
    return true;
  } catch (const EDOMParseError& error) {
    EXPECT_NE(error.Reason(), "Document is not valid") << "the engine's reason is lost";
    EXPECT_GT(error.Line(), 0);
    return false;
  }
}

// The command-line validating parser, where it is installed.
std::string FindXmllint() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(start, end - start)) / "xmllint";
    std::error_code error;
    if (end > start && std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    start = end + 1;
  }
  return {};
}

class XmlDocument : public ::testing::Test {
 protected:
  TXmlEngineSession FEngine;
};

TEST_F(XmlDocument, EachConstraintAcceptsItsValidFormAndRefusesItsInvalidOne) {
  for (const TValidityPair& pair : ValidityPairs()) {
    SCOPED_TRACE(pair.FConstraint);
    if (pair.FValid != nullptr) {
      EXPECT_TRUE(ToolLoads(pair.FValid)) << pair.FValid;
    }
    EXPECT_EQ(ToolLoads(pair.FInvalid), pair.FEngineGap != nullptr) << pair.FInvalid;
  }
  for (const TDeliberateDifference& difference : DeliberateDifferences()) {
    SCOPED_TRACE(difference.FName);
    EXPECT_EQ(ToolLoads(difference.FDocument), difference.FToolLoads) << difference.FWhy;
  }
}

TEST_F(XmlDocument, VerdictsEqualTheCommandLineValidatingParsers) {
#ifdef _WIN32
  GTEST_SKIP() << "xmllint is a program of the Linux host, not run under wine";
#endif
  const std::string xmllint = FindXmllint();
  if (xmllint.empty()) GTEST_SKIP() << "xmllint (Debian's libxml2-utils) is not installed";
  const testing::TTempDir folder;
  const std::string file = folder.Path() + "document.xml";
  // Exit code 0 when the document is well-formed and valid.
  const auto xmllint_loads = [&](const std::string& xml) {
    testing::WriteFileBytes(file, xml);
    const testing::TProcessResult result =
        testing::RunProcess(xmllint, {"--valid", "--noout", "--nonet", "--noent", file});
    EXPECT_TRUE(result.FExitCode >= 0 && result.FExitCode != 127) << result.FStderr;
    return result.FExitCode == 0;
  };

  int compared = 0;
  int agreed = 0;
  for (const TValidityPair& pair : ValidityPairs()) {
    for (const char* xml : {pair.FValid, pair.FInvalid}) {
      if (xml == nullptr) continue;
      SCOPED_TRACE(std::string(pair.FConstraint) + ": " + xml);
      const bool tool = ToolLoads(xml);
      const bool reference = xmllint_loads(xml);
      EXPECT_EQ(tool, reference);
      ++compared;
      agreed += tool == reference ? 1 : 0;
    }
  }
  for (const TDeliberateDifference& difference : DeliberateDifferences()) {
    SCOPED_TRACE(difference.FName);
    EXPECT_NE(xmllint_loads(difference.FDocument), difference.FToolLoads)
        << "no longer a difference: " << difference.FWhy;
    EXPECT_EQ(ToolLoads(difference.FDocument), difference.FToolLoads) << difference.FWhy;
  }
  RecordProperty("agreement", std::to_string(agreed) + " of " + std::to_string(compared));
}

// Where a document is refused for its size, it is refused just past the bound and loaded at it.
TEST_F(XmlDocument, BoundsOnSizeHoldExactly) {
  const auto repeat = [](const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
  };
  // `count` attributes " a0=''", declarations of them with a default " a0 CDATA 'x'", or
  // namespace declarations " xmlns:p0='urn:0'" from `first` on.
  const auto attributes = [](int count, std::string_view kind, int first = 0) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
      const std::string n = std::to_string(i);
      text += kind == "xmlns"      ? " xmlns:p" + n + "='urn:" + n + "'"
              : kind == "declared" ? " a" + n + " CDATA 'x'"
                                   : " a" + n + "=''";
    }
    return text;
  };
  const auto nested_namespaces = [&](int levels, int extra) {
    std::string open;
    std::string close;
    for (int level = 0; level < levels; ++level) {
      open += "<e" + attributes(256, "xmlns", level * 256) + ">";
      close = "</e>" + close;
    }
    return open + "<e" + attributes(extra, "xmlns", levels * 256) + "/>" + close;
  };
  // An entity of 1,000 elements, read once and copied for every later reference.
  const auto entity_copies = [&](std::size_t extra) {
    return "<!DOCTYPE r [<!ENTITY e '" + repeat("<a/>", 1'000) + "'>]><r>" + repeat("&e;", 999) +
           repeat("<b/>", extra) + "</r>";
  };
  // `models` element types whose content models name `names` elements each, and an element.
  const auto content_model = [](int models, int names) {
    std::string declarations;
    for (int model = 0; model < models; ++model) {
      declarations += "<!ELEMENT e" + std::to_string(model) + " (";
      for (int name = 0; name < names; ++name) declarations += (name > 0 ? "|n" : "n") + std::to_string(name);
      declarations += ")*>";
    }
    return "<!DOCTYPE r [" + declarations + "]><r/>";
  };
  const auto enumeration = [](int values) {
    std::string type;
    for (int value = 0; value < values; ++value) type += (value > 0 ? "|v" : "v") + std::to_string(value);
    return "<!DOCTYPE r [<!ATTLIST r c (" + type + ") #IMPLIED>]><r/>";
  };
  // `count` parameter entities of 1,000 bytes each, each referred to once: the text of each is
  // counted where it is declared and where it is expanded.
  const auto parameter_entities = [](int count) {
    std::string subset;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      std::string value = "<!ENTITY e" + n + " \"";
      value += std::string(1'000 - value.size() - 2, 'x') + "\">";
      subset += "<!ENTITY % p" + n + " '" + value + "'>%p" + n + "; ";
    }
    return "<!DOCTYPE r [" + subset + "]><r/>";
  };
  const auto subset = [](std::size_t bytes) {
    return "<!DOCTYPE r [<!--" + std::string(bytes, ' ') + "-->]><r/>";
  };
  // References to a one-character entity continuing one text of 1 MiB, then one more
  // continuing a text of what brings the sum of the texts continued to `total`.
  const auto joined_text = [&](std::size_t total) {
    constexpr std::size_t kText = std::size_t{1} << 20;
    constexpr std::size_t kReferences = 1'020;
    std::size_t sum = 0;
    for (std::size_t i = 0; i < kReferences; ++i) sum += kText + i;
    return "<!DOCTYPE r [<!ENTITY e 'x'>]><r><a>" + std::string(kText, 'y') + repeat("&e;", kReferences) +
           "</a><b>" + std::string(total - sum, 'y') + "&e;</b></r>";
  };
  // `copies` references, each in an element of its own, to an entity of 32 KiB of text read
  // before, after 7.5 MB of comment: the engine itself copies no more than ten times what it
  // has read.
  const auto copied_text = [&](std::size_t copies) {
    return "<!DOCTYPE r [<!ENTITY e '" + std::string(32 * 1024, 'x') + "'>]><r><!--" +
           std::string(7'500'000, 'c') + "-->" + repeat("<a>&e;</a>", 1 + copies) + "</r>";
  };
  struct TCase {
    const char* FName;
    std::string FAtBound;
    std::string FPastBound;
    const char* FReason;  // the start of the refusal's message
  };
  const TCase cases[] = {
      {"nodes", "<r>" + repeat("<a/>", 999'999) + "</r>", "<r>" + repeat("<a/>", 1'000'000) + "</r>",
       "Document has more than 1000000 elements, attributes and other nodes"},
      {"nodes with comments and attributes", "<r x=''>" + repeat("<!---->", 999'998) + "</r>",
       "<r x=''>" + repeat("<!---->", 999'999) + "</r>", "Document has more than 1000000"},
      {"nodes copied from an entity", entity_copies(999), entity_copies(1'000),
       "Document has more than 1000000"},
      {"attributes", "<r" + attributes(256, "a") + "/>", "<r" + attributes(257, "a") + "/>",
       "Element r has more than 256 attributes and namespace declarations"},
      {"attributes and namespace declarations", "<r" + attributes(255, "a") + attributes(1, "xmlns") + "/>",
       "<r" + attributes(256, "a") + attributes(1, "xmlns") + "/>", "Element r has more than 256"},
      {"defaulted attributes", "<!DOCTYPE r [<!ATTLIST r" + attributes(256, "declared") + ">]><r/>",
       "<!DOCTYPE r [<!ATTLIST r" + attributes(257, "declared") + ">]><r/>",
       "Element r has more than 256 attributes declared"},
      {"namespace declarations in scope", nested_namespaces(3, 256), nested_namespaces(4, 1),
       "More than 1024 namespace declarations are in scope"},
      {"names in a content model", content_model(1, 256), content_model(1, 257),
       "The content model of e0 names more than 256 elements"},
      {"names in all content models", content_model(16, 256), content_model(17, 241),
       "The content model of e16 names more than 256 elements, or more than 4096"},
      {"text continued by entity references", joined_text(std::size_t{1} << 30),
       joined_text((std::size_t{1} << 30) + 1),
       "Entity references continue more than 1073741824 bytes of text"},
      {"text copied from entities", copied_text(2'048), copied_text(2'049),
       "Entity references copy more than 67108864 bytes of text"},
      {"values of an enumerated type", enumeration(256), enumeration(257),
       "Attribute c has more than 256 values"},
      {"parameter entity text", parameter_entities(32), parameter_entities(33),
       "Parameter entities expand to more than 65536 bytes"},
      // The subset is measured in the pieces the engine reads, a few KiB each.
      {"the internal subset, roughly", subset(56 * 1024), subset(72 * 1024),
       "The document type declaration is longer than 65536 bytes"},
  };
  // Not validated: the documents declare no element types.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_NO_THROW((void)testing::LoadTestDocument(c.FAtBound, poPreserveWhiteSpace));
    try {
      (void)testing::LoadTestDocument(c.FPastBound, poPreserveWhiteSpace);
      ADD_FAILURE() << "loaded past the bound";
    } catch (const EDOMParseError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.FReason, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace tamblor
