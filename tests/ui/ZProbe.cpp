/*
 * Sends HTML fragments through the content reader and writer twice and prints each stage for
 * reading by eye; nothing is asserted, so a difference shows only in the output.
 */
#include "ui/dialogs/ContentReader.h"
#include "ui/dialogs/ContentWriter.h"
#include "ui/widgets/ContentView.h"
#include <QTextDocument>
#include <gtest/gtest.h>
#include <cstdio>
using namespace quillary::ui;
// A new document per call keeps one pass's state out of the next; what readContent returns is
// handed on to writeContent.
static std::string rt(const std::string& html) { QTextDocument d; prepareContentDocument(d); auto i = readContent(d, html, 1); return writeContent(d, i); }
TEST(ZProbe, Print) {
  for (std::string h : {"<div>a<br></div>", "<div>a<br><br></div>", "<div><br></div>", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>",
      "<ul><li><h2>x</h2></li></ul>", "<blockquote><h1>x</h1></blockquote>", "<pre><code>x</code></pre>", "<pre><code>x</code></pre><div>y</div>",
      "<div>a</div><blockquote>b</blockquote><blockquote>c</blockquote>", "<h4>four</h4>", "<a href=\"https://a.b\">x</a>y", "<div>x&nbsp;y</div>",
      "<code>a</code><b><code>b</code></b>", "<div><u><a href=\"https://a.b\">l</a></u></div>", "<table><tr><td>a</td><td>b</td></tr></table>"}) {
    // The second pass takes the first's output, so a may differ from h unmarked; only b differing
    // from a is flagged.
    std::string a = rt(h), b = rt(a);
    std::printf("%s\n  -> %s\n  -> %s%s\n", h.c_str(), a.c_str(), b.c_str(), a==b?"":"   !!! NOT IDEMPOTENT");
  }
}
