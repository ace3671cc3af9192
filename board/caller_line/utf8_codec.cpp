#include "board/caller_line/utf8_codec.h"

#include <algorithm>

#include "board/host_console/console.h"
#include "pc/cp437.h"

namespace board {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxParams = 16;     // as the local interpreter reads them
constexpr int kMaxParamValue = 9999;  // larger numbers clamp to this

void Append(std::vector<uint8_t>& out, const std::string& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// The parse follows the local interpreter's, so that both agree on what is a sequence.
void Utf8Writer::convert(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
  for (const uint8_t byte : bytes) {
    switch (parse_) {
      case Parse::Ground:
        ground(byte, out);
        break;
      case Parse::Escape:
      case Parse::EscapeIntermediate:
        if (byte == kEsc) {
          Append(out, held_);
          held_.assign(1, static_cast<char>(kEsc));
          parse_ = Parse::Escape;
        } else if (byte == '[' && parse_ == Parse::Escape) {
          held_ += '[';
          parse_ = Parse::Csi;
          ignoreSequence_ = false;
          passThrough_ = false;
        } else if (byte >= 0x20 && byte <= 0x7E) {
          Append(out, held_);
          held_.clear();
          out.push_back(byte);
          parse_ = byte <= 0x2F ? Parse::EscapeIntermediate : Parse::Ground;
        } else {
          Append(out, held_);
          held_.clear();
          parse_ = Parse::Ground;
          ground(byte, out);
        }
        break;
      case Parse::Csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          endSequence(byte, out);
        } else if (byte >= 0x20 && byte <= 0x3F) {
          if (byte != ';' && (byte < '0' || byte > '9')) ignoreSequence_ = true;
          if (passThrough_) {
            out.push_back(byte);
          } else if (held_.size() < kMaxSequenceBytes) {
            held_ += static_cast<char>(byte);
          } else {
            Append(out, held_);
            held_.clear();
            out.push_back(byte);
            passThrough_ = true;
          }
        } else {
          Append(out, held_);
          held_.clear();
          parse_ = Parse::Ground;
          if (byte == kEsc) {
            held_.assign(1, static_cast<char>(kEsc));
            parse_ = Parse::Escape;
          } else {
            ground(byte, out);
          }
        }
        break;
    }
  }
}

void Utf8Writer::ground(uint8_t byte, std::vector<uint8_t>& out) {
  if (byte == kEsc) {
    held_.assign(1, static_cast<char>(kEsc));
    parse_ = Parse::Escape;
  } else if (AnsiInterpreter::ActsOn(byte)) {
    out.push_back(byte);
  } else {
    pc::AppendUtf8(pc::Cp437Glyph(byte), out);
  }
}

void Utf8Writer::endSequence(uint8_t final, std::vector<uint8_t>& out) {
  parse_ = Parse::Ground;
  if (final == 'm' && !ignoreSequence_ && !passThrough_) {
    rewriteGraphics(out);
  } else if ((final == 'h' || final == 'l') && held_ == "\x1b[?33" && !passThrough_) {
    // The iCE switch: a UTF-8 terminal has the bright backgrounds already, as 100-107.
    iceColours_ = final == 'h';
  } else {
    Append(out, held_);
    out.push_back(final);
  }
  held_.clear();
}

// The sequence's parameters in order, without the blink and background ones; then the
// background as the sequence leaves it, when that differs from what the others leave.
void Utf8Writer::rewriteGraphics(std::vector<uint8_t>& out) {
  std::vector<int> params(1, -1);
  for (size_t i = 2; i < held_.size(); ++i) {
    if (held_[i] == ';') {
      params.push_back(-1);
    } else {
      int& value = params.back();
      value = std::min(std::max(value, 0) * 10 + (held_[i] - '0'), kMaxParamValue);
    }
  }
  std::string kept;
  auto keep = [&kept](int code) {
    if (!kept.empty()) kept += ';';
    kept += std::to_string(code);
  };
  // What the terminal has once the kept parameters are applied.
  int terminalBackground = background_;
  bool terminalBright = brightBackground_;
  for (size_t i = 0; i < params.size(); ++i) {
    const int code = std::max(params[i], 0);
    if (i >= kMaxParams) {
      if (params[i] >= 0) keep(code);  // the local screen ignores these; so does the rewrite
    } else if (code == 0) {
      keep(0);
      background_ = terminalBackground = 0;
      brightBackground_ = terminalBright = false;
    } else if ((code == 5 || code == 25) && !iceColours_) {
      keep(code);  // blinking, as the screen asks without iCE colours
    } else if (code == 5) {
      brightBackground_ = true;
    } else if (code == 25) {
      brightBackground_ = false;
    } else if ((code >= 40 && code <= 47) || code == 49) {
      background_ = code == 49 ? 0 : code - 40;
    } else if (code >= 100 && code <= 107) {
      background_ = code - 100;
      brightBackground_ = true;
    } else {
      keep(code);
    }
  }
  if (background_ != terminalBackground || brightBackground_ != terminalBright)
    keep((brightBackground_ ? 100 : 40) + background_);
  if (kept.empty()) return;  // only what the terminal has already: nothing to send
  Append(out, "\x1b[" + kept + "m");
}

void Utf8Reader::convert(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
  for (const uint8_t byte : bytes) {
    auto step = decoder_.take(byte);
    if (step == pc::Utf8Decoder::Step::Broken) step = decoder_.take(byte);
    if (step != pc::Utf8Decoder::Step::Complete) continue;  // malformed input is dropped
    const char32_t code = decoder_.code();
    if (code < 0x80) {
      out.push_back(static_cast<uint8_t>(code));
      continue;
    }
    // The glyphs of the control bytes (a typed or pasted arrow, note or heart) stay glyphs:
    // they never become Esc, Enter or another control key.
    if (const auto cp437 = pc::Cp437Byte(code); cp437 && *cp437 >= 0x20 && *cp437 != 0x7F)
      out.push_back(*cp437);
  }
}

}  // namespace board
