// A build step: the page's tail (xterm.js and the rest, the same for every board) as raw
// deflate at the best compression, so that the server sends the page compressed without
// compressing it. Usage: lightbar_page_pack OUT INDEX_HTML LIGHTBAR_JS XTERM_JS XTERM_CSS WEBGL_JS
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "board/files/whole_file.h"
#include "board/web/web_page.h"

namespace {

bool Read(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), {});
  return static_cast<bool>(in) || in.eof();
}

// Raw deflate (no zlib or gzip wrapper), ending with the final block.
bool Deflate(const std::string& text, std::string& out) {
  z_stream stream = {};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  out.resize(deflateBound(&stream, text.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s OUT INDEX_HTML LIGHTBAR_JS XTERM_JS XTERM_CSS WEBGL_JS\n",
                 argv[0]);
    return 2;
  }
  std::string files[5];
  for (int i = 0; i < 5; ++i)
    if (!Read(argv[i + 2], files[i])) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i + 2]);
      return 1;
    }
  board::WebAssets assets;
  assets.indexHtml = files[0];
  assets.lightbarJs = files[1];
  assets.xtermJs = files[2];
  assets.xtermCss = files[3];
  assets.webglJs = files[4];
  std::string packed;
  if (!Deflate(board::WebPageTail(assets), packed)) {
    std::fprintf(stderr, "%s: deflate failed\n", argv[0]);
    return 1;
  }
  try {
    board::WriteWholeFile(argv[1], packed, 0666);
  } catch (const board::WholeFileError& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
