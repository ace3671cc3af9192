// The JSON report of one call.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "board/board.h"
#include "board/host/module_loader.h"

namespace app {

// Bytes as a text whose code points are the byte values.
std::string BytesAsCodePoints(std::span<const uint8_t> bytes);

nlohmann::json CallReport(board::Board& board, const board::CallOutcome& outcome,
                          std::span<const uint8_t> output, bool withCalls);

}  // namespace app
