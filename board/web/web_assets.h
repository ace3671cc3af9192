// The web page's files, built into the program: the page, its script and xterm.js with its
// style sheet and WebGL renderer, as npm brought them into the build. Nothing is fetched when
// the program runs.
#pragma once

#include <string_view>

namespace board {

struct WebAssets {
  std::string_view indexHtml;   // the page, with @NAME@ places for the rest
  std::string_view lightbarJs;  // the page's script: the terminal and the socket
  std::string_view xtermJs;
  std::string_view xtermCss;
  std::string_view webglJs;  // xterm's WebGL renderer, which draws its own box glyphs
  // The page's tail (WebPageTail) as raw deflate, made by the build.
  std::string_view pageTailDeflate;
};

const WebAssets& EmbeddedWebAssets();

}  // namespace board
