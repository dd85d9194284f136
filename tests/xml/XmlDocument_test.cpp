// Loading a source document: failures as parse errors with the engine's reason and place,
// errors of threads kept apart, nothing outside a document read, expansion bombs; and validity
// of documents that declare their own document type: a table of small documents, one pair for
// each validity constraint of XML 1.0 (a valid form and an invalid one), held to the expected
// verdict, and to the command-line validating parser of the same engine where it is installed.
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Errors.h"
#include "FilteredLoads.h"
#include "Process.h"
#include "TestDocuments.h"
#include "TestFiles.h"
#include "UXPathUnit-reference.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

using testing::LoadTestDocument;

// The message of the parse error that loading `bytes` raises; empty when the load succeeds.
std::string ParseErrorOf(std::string_view bytes, unsigned options = kSourceDocumentOptions) {
  // A new document for each call, so that no result depends on what an earlier load left behind.
  const TXmlDocumentPtr document = TXmlDocument::Create();
  document->SetParseOptions(options);
  try {
    document->LoadFromBytes(bytes);
  } catch (const EDOMParseError& error) {
    // Checked here, this rule is tested by every failing load that goes through the helper, on top
    // of the message its caller looks at.
    EXPECT_FALSE(document->Active()) << "a failed load leaves the document empty";
    // The full message: reason, line and excerpt. For empty input it is "Document is
    // empty\r\nLine: 1\r\n", so a failure is not mistaken for the empty string that means success.
    return error.what();
  }
  return {};
}

// The children of `node` in document order, as the walk gives them.
std::vector<TXmlNode> ChildrenOf(const TXmlNode& node) {
  std::vector<TXmlNode> children;
  // The walk ends at the first node that tests false, so a node without children gives an empty
  // vector.
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) children.push_back(child);
  return children;
}

// Every text, CDATA and attribute value below `node`, concatenated.
std::string AllText(const TXmlNode& node) {
  // Text and CDATA end the recursion with their own value; a node of another kind contributes what
  // its children give, in document order.
  if (node.Kind() == TNodeKind::Text || node.Kind() == TNodeKind::CData) return node.NodeValue();
  std::string text;
  for (const TXmlNode& child : ChildrenOf(node)) text += AllText(child);
  return text;
}

// One row of the validity table. Both table tests read it: one holds the tool to the verdicts
// written here, the other holds it to xmllint.
struct TValidityPair {
  // Names the row in failure traces; no verdict depends on it.
  const char* FConstraint;
  const char* FValid;  // none where no document with nothing external can keep the constraint
  // Should break its own constraint and nothing else. The tests see only that the document was
  // refused, not for which reason, so a second fault in it would hide a constraint that is no
  // longer checked.
  const char* FInvalid;
  // Why the engine accepts the invalid form, where it does: the tool then loads it too, as
  // the command-line parser does.
  const char* FEngineGap = nullptr;
};

// Built on the first call and kept for the rest of the run, so the reference stays valid for both
// tests that walk it.
const std::vector<TValidityPair>& ValidityPairs() {
  // Two notations need care. In the group nesting row &#37; is a percent sign that appears when d
  // is declared, so %d; yields a declaration containing %g;, and g is expanded only there. In the
  // fifth edition row the bytes are UTF-8: E0 B8 80 is U+0E00, which may start a name, and C2 B7
  // is U+00B7, which may only continue one. The x after each escape ends it, not being a
  // hexadecimal digit; a letter from a to f would be swallowed.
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
  // Names the row in failure traces.
  const char* FName;
  const char* FDocument;
  // Printed when a verdict changes, so that the reader learns which decision the row stands for.
  const char* FWhy;
  // False by default, which means that the tool refuses the document and xmllint must load it;
  // true means the reverse.
  bool FToolLoads = false;  // the tool's verdict; the command-line parser's is the other
};

