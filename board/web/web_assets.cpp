/*
 * Carries the web page's files inside the program and hands them out as string views. Each use of
 * the macro below writes assembly that puts one file's bytes in read-only data between two
 * symbols, and a function that makes a view from the distance between them. EmbeddedWebAssets
 * gathers those views in one table; they point into the program's own image, so they stay valid
 * while it runs.
 */
#include "board/web/web_assets.h"

// Each file between a start and an end symbol in read-only data; the build passes the paths.
#define LIGHTBAR_EMBED(name, path)                                                     \
  __asm__(                                                                             \
      ".section .rodata\n"                                                             \
      ".global lightbar_asset_" #name                                                  \
      "\n"                                                                             \
      "lightbar_asset_" #name                                                          \
      ":\n"                                                                            \
      ".incbin \"" path                                                                \
      "\"\n"                                                                           \
      ".global lightbar_asset_" #name                                                  \
      "_end\n"                                                                         \
      "lightbar_asset_" #name                                                          \
      "_end:\n"                                                                        \
      ".previous\n");                                                                  \
  extern "C" const char lightbar_asset_##name[];                                       \
  extern "C" const char lightbar_asset_##name##_end[];                                 \
  static std::string_view Asset_##name() {                                             \
    return {lightbar_asset_##name,                                                     \
            static_cast<size_t>(lightbar_asset_##name##_end - lightbar_asset_##name)}; \
  }

// Each path must be a macro for a string literal, since it is joined with the pieces of the
// assembly text. The size comes from the two symbols, so a file may hold zero bytes.
LIGHTBAR_EMBED(index_html, LIGHTBAR_WEB_INDEX_HTML)
LIGHTBAR_EMBED(lightbar_js, LIGHTBAR_WEB_LIGHTBAR_JS)
LIGHTBAR_EMBED(xterm_js, LIGHTBAR_WEB_XTERM_JS)
LIGHTBAR_EMBED(xterm_css, LIGHTBAR_WEB_XTERM_CSS)
LIGHTBAR_EMBED(webgl_js, LIGHTBAR_WEB_WEBGL_JS)
LIGHTBAR_EMBED(page_tail_deflate, LIGHTBAR_WEB_PAGE_TAIL_DEFLATE)

namespace board {

const WebAssets& EmbeddedWebAssets() {
  // Filled by position: the order must follow the fields of WebAssets, and as all are string views
  // the compiler accepts a swapped pair.
  static const WebAssets assets = {Asset_index_html(), Asset_lightbar_js(),
                                   Asset_xterm_js(),   Asset_xterm_css(),
                                   Asset_webgl_js(),   Asset_page_tail_deflate()};
  return assets;
}

}  // namespace board
