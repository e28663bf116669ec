// Reading stored content into a document and writing it back.

#include "ui/dialogs/ContentWriter.h"

#include "ui/dialogs/ContentReader.h"
#include "ui/widgets/ContentView.h"

#include <QBuffer>
#include <QImage>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace quillary::ui;

std::string pngDataUrl(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3b, 0x82, 0xf6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

std::string roundTrip(const std::string& html) {
    QTextDocument document;
    prepareContentDocument(document);
    const ContentImages images = readContent(document, html, 1);
    return writeContent(document, images);
}

struct Case {
    const char* name;
    std::string html;
    std::string expected; // empty: the same as `html`
};

const std::string kLink = "<a href=\"https://example.com/?a=1&amp;b=2\" target=\"_blank\" "
                          "rel=\"noopener noreferrer\">";

std::vector<Case> cases() {
    const std::string image = pngDataUrl(4, 3);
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
        {"style colour", "<span style=\"color: rgb(248, 113, 113)\">c</span>",
         "<div><font color=\"#f87171\">c</font></div>"},
        {"style weight", "<span style=\"font-weight: 700; font-style: italic\">w</span>",
         "<div><b><i>w</i></b></div>"},
        {"nesting order", "<i><b>x</b></i>", "<div><b><i>x</i></b></div>"},
        {"div in quote", "<blockquote><div>a</div><div>b</div></blockquote>",
         "<blockquote><div>a</div><div>b</div></blockquote>"},
        // What the allow-list refuses never comes back; a picture it does not fetch comes back
        // as it was given, without its handlers.
        {"script and handlers",
         "<div onclick=\"alert(1)\">a<script>alert(2)</script></div>"
         "<img src=\"https://remote.example/x.png\" onerror=\"alert(3)\" alt=\"pic\">",
         "<div>a</div><div><img src=\"https://remote.example/x.png\" alt=\"pic\"></div>"},
        {"remote and local pictures",
         "<div>a<img src=\"http://a.example/p.png\" alt=\"&quot;q&quot; &amp;\" width=\"40\" "
         "height=\"30\"> b <img src=\"file:///etc/passwd\"></div>",
         ""},
        {"javascript link", "<a href=\"javascript:alert(1)\">x</a>", "<div>x</div>"},
        {"pasted page",
         "<html><head><style>b{}</style></head><body><p style=\"color:#fb923c\" "
         "onmouseover=\"x()\">t<iframe src=\"https://a.b\"></iframe></p></body></html>",
         "<div><font color=\"#fb923c\">t</font></div>"},
    };
}

TEST(ContentWriterTest, ReadThenWrittenKeepsTextAndFormatting) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string written = roundTrip(c.html);
        EXPECT_EQ(written, c.expected.empty() ? c.html : c.expected);
        for (const char* banned : {"script", "onclick", "onerror", "onmouseover", "alert", "iframe",
                                   "evil", "content-image", "style>"}) {
            EXPECT_EQ(written.find(banned), std::string::npos) << banned;
        }
        // Written once, the markup is a fixed point.
        EXPECT_EQ(roundTrip(written), written);
    }
}

TEST(ContentWriterTest, ImagesKeepTheirOriginalAddress) {
    // A JPEG stays a JPEG byte for byte: the writer does not re-encode what it shows.
    QImage picture(5, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    const std::string jpeg = "data:image/jpeg;base64," + bytes.toBase64().toStdString();
    const std::string broken = "data:image/png;base64,AAAA";
    const std::string html = "<div>a<img src=\"" + broken + "\"><img src=\"" + jpeg + "\">b</div>";
    // The one that cannot be shown goes back as the content gave it.
    EXPECT_EQ(roundTrip(html), html);
}

} // namespace