// Kept apart from the validity pairs because the comparison with xmllint expects the opposite
// here: the two verdicts must differ.
const std::vector<TDeliberateDifference>& DeliberateDifferences() {
  // In the first four rows the tool is the stricter one. The last is the reverse: xmllint asked to
  // validate fails a document without a document type, while the tool loads it.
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
  // Only a parse error counts as a refusal. An exception of another type leaves the function and
  // fails the calling test, so it cannot pass for a verdict.
  try {
    (void)testing::LoadTestDocument(xml);
    return true;
  } catch (const EDOMParseError& error) {
    // This check and the next one report on the quality of the error without changing the verdict:
    // a refusal with a poor message still returns false, and the test fails at this spot.
    EXPECT_NE(error.Reason(), "Document is not valid") << "the engine's reason is lost";
    EXPECT_GT(error.Line(), 0);
    return false;
  }
}

// The command-line validating parser, where it is installed.
std::string FindXmllint() {
  const char* path = std::getenv("PATH");
  // Without a PATH the search falls back to one folder.
  std::string folders = path != nullptr ? path : "/usr/bin";
  // Splits the list at its colons. For "/bin::/usr/bin" the pieces are 0 to 4, the empty piece at
  // 5, and 6 to 14; start then becomes 15, past the size of 14, and the loop ends.
  for (std::size_t start = 0; start <= folders.size();) {
    // The last folder has no colon after it. The search then gives npos, which the minimum turns
    // into the end of the string.
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(start, end - start)) / "xmllint";
    // Takes the overload that reports through an error code, so a folder that is missing or cannot
    // be read counts as having no such file and does not throw.
    std::error_code error;
    // The first match wins, as in a shell's own search. An empty piece is passed over; otherwise
    // the candidate would be a bare relative name, looked up in the current folder.
    if (end > start && std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    start = end + 1;
  }
  // Empty means not found, and the caller then skips its test.
  return {};
}

// The test framework builds a new fixture for each test, so the engine session begins before the
// body of each test and ends after it.
class XmlDocument : public ::testing::Test {
 protected:
  TXmlEngineSession FEngine;
};

TEST_F(XmlDocument, EachConstraintAcceptsItsValidFormAndRefusesItsInvalidOne) {
  for (const TValidityPair& pair : ValidityPairs()) {
    SCOPED_TRACE(pair.FConstraint);
    // The conditional section row has no valid form, because such sections cannot stand inside a
    // document; only its refusal is tested.
    if (pair.FValid != nullptr) {
      EXPECT_TRUE(ToolLoads(pair.FValid)) << pair.FValid;
    }
    // The row's gap note sets the expected verdict. Without a note the invalid form must be
    // refused; with one it must load. Should the engine begin to check such a constraint, this
    // line fails and the note has to go.
    EXPECT_EQ(ToolLoads(pair.FInvalid), pair.FEngineGap != nullptr) << pair.FInvalid;
  }
  // The tool's side of the deliberate differences is tested here as well, so it is covered where
  // xmllint is not installed and the comparison is skipped.
  for (const TDeliberateDifference& difference : DeliberateDifferences()) {
    SCOPED_TRACE(difference.FName);
    EXPECT_EQ(ToolLoads(difference.FDocument), difference.FToolLoads) << difference.FWhy;
  }
}

