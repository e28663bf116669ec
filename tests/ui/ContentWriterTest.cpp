// Reading stored content into a document and writing it back.

#include "ui/dialogs/ContentWriter.h"

#include "Pictures.h"
#include "ui/dialogs/ContentReader.h"
#include "ui/widgets/ContentView.h"

#include <QBuffer>
#include <QImage>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace quillary::ui;

// Prepares an empty document, fills it from the markup and writes it out again. The images
// returned by readContent have to be passed to writeContent together with the same document, since
// the original addresses must survive the trip.
std::string roundTrip(const std::string& html) {
    QTextDocument document;
    prepareContentDocument(document);
    const ContentImages images = readContent(document, html, 1);
    return writeContent(document, images);
}

// Because an empty `expected` stands for "unchanged", a case cannot state that non-empty markup
// should come back as nothing; the case with empty input is the one that yields an empty result.
struct Case {
    const char* name;
    std::string html;
    std::string expected; // empty: the same as `html`
};

// The complete opening tag as the writer produces it, with target, rel and the escaped ampersand.
// Cases using it expect no change, so a difference in attribute order or escaping fails them.
const std::string kLink = "<a href=\"https://example.com/?a=1&amp;b=2\" target=\"_blank\" "
                          "rel=\"noopener noreferrer\">";

std::vector<Case> cases() {
    const std::string image = test::pngDataUrl(QColor(0x3b, 0x82, 0xf6), QSize(4, 3));
    // Some results show the writer's rules. Neighbouring runs with the same format merge, so
    // `<s>x</s><del>y</del>` becomes one strike element around "xy". Nesting follows a fixed
    // order, so bold ends up outside italic whichever came first. Loose text and inline elements
    // gain a surrounding div. Overlapping tags are closed and reopened: in `<b>a<i>b</b>c</i>` the
    // italic ends with the bold and starts again around "c".
    return {
        // The forms the editor writes come back as they are.
        {"paragraphs", "<div>one</div><div><br></div><div>two</div>", ""},
        {"line break", "<div>a<br>b</div>", ""},
        {"inline formats",
         "<div><b>b</b> <i>i</i> <u>u</u> <strike>s</strike> <code>c</code></div>", ""},
        {"colour and highlight",
         "<div><font color=\"#f87171\">red</font> "
         "<span style=\"background-color: #fbbf2440\">marked</span></div>",
         ""},
        {"nested formats", "<div><font color=\"#22d3ee\"><b><i>x</i></b></font>y</div>", ""},
        {"headings", "<h1>one</h1><h2>two</h2><h3>three</h3>", ""},
        {"formatted heading", "<h3><b>bold</b> <font color=\"#f87171\">red</font></h3>", ""},
        {"lists", "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>", ""},
        {"quote", "<blockquote>q <b>bold</b></blockquote>", ""},
        {"rule", "<div>a</div><hr><div>b</div>", ""},
        {"code block", "<pre><code>if (a &lt; b) {\n  c();\n}</code></pre><p><br></p>", ""},
        {"link", "<div>" + kLink + "link</a> and " + kLink + "<b>bold</b></a></div>", ""},
        {"escaped text", "<div>&lt;b&gt; &amp; &quot;q&quot;</div>", ""},
        {"image", "<div><img src=\"" + image + "\"></div>", ""},
        {"sized image", "<div><img src=\"" + image + "\" width=\"8\" height=\"6\"></div>", ""},
        {"empty", "", ""},
        // Other spellings come out in ours.
        {"bare text", "plain", "<div>plain</div>"},
        {"p", "<p>para</p>", "<div>para</div>"},
        {"strong em", "<strong>s</strong><em>e</em>", "<div><b>s</b><i>e</i></div>"},
        {"s del", "<s>x</s><del>y</del>", "<div><strike>xy</strike></div>"},
        {"nesting order", "<i><b>x</b></i>", "<div><b><i>x</i></b></div>"},
        {"div in quote", "<blockquote><div>a</div><div>b</div></blockquote>",
         "<blockquote><div>a</div><div>b</div></blockquote>"},
        {"sub sup mark", "<div>H<sub>2</sub>O, x<sup>2</sup>, <mark>важно</mark></div>", ""},
        {"deeper headings", "<h4>four</h4><h5>five</h5><h6>six</h6>", ""},
        {"typed spaces", "<div>&nbsp; &nbsp;отступ&nbsp; и&nbsp; два&nbsp;</div>", ""},
        // Whatever the editor has no form for is kept whole, byte for byte, and never given to
        // Qt: not shown as markup, never run nor fetched.
        {"styled spans", "<span style=\"color: rgb(248, 113, 113)\">c</span>",
         "<div><span style=\"color: rgb(248, 113, 113)\">c</span></div>"},
        {"script and handlers",
         "<div onclick=\"alert(1)\">a<script>alert(2)</script></div>"
         "<img src=\"https://remote.example/x.png\" onerror=\"alert(3)\" alt=\"pic\">",
         "<div onclick=\"alert(1)\">a<script>alert(2)</script></div>"
         "<div><img src=\"https://remote.example/x.png\" onerror=\"alert(3)\" alt=\"pic\"></div>"},
        {"remote and local pictures",
         "<div>a<img src=\"http://a.example/p.png\" alt=\"&quot;q&quot; &amp;\" width=\"40\" "
         "height=\"30\"> b <img src=\"file:///etc/passwd\"></div>",
         ""},
        {"javascript link", "<div><a href=\"javascript:alert(1)\">x</a></div>", ""},
        {"unknown and foreign elements",
         "<details open><summary>Итог</summary><p>скрыто</p></details>"
         "<figure><svg viewBox=\"0 0 2 2\"><circle r=\"1\"/></svg><figcaption>рис</figcaption>"
         "</figure><div>a <abbr title=\"HyperText\">HTML</abbr> <x-tag k=\"v\">z</x-tag></div>",
         ""},
        {"a table",
         "<table><thead><tr><th colspan=\"2\">h</th></tr></thead><tbody><tr><td>1</td>"
         "<td>2</td></tr></tbody></table>",
         ""},
        {"plain table",
         "<table><tbody><tr><td colspan=\"2\">a <b>b</b></td></tr><tr><td>c</td>"
         "<td></td></tr></tbody></table><div>после</div>",
         ""},
        {"table without its body", "<table><tr><td>x</td></tr></table>",
         "<table><tbody><tr><td>x</td></tr></tbody></table>"},
        {"malformed markup written out again", "<div><b>a<i>b</b>c</i></div><p class=\"x\">d",
         "<div><b>a<i>b</i></b><i>c</i></div><p class=\"x\">d</p>"},
    };
}

