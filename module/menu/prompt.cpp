#include "module/menu/prompt.h"

#include <algorithm>
#include <array>
#include <string>

#include "module/host/host.h"
#include "module/menu/text_codes.h"

namespace lightbar {

uint8_t MenuColourToAttribute(uint8_t colour) {
  // Exchanges bits 0 and 2 of a colour number; its own inverse.
  static constexpr std::array<uint8_t, 8> kSwap = {0, 4, 2, 6, 1, 5, 3, 7};
  const uint8_t foreground = kSwap[colour & 7];
  const uint8_t intensity = (colour & 0x08) ? 0 : 0x08;
  const uint8_t background = static_cast<uint8_t>(kSwap[(colour >> 4) & 7] << 4);
  // Bit 7 has no stated meaning in the file form: it is not carried, so no prompt blinks.
  return static_cast<uint8_t>(background | intensity | foreground);
}

namespace {
// The prompt with its codes put in; a '\' code sets `normal` and leaves its byte in the text.
std::string ApplyPromptCodes(const MenuHeader& header, uint8_t& normal) {
  const std::string_view prompt = header.prompt();
  std::string out;
  TextCodes codes;
  for (size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] == '\\') {
      if (i + 1 >= prompt.size()) break;  // a '\' at the end ends the text
      auto value = static_cast<uint8_t>(static_cast<uint8_t>(prompt[++i]) - 0x30);
      if (value == 0) value = header.promptColour();  // as stored, not converted
      normal = value;
      out += static_cast<char>(value);
    } else if (!codes.put(prompt, i, out)) {
      out += prompt[i];
    }
  }
  return out;
}
}  // namespace

void ShowMenuPrompt(const MenuHeader& header) {
  uint8_t normal = MenuColourToAttribute(header.promptColour());
  const uint8_t alternate = MenuColourToAttribute(header.promptHighlightColour());
  const std::string text = HostExpandMacros(ApplyPromptCodes(header, normal), kMacroLimit);

  HostSetColor(normal);
  HostPrint("\n");
  // Segments between runs of '^', alternating from the normal colour.
  bool toAlternate = true;
  size_t start = text.find_first_not_of('^');
  while (start != std::string::npos) {
    const size_t end = std::min(text.find('^', start), text.size());
    HostPrint("%s", text.substr(start, end - start).c_str());
    HostSetColor(toAlternate ? alternate : normal);
    toAlternate = !toAlternate;
    start = text.find_first_not_of('^', end);
  }
  HostSetColor(static_cast<uint8_t>(normal & 0x0F));
}

}  // namespace lightbar
