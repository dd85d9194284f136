/*
 * Writes tags, filler and field texts in randomly varied forms, drawing each choice from the
 * caller's dice. Open hands back the name it wrote so that Element can close with the same prefix.
 * Texts go out unescaped, so a value must not contain markup characters of its own.
 */
#include "TextMangler.h"

namespace tamblor::testing {

std::string TTextMangler::Open(std::string& out, std::string_view name) {
  std::string open(name);
  std::string attributes;
  if (FWithNamespaces) {
    switch (FDice.Below(FOdds.FNamespaceDraw)) {
      case 0:
        open = "p:" + open;
        break;
      case 1:
        attributes = " xmlns=\"urn:d\"";
        break;
      case 2:
        attributes = " xmlns=\"\"";
        break;
      case 3:
        open = "q:" + open;
        attributes = " xmlns:q=\"" + std::string(FOdds.FOtherPrefix) + "\"";
        break;
      default:
        break;
    }
  }
  if (FDice.Chance(FOdds.FAttributesIn)) attributes += FOdds.FAttributes;
  // Testing for 0 first means that no dice draw is spent, so the later draws stay where they were.
  if (FOdds.FRepeatedAttributeIn != 0 && FDice.Chance(FOdds.FRepeatedAttributeIn)) {
    attributes += " x=\"2\"";  // twice the same attribute
  }
  out += "<" + open + attributes + ">";
  return open;
}

void TTextMangler::Noise(std::string& out) {
  // Without long blanks, case 3 writes nothing, so five draws of eight add no noise.
  switch (FDice.Below(FOdds.FLongBlankNoise ? 9 : 8)) {
    case 0:
      out += "\n  ";
      break;
    case 1:
      out += "<!-- c -->";
      break;
    case 2:
      out += "<?pi x?>";
      break;
    case 3:
      // A blank long enough for the dictionary.
      if (FOdds.FLongBlankNoise) out += "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
      break;
    default:
      break;
  }
}

void TTextMangler::Text(std::string& out, std::string_view value) {
  const std::string v(value);
  // The cut may fall at either end, leaving the head or the tail empty.
  const std::size_t cut = v.empty() ? 0 : FDice.Below(v.size() + 1);
  const std::string head = v.substr(0, cut);
  const std::string tail = v.substr(cut);
  // Mostly the plain text, so that items are selected often enough to be compared.
  if (FDice.Chance(2)) {
    out += v;
    return;
  }
  // Entity draws are numbered after the ordinary ones. With 13 ordinary and 3 entity draws, 13-15
  // reach FEntityText as 0-2.
  const std::size_t draw = FDice.Below(FOdds.FTextDraw + (FWithDtd ? FEntityTexts : 0));
  if (draw >= FOdds.FTextDraw) {
    FEntityText(out, draw - FOdds.FTextDraw, value, head, tail);
    return;
  }
  switch (draw) {
    case 0:
      out += "<![CDATA[" + v + "]]>";
      break;
    case 1:
      out += head + "<!--x-->" + tail;
      break;
    case 2:
      out += head + "<?pi?>" + tail;
      break;
    case 3:
      out += head + "<![CDATA[" + tail + "]]>";
      break;
    case 4:
      out += FDice.Chance(2) ? "<![CDATA[]]>" + v : v + "<![CDATA[]]>";
      break;
    case 5:
      // A character reference merges with the text around it.
      if (!tail.empty()) {
        // HERO cut after one letter becomes H&#69;RO, which parses back to HERO. This holds for
        // ASCII values, since the number is that of a single byte.
        out += head + "&#" + std::to_string(static_cast<unsigned char>(tail[0])) + ";" + tail.substr(1);
      } else {
        // With no tail left to encode, a space is added, so the parsed text differs from the
        // value.
        out += v + "&#32;";
      }
      break;
    case 6:
      out += "<b>" + v + "</b>";
      break;
    case 7:
      break;  // no text at all
    case 8:
      out += v + "<b/>" + v;
      break;
    case 9:
      out += "&amp;" + v + std::string(FOdds.FAfterEscape);
      break;
    default:
      out += v;
      break;
  }
}

}  // namespace tamblor::testing