TEST(ContentWriterTest, ReadThenWrittenKeepsTextAndFormatting) {
    for (const Case& c : cases()) {
        // Adds the case name to any failure inside the loop body; without it, a mismatch would not
        // say which entry it came from.
        SCOPED_TRACE(c.name);
        const std::string written = roundTrip(c.html);
        EXPECT_EQ(written, c.expected.empty() ? c.html : c.expected);
        // These look like names used for pictures and kept elements inside the document; neither
        // may leak into stored markup, even where the rest of the output matches.
        EXPECT_EQ(written.find("content-image"), std::string::npos);
        EXPECT_EQ(written.find("content-object"), std::string::npos);
        // Written once, the markup is a fixed point.
        EXPECT_EQ(roundTrip(written), written);
    }
}

// Compares the whole markup, so any re-encoding of the picture would show up as different base64
// text, even if the result looked the same.
TEST(ContentWriterTest, ImagesKeepTheirOriginalAddress) {
    // A JPEG stays a JPEG byte for byte: the writer does not re-encode what it shows.
    QImage picture(5, 5, QImage::Format_RGB32);
    // The pixels of a new QImage are uninitialised, so they are set before encoding.
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    // The encoded bytes go into the address exactly as QBuffer collected them, so the test holds
    // whatever JPEG encoder Qt uses.
    const std::string jpeg = "data:image/jpeg;base64," + bytes.toBase64().toStdString();
    // Well-formed base64, but its four characters give just 3 bytes, too few even for the PNG
    // signature. It therefore gets past the base64 step and fails only when the picture is
    // decoded.
    const std::string broken = "data:image/png;base64,AAAA";
    const std::string html = "<div>a<img src=\"" + broken + "\"><img src=\"" + jpeg + "\">b</div>";
    // The one that cannot be shown goes back as the content gave it.
    EXPECT_EQ(roundTrip(html), html);
}

} // namespace