// Guards the table itself: a wrong expectation that the tool happens to share would pass the test
// above, but not a comparison with an independent program.
TEST_F(XmlDocument, VerdictsEqualTheCommandLineValidatingParsers) {
#ifdef _WIN32
  // The skip returns from the test at once, so nothing below it runs on Windows.
  GTEST_SKIP() << "xmllint is a program of the Linux host, not run under wine";
#endif
  const std::string xmllint = FindXmllint();
  // A missing program is not a failure: the table test above still checks the tool's verdicts
  // against the written ones.
  if (xmllint.empty()) GTEST_SKIP() << "xmllint (Debian's libxml2-utils) is not installed";
  const testing::TTempDir folder;
  // The name is appended without a separator, so the folder's path has to end in one.
  const std::string file = folder.Path() + "document.xml";
  // Exit code 0 when the document is well-formed and valid.
  const auto xmllint_loads = [&](const std::string& xml) {
    // The same file is overwritten for each document, so the runs must follow one another and not
    // overlap.
    testing::WriteFileBytes(file, xml);
    // Validates, prints no tree, stays off the network and substitutes entities, so that the
    // content of an entity is judged in place as it is in the tool's load.
    const testing::TProcessResult result =
        testing::RunProcess(xmllint, {"--valid", "--noout", "--nonet", "--noent", file});
    // A program that did not start would otherwise read as a refusal and agree with the tool on
    // each invalid form. By shell convention 127 is the code for a command that was not found.
    EXPECT_TRUE(result.FExitCode >= 0 && result.FExitCode != 127) << result.FStderr;
    return result.FExitCode == 0;
  };

  // These two counts feed only the recorded property; the checks in the loop decide the result.
  int compared = 0;
  int agreed = 0;
  for (const TValidityPair& pair : ValidityPairs()) {
    // Both forms go through the same comparison. Which of them is meant to be valid plays no part
    // here, only whether the two programs agree.
    for (const char* xml : {pair.FValid, pair.FInvalid}) {
      // A row without a valid form contributes one comparison where the others contribute two.
      if (xml == nullptr) continue;
      SCOPED_TRACE(std::string(pair.FConstraint) + ": " + xml);
      const bool tool = ToolLoads(xml);
      const bool reference = xmllint_loads(xml);
      // The gap notes are not consulted. Where the engine lacks a check, both programs accept the
      // document and the verdicts are still equal.
      EXPECT_EQ(tool, reference);
      ++compared;
      agreed += tool == reference ? 1 : 0;
    }
  }
  for (const TDeliberateDifference& difference : DeliberateDifferences()) {
    SCOPED_TRACE(difference.FName);
    // Fails when xmllint comes to give the tool's verdict, which means that the row no longer
    // describes a difference and should leave the list.
    EXPECT_NE(xmllint_loads(difference.FDocument), difference.FToolLoads)
        << "no longer a difference: " << difference.FWhy;
    // Pins the tool's side separately: if both programs changed their verdicts, they would still
    // differ and the check above alone could miss it.
    EXPECT_EQ(ToolLoads(difference.FDocument), difference.FToolLoads) << difference.FWhy;
  }
  // Goes into the test report as, for example, "9 of 10"; it does not influence whether the test
  // passes.
  RecordProperty("agreement", std::to_string(agreed) + " of " + std::to_string(compared));
}

