/*
 * Builds the web page from the embedded files and answers plain HTTP requests with it. The HTML is
 * cut at the first big place: the head gets the settings, the tail gets the scripts and the style
 * sheet, and joining the two gives the whole page. Both halves find the cut with the same
 * function, so no byte is lost or doubled.
 */
#include "board/web/web_page.h"

#include <algorithm>
#include <cctype>

namespace board {

namespace {

void ReplaceOnce(std::string& text, std::string_view place, std::string_view with) {
  if (const size_t at = text.find(place); at != std::string::npos)
    text.replace(at, place.size(), with);
}

// Inside a <script> or <style> element nothing may close it early: a closing tag, in any case,
// gets a backslash after its "<".
std::string Inline(std::string_view code, std::string_view element) {
  std::string text(code);
  // `at` is where "</" was found, so two characters exist there and the subtraction cannot wrap.
  // `element` must be lower case, as only the text is lowered.
  const auto closes = [&](size_t at) {
    if (text.size() - at - 2 < element.size()) return false;
    for (size_t i = 0; i < element.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text[at + 2 + i])) != element[i]) return false;
    return true;
  };
  // "</Script>" becomes "<\/Script>", which a JavaScript string reads as the same characters. Two
  // steps on is the slash, past this match.
  for (size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 2)
    if (closes(at)) text.insert(at + 1, "\\");
  return text;
}

std::string HtmlText(std::string_view text) {
  std::string html;
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

// Where the page's big parts begin: the settings' places stand before it.
size_t TailStart(std::string_view html) {
  size_t start = html.size();
  // A missing place gives npos, the largest size_t, so min passes over it; with none found the
  // tail is empty.
  for (const std::string_view place : {"@LIGHTBAR_JS@", "@WEBGL_JS@", "@XTERM_JS@", "@XTERM_CSS@"})
    start = std::min(start, html.find(place));
  return start;
}

}  // namespace

std::string WebPageHead(const WebAssets& assets, const WebPageSettings& settings) {
  std::string head(assets.indexHtml.substr(0, TailStart(assets.indexHtml)));
  // Escaped because a title with "<" in it could otherwise end the element it stands in.
  ReplaceOnce(head, "@TITLE@", HtmlText(settings.title));
  ReplaceOnce(head, "@SCREEN@",
              std::to_string(settings.cols) + "x" + std::to_string(settings.rows));
  return head;
}

std::string WebPageTail(const WebAssets& assets) {
  std::string tail(assets.indexHtml.substr(TailStart(assets.indexHtml)));
  ReplaceOnce(tail, "@LIGHTBAR_JS@", Inline(assets.lightbarJs, "script"));
  ReplaceOnce(tail, "@WEBGL_JS@", Inline(assets.webglJs, "script"));
  ReplaceOnce(tail, "@XTERM_JS@", Inline(assets.xtermJs, "script"));
  ReplaceOnce(tail, "@XTERM_CSS@", Inline(assets.xtermCss, "style"));
  return tail;
}

std::string ComposeWebPage(const WebAssets& assets, const WebPageSettings& settings) {
  return WebPageHead(assets, settings) + WebPageTail(assets);
}

WebReply AnswerPageRequest(std::string_view method, std::string_view target,
                           const std::string& page) {
  constexpr std::string_view kText = "text/plain; charset=utf-8";
  // The method is judged first, so a POST to an unknown path gets 405, not 404.
  if (method != "GET" && method != "HEAD") return {405, kText, "Only GET is served here.\n"};
  if (const size_t query = target.find('?'); query != std::string_view::npos)
    target = target.substr(0, query);
  if (target != "/" && target != "/index.html") return {404, kText, "Not found.\n"};
  return {200, "text/html; charset=utf-8", page};
}

}  // namespace board
