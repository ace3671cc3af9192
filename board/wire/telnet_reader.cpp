#include "board/wire/telnet_reader.h"

#include <libtelnet.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

namespace board {

namespace {

// What this host does and asks of the client; every other option is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};
const telnet_telopt_t kNoOptions[] = {{-1, 0, 0}};

constexpr size_t kMaxTerminalTypeBytes = 40;  // longer than any terminal's name

std::optional<int> Side(int value) {
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

TelnetReader::TelnetReader(TelnetRole role, Writer writer)
    : role_(role), writer_(std::move(writer)), filter_({TELNET_TELOPT_NAWS, TELNET_TELOPT_TTYPE}) {
  // The library's proxy mode answers no negotiation: it only reports it.
  telnet_ = role == TelnetRole::Negotiating
                ? telnet_init(kOptions, &TelnetReader::OnEvent, 0, this)
                : telnet_init(kNoOptions, &TelnetReader::OnEvent, TELNET_FLAG_PROXY, this);
  if (!telnet_) throw std::bad_alloc();
  filter_.onNegotiation([this](uint8_t command, uint8_t option) {
    if (command == TELNET_WONT && option == TELNET_TELOPT_NAWS) sizeAnswered_ = true;
    if (command == TELNET_WONT && option == TELNET_TELOPT_TTYPE) typeAnswered_ = true;
  });
}

TelnetReader::~TelnetReader() {
  telnet_free(telnet_);
}

void TelnetReader::start() {
  if (role_ != TelnetRole::Negotiating) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
}

void TelnetReader::receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& data) {
  filtered_.clear();
  filter_.filter(bytes, filtered_);
  if (filtered_.empty()) return;
  data_ = &data;
  telnet_recv(telnet_, reinterpret_cast<const char*>(filtered_.data()), filtered_.size());
  data_ = nullptr;
}

void TelnetReader::send(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  telnet_send(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TelnetReader::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetReader*>(self)->event(*event);
}

void TelnetReader::event(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      takeData({reinterpret_cast<const uint8_t*>(event.data.buffer), event.data.size});
      break;
    case TELNET_EV_SEND:
      writer_({reinterpret_cast<const uint8_t*>(event.data.buffer), event.data.size});
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == TELNET_TELOPT_NAWS)
        takeWindowSize({reinterpret_cast<const uint8_t*>(event.sub.buffer), event.sub.size});
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_TTYPE && role_ == TelnetRole::Negotiating)
        telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS) takeTerminalType(event.ttype.name);
      break;
    default:  // warnings about a client's protocol faults change nothing
      break;
  }
}

void TelnetReader::takeData(std::span<const uint8_t> bytes) {
  if (!data_) return;
  // As sent: a client's CR NUL and CR LF are Enter forms, which the caller-input stage folds.
  data_->insert(data_->end(), bytes.begin(), bytes.end());
}

std::optional<WindowSize> TelnetReader::window() const {
  if (!cols_ && !rows_) return std::nullopt;
  return WindowSize{cols_.value_or(0), rows_.value_or(0)};
}

void TelnetReader::takeWindowSize(std::span<const uint8_t> bytes) {
  // NAWS: width and height, 16 bits each, high byte first. Anything else (a subnegotiation cut
  // at the filter's cap among them) is not a window size.
  if (bytes.size() != 4) return;
  const int cols = bytes[0] << 8 | bytes[1];
  const int rows = bytes[2] << 8 | bytes[3];
  cols_ = Side(cols);
  rows_ = Side(rows);
  sizeAnswered_ = true;
  ++sizeReports_;
}

// The name as a word of printable ASCII in lower case; anything else in it ends it.
void TelnetReader::takeTerminalType(const char* name) {
  typeAnswered_ = true;
  std::string type;
  for (const char* at = name; at && *at && type.size() < kMaxTerminalTypeBytes; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c <= 0x20 || c >= 0x7F) break;
    type += static_cast<char>(std::tolower(c));
  }
  if (!type.empty()) terminalType_ = type;
}

}  // namespace board