// Covers input that breaks at different stages: before there is an element, in the markup, after
// the root, in names and encodings, and in validity.
TEST_F(XmlDocument, LoadFailuresAreParseErrorsAndLeaveTheDocumentEmpty) {
  struct TCase {
    const char* FName;
    std::string FBytes;
    unsigned FOptions;
  };
  // In the row with wrong bytes, C6 opens a two-byte UTF-8 sequence, but the next byte is '<',
  // which cannot continue it.
  const TCase cases[] = {
      {"empty input", "", kSourceDocumentOptions},
      {"blank input", " \n ", kSourceDocumentOptions},
      {"no document element", "<?xml version='1.0'?><!--only-->", kSourceDocumentOptions},
      {"not well-formed", "<a><b></a>", kSourceDocumentOptions},
      {"text after the root", "<a/>tail", kSourceDocumentOptions},
      {"second root", "<a/><b/>", kSourceDocumentOptions},
      {"duplicate attribute", "<a x='1' x='2'/>", kSourceDocumentOptions},
      {"undefined entity", "<a>&nope;</a>", kSourceDocumentOptions},
      {"undeclared prefix", "<p:a/>", kSourceDocumentOptions},
      {"bytes wrong for UTF-8", "<a>\xC6</a>", kSourceDocumentOptions},
      {"unknown encoding", "<?xml version='1.0' encoding='x-nothing'?><a/>", kSourceDocumentOptions},
      {"invalid against the internal DTD", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a><b/></a>",
       kSourceDocumentOptions},
      {"root other than declared", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><b/>", kSourceDocumentOptions},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    // Asks only that there is a message, since the next tests pin the wording. That the document
    // is left empty is checked inside ParseErrorOf on the way.
    EXPECT_NE(ParseErrorOf(c.FBytes, c.FOptions), "");
  }
}

TEST_F(XmlDocument, ADocumentThatFillsTheDictionaryIsAtFaultNotTheMachine) {
  // The engine says it lost memory when its dictionary reaches its bound: that is a bound the
  // document reached, so the load fails as the document's, saying why.
  const std::string error = ParseErrorOf(testing::DictionaryFillingTypesDocument());
  // Looks for one sentence within the message, so the rest of it may change, and prints the whole
  // message when the sentence is missing.
  EXPECT_NE(error.find("Its names and texts fill the parser's dictionary"), std::string::npos) << error;
}

// Pins the exact layout that users see: the reason, the line number and the start of the faulty
// line, parted by carriage return and line feed whatever the line ends of the document are.
TEST_F(XmlDocument, ParseErrorTellsReasonLineAndTheLineStart) {
  // The excerpt stops after 40 characters, indentation included: four spaces, the six of <Name>
  // and thirty of the text, which cuts "shown" to "show".
  EXPECT_EQ(ParseErrorOf("<Base>\n  <Item>\n    <Name>Far too long a line to be shown whole</Nam>\n</Base>"),
            "Opening and ending tag mismatch: Name line 3 and Nam\r\nLine: 3\r\n"
            "    <Name>Far too long a line to be show");
  // With no text to quote, the message ends after the line number, and the line is still given as
  // 1 and not 0.
  EXPECT_EQ(ParseErrorOf(""), "Document is empty\r\nLine: 1\r\n");
  // The line comes out of the document's own encoding.
  EXPECT_EQ(ParseErrorOf("<?xml version='1.0' encoding='windows-1251'?>\r\n<\xC6>\r\n\xC6</\xC6>x</\xC6>"),
            "Extra content at the end of the document\r\nLine: 3\r\n\xC6</\xC6>x</\xC6>");
  // Validity is judged while parsing: the first fault as it is read.
  EXPECT_EQ(
      ParseErrorOf("<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]>\n<a>\n<c/></a>", poValidateOnParse),
      "No declaration for element c\r\nLine: 3\r\n<c/></a>");

  // The position comes with the error too, and the excerpt is cut from a long line.
  try {
    (void)LoadTestDocument("<a>\n  <b>" + std::string(1'000'000, 'x') + "</c></a>");
    // Reached only when the load does not throw; without it a document wrongly accepted would pass
    // this part in silence.
    ADD_FAILURE() << "no error";
  } catch (const EDOMParseError& error) {
    EXPECT_EQ(error.Line(), 2);
    // The exact column is left open, because the fault lies behind a million characters on its
    // line; it only has to be present.
    EXPECT_GT(error.Column(), 0);
    // Compares from "Line: " onwards, which leaves the engine's reason out. The limit of 40 shows
    // again: the five characters of the indented tag and 35 of the x's.
    EXPECT_EQ(std::string(error.what()).substr(std::string(error.what()).find("Line: ")),
              "Line: 2\r\n  <b>" + std::string(35, 'x'));
  }
}

// First collects the errors of each work item on one thread, then repeats the same work on two
// threads at once and expects the very same texts.
TEST_F(XmlDocument, ErrorsOfThreadsLoadingAndQueryingAtOnceStayApart) {
  // Each thread's reports reach its own capture: were the engine's handlers shared, one
  // thread's reason would land in the other's capture, or in one already gone.
  struct TWork {
    // With the fault at the end, each load parses thousands of lines before it fails, which gives
    // the two threads time to overlap.
    std::string FDocument;  // fails to load, at its end
    const char* FPath;      // fails to compile
    // This and the next field hold the errors found on one thread. They are written before the
    // second thread starts and only read after that, so they need no lock.
    std::string FLoadError = {};
    std::string FPathError = {};
  };
  const auto long_document = [](const char* item, const char* fault) {
    std::string text = "<Base>\n";
    for (int i = 0; i < 2000; ++i) text += item;
    return text + fault;
  };
  // The two items fail in different ways: mismatched tags and an unclosed predicate in the first,
  // a second root element and an unknown function in the second.
  TWork works[] = {
      {long_document("<Item><Name>x</Name></Item>\n", "<Name>y</Nam>\n</Base>"), "/a[1"},
      {long_document("<Item a='1'/>\n", "</Base>\n<Tail/>"), "nofunction(/a)"},
  };
  // A document is queried on one thread at a time: each thread has its own.
  const auto path_error = [](const TXmlDocumentPtr& queried, const char* path) -> std::string {
    // Only a path error is turned into text. A path that compiles gives an empty string, which
    // then differs from the recorded error and shows up as a failure.
    try {
      (void)SelectNodes(queried, path);
    } catch (const EXPathError& error) {
      return error.what();
    }
    return {};
  };
  for (TWork& work : works) {
    work.FLoadError = ParseErrorOf(work.FDocument);
    work.FPathError = path_error(LoadTestDocument("<a/>"), work.FPath);
  }
  // If the two items gave equal errors, a reason delivered to the wrong thread could not be told
  // from the right one, and the test would prove nothing. So it stops here in that case.
  ASSERT_NE(works[0].FLoadError, works[1].FLoadError);
  ASSERT_NE(works[0].FPathError, works[1].FPathError);

  // Counts the threads that have yet to reach the start line, and so has to equal the number of
  // calls to run.
  std::atomic<int> waiting = 2;
  const auto run = [&](const TWork& work, std::string& first_difference) {
    // Loaded before the wait, so that the threads begin their rounds together and not one
    // preparation apart.
    const TXmlDocumentPtr queried = LoadTestDocument("<a/>");
    // Each thread takes itself off the count and then spins until it is zero. The first lowers it
    // from 2 to 1 and waits; the second lowers it to 0, which releases both. With only one caller
    // it would spin for ever.
    for (--waiting; waiting > 0;) {
    }
    // Stops at the first round that shows a difference, so the text reported is not overwritten by
    // later rounds.
    for (int round = 0; round < 100 && first_difference.empty(); ++round) {
      const std::string load = ParseErrorOf(work.FDocument);
      const std::string path = path_error(queried, work.FPath);
      if (load != work.FLoadError) first_difference = "load: " + load;
      // When both errors differ in one round, the path's text replaces the load's.
      if (path != work.FPathError) first_difference = "path: " + path;
    }
  };
  // One string for each thread, so the threads write to separate objects and the results need no
  // lock.
  std::string differences[2];
  // A thread copies its arguments unless they are wrapped. The second one has to be a true
  // reference, or the difference would be written to a copy and lost here.
  std::thread other(run, std::cref(works[1]), std::ref(differences[1]));
  // The main thread does the other half of the work itself; it is the second caller the start line
  // waits for.
  run(works[0], differences[0]);
  // Has to precede the checks: only after the join is the other thread's string finished and
  // readable here.
  other.join();
  EXPECT_EQ(differences[0], "");
  EXPECT_EQ(differences[1], "");
}

TEST_F(XmlDocument, ValidationAppliesOnlyToADeclaredDocumentType) {
  // Well-formed, but the text x breaks the EMPTY declaration. The same bytes are loaded with and
  // without validation, so only the options can explain a different outcome.
  const char* const invalid = "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a>x</a>";
  EXPECT_NE(ParseErrorOf(invalid), "");
  // Leaves out the validation flag, and the document type is then read but not enforced.
  EXPECT_EQ(ParseErrorOf(invalid, poPreserveWhiteSpace), "") << "validation not asked for";
  EXPECT_EQ(ParseErrorOf("<a><b>x</b></a>"), "") << "no document type";
  // White space between child elements is allowed where the declaration names elements only, so
  // indenting a valid document does not make it invalid.
  EXPECT_EQ(ParseErrorOf("<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b (#PCDATA)>]>\n<a>\n <b>x</b>\n</a>"), "");

  // A failed load also discards the tree loaded before.
  const TXmlDocumentPtr document = LoadTestDocument("<a/>");
  // The document already holds a tree, which the failed load must not leave standing: a caller who
  // catches the error would otherwise go on with the old content.
  EXPECT_THROW(document->LoadFromBytes(invalid), EDOMParseError);
  EXPECT_FALSE(document->Active());
  EXPECT_FALSE(document->DocumentElement());
}

// Plants a marker in files beside the document, points at them by each route in the table, and
// looks for the marker in whatever comes out, tree or message.
TEST_F(XmlDocument, NothingOutsideTheDocumentIsEverRead) {
  const testing::TTempDir folder;
  // Named with '/' as a system identifier must be (a Windows path's '\\' is no URI).
  std::string base = folder.Path();
  // Changes nothing where paths already use forward slashes.
  std::replace(base.begin(), base.end(), '\\', '/');
  const std::string secret_file = base + "secret.txt";
  const std::string dtd_file = base + "secret.dtd";
  // The marker occurs in no document below, only in the two files, so finding it proves that one
  // of them was read.
  testing::WriteFileBytes(secret_file, "LEAKED");
  // Declares both the element and the entity that the documents use, so if it were read, &e; would
  // resolve and put the marker into the text.
  testing::WriteFileBytes(dtd_file, "<!ELEMENT a ANY><!ENTITY e 'LEAKED'>");
  // A document that needs an external entity is refused whole, not read without it.
  EXPECT_EQ(
      ParseErrorOf("<!DOCTYPE a [<!ELEMENT a ANY><!ENTITY e SYSTEM '" + secret_file + "'>]><a>x&e;y</a>")
          .rfind("External entity not read: " + secret_file + "\r\nLine: 1\r\n", 0),
      0u);

  // The routes are an external general entity by path and by file URL, an external parameter
  // entity, an external subset with and without a use of its entity, and an inclusion element.
  const std::string cases[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM '" + secret_file + "'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + secret_file + "'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM '" + dtd_file + "'>%p;]><a>&e;</a>",
      "<!DOCTYPE a SYSTEM '" + dtd_file + "'><a>&e;</a>",
      "<!DOCTYPE a SYSTEM '" + dtd_file + "'><a/>",
      "<a xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" + secret_file +
          "' parse='text'/></a>",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    // Each document is loaded twice: with the options for source documents, and with resolution of
    // externals asked for and validation left out, where a fault of validity cannot be what stops
    // the load.
    for (const unsigned options :
         {kSourceDocumentOptions, unsigned{poPreserveWhiteSpace | poResolveExternals}}) {
      const TXmlDocumentPtr document = TXmlDocument::Create();
      document->SetParseOptions(options);
      try {
        document->LoadFromBytes(xml);
        // A successful load is accepted as long as the marker is absent. The inclusion element,
        // for one, is well-formed and has no document type to be validated against.
        EXPECT_EQ(AllText(document->DocumentElement()).find("LEAKED"), std::string::npos);
      } catch (const EDOMParseError& error) {
        // The message may quote the document, and with it the path of the file, but never what the
        // file holds.
        EXPECT_EQ(std::string(error.what()).find("LEAKED"), std::string::npos);
      }
    }
  }
  // A document type that lies outside the document cannot be validated against.
  EXPECT_NE(ParseErrorOf("<!DOCTYPE a SYSTEM '" + dtd_file + "'><a/>"), "");
}

// Two documents that are small or simple to write but costly to process; both have to end in a
// parse error.
TEST_F(XmlDocument, ExpansionBombsAndDeepNestingFailFast) {
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
  // Each entity refers ten times to the one before it. From the three characters of lol0, lol1
  // grows to 30 and lol9 to 3,000,000,000, out of a few hundred characters of declarations.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) laughs += "&lol" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  // The single reference in the content sets the expansion off; the declarations alone stay small.
  laughs += "]><lolz>&lol9;</lolz>";
  // Every tag is closed, so the document is well-formed and its depth of 100,000 elements is the
  // only ground for refusing it.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";

  for (const std::string* xml : {&laughs, &deep}) {
    // Validation is left out on purpose of the case: the first document declares no elements and
    // would be refused as invalid anyway, which would say nothing about the expansion.
    EXPECT_NE(ParseErrorOf(*xml, poPreserveWhiteSpace), "");
  }
}

}  // namespace
}  // namespace tamblor
