/*
 * Feeds HTML to sanitiseHtml and to ContentView::setContent, then checks what is left of it in
 * three ways: in the cleaned markup, in the formats and text of the resulting QTextDocument, and
 * by counting coloured pixels in a rendered picture. Helpers at the top find a marker word in the
 * document or paint the view, and the tests compare what they return. The isolation fixture adds a
 * local listening socket and a real image file, so that a fetch or a file read would leave
 * evidence. The tests that build a view need a QApplication, as QWidget does.
 */
#include "ui/widgets/ContentView.h"

#include "Pictures.h"
#include "ui/widgets/SafeHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quillary::ui {
namespace {

using test::pngDataUrl;

// A plain-text view of the document, line separators as newlines.
QString shownText(const QTextDocument& document) {
    return document.toPlainText().replace(QChar::LineSeparator, u'\n');
}

// The character format at the first character of `marker` in the document.
QTextCharFormat formatOf(const QTextDocument& document, const QString& marker) {
    // find() ignores case by default and returns the first match, so a marker must not occur
    // earlier in the text in any casing, or the wrong characters are inspected.
    const QTextCursor found = document.find(marker);
    EXPECT_FALSE(found.isNull()) << marker.toStdString();
    // QTextCursor takes a non-const document even for reading; the cursor here is moved but edits
    // nothing, so casting the const away leaves the document unchanged.
    QTextCursor at(const_cast<QTextDocument*>(&document));
    // charFormat() describes the character before the cursor, hence the extra step: for a marker
    // starting at position 5 the cursor goes to 6 and reports the format of character 5. Without
    // it the format of the preceding character would come back.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

// Gives an invalid block when the marker is not found, unlike formatOf, which also records a test
// failure.
QTextBlock blockOf(const QTextDocument& document, const QString& marker) {
    return document.find(marker).block();
}

// Counts the pixels whose red, green and blue each differ from the wanted colour by at most 7,
// which allows for small rendering differences. Alpha is ignored. Callers compare the count with
// zero or with a share of the expected area, not with an exact number.
int pixelsNear(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8) {
                ++count;
            }
        }
    }
    return count;
}

// The view as it shows on the dialog panel.
QImage shown(ContentView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it has to be filled before painting, or stray
    // pixels could be counted as the colour a test looks for.
    image.fill(QColor(0x0a, 0x0d, 0x16));
    // Passing DrawChildren alone leaves out DrawWindowBackground, so the panel colour filled in
    // above stays visible wherever the view paints nothing itself.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Each case has to pass three checks: none of the `absent` parts survives in the cleaned markup,
// the `visible` text is still there once Qt has parsed that markup, and no image is handed over.
// The second check keeps a sanitiser that simply drops everything from passing.
TEST(ContentViewSanitise, HostileInputsLoseTheirDangerousParts) {
    struct Case {
        std::string html;
        std::vector<std::string> absent; // compared case-insensitively
        std::string visible;
    };
    // Several cases spell one scheme in different ways: leading blanks, mixed case, a tab inside
    // the word, a control character in front. An image that is refused leaves its alt text, or the
    // word "изображение" when it has none. An empty `visible` matches any text, so the case with
    // the two pic.png paths rests on its `absent` list and the image check.
    const std::vector<Case> cases = {
        {"<img src=x onerror=alert(1)>after", {"onerror", "alert", "src=\"x\""}, "after"},
        {"a<script>alert(1)</script>b", {"script", "alert"}, "ab"},
        {"<a href=\"javascript:alert(1)\">x</a>", {"href", "javascript"}, "x"},
        {"<a href=\"  JaVaScRiPt:alert(1)\">x</a>", {"href", "javascript"}, "x"},
        {"<a href=\"java\tscript:alert(1)\">x</a>", {"href", "script"}, "x"},
        {"<a href=\"\x01javascript:alert(1)\">x</a>", {"href", "script"}, "x"},
        {"<a href=\"vbscript:msgbox(1)\">x</a>", {"href", "vbscript"}, "x"},
        {"<a href=\"data:text/html,<script>\">x</a>", {"href", "data:"}, "x"},
        {"<a href=\"file:///etc/passwd\">x</a>", {"href", "passwd"}, "x"},
        {"<a href=\"/relative\">x</a>", {"href", "relative"}, "x"},
        {"<iframe src=\"http://evil/\">in</iframe>out", {"iframe", "evil", "in"}, "out"},
        {"<style>body{background:url(http://evil/)}</style>t", {"style", "evil", "url"}, "t"},
        {"<object data=\"x.swf\"><embed src=\"y\">o</object>t", {"object", "embed", "swf"}, "t"},
        {"<form action=\"http://evil/\"><input value=v><button>b</button></form>t",
         {"form", "input", "button", "evil"},
         "t"},
        {"<svg><script>alert(1)</script><text>s</text></svg>t", {"svg", "alert"}, "t"},
        {"<span style=\"background-image:url(http://evil/x.png);color:#ff0000\">c</span>",
         {"url", "evil", "background-image"},
         "c"},
        {"<span style=\"background:url(http://evil/x.png)\">c</span>", {"url", "evil"}, "c"},
        {"<span style=\"color:expression(alert(1))\">c</span>", {"expression", "alert"}, "c"},
        {"<span style=\"color:\\72 ed\">c</span>", {"\\", "72"}, "c"},
        {"<table background=\"http://evil/bg.png\"><tr><td>cell</td></tr></table>",
         {"background", "evil"},
         "cell"},
        {"<div onclick=\"alert(1)\" onmouseover=\"x()\">d</div>", {"onclick", "onmouseover"}, "d"},
        {"<img src=\"file:///etc/hosts\" alt=\"hosts\">", {"file:", "/etc"}, "hosts"},
        {"<img src=\"http://127.0.0.1:9/x.png\" alt=\"remote\">", {"127.0.0.1", "http"}, "remote"},
        {"<img src=\"//evil/x.png\">", {"evil"}, "изображение"},
        {"<img src=\"../pic.png\"><img src=\"/abs/pic.png\">", {"pic.png"}, ""},
        {"<link rel=stylesheet href=\"http://evil/s.css\">t", {"link", "evil"}, "t"},
        {"<meta http-equiv=refresh content=\"0;url=http://evil/\">t", {"meta", "evil"}, "t"},
        {"&lt;script&gt;alert(1)&lt;/script&gt;", {"<script"}, "<script>alert(1)</script>"},
        {"<b title=\"&quot;><script>\">t</b>", {"<script", "title"}, "t"},
    };
    for (const Case& c : cases) {
        const SafeHtml safe = sanitiseHtml(c.html);
        // Both sides are lowered before comparing, so that a part surviving as JaVaScRiPt is still
        // found.
        const QString html = safe.html.toLower();
        for (const std::string& part : c.absent) {
            EXPECT_FALSE(html.contains(QString::fromStdString(part).toLower()))
                << c.html << " kept " << part << " in " << safe.html.toStdString();
        }
        // The text is judged after Qt's own parsing rather than in the markup, since that is what
        // a reader would see: `&lt;script&gt;` has to stay escaped in the HTML and yet appear as
        // `<script>` on screen.
        QTextDocument document;
        document.setHtml(safe.html);
        EXPECT_TRUE(document.toPlainText().contains(QString::fromStdString(c.visible)))
            << c.html << " shows " << document.toPlainText().toStdString();
        // No case contains a picture that may be shown, so the list must be empty; looping over it
        // names each offender in the failure message.
        for (const auto& image : safe.images) {
            ADD_FAILURE() << c.html << " produced an image " << image.name.toStdString();
        }
    }
}

// Opens 20000 spans and 20000 bold elements without closing one. The text at the bottom must
// survive, while fewer than 60 `<b>` tags may come out, so the output nesting cannot grow with the
// input.
TEST(ContentViewSanitise, DeepNestingStaysBounded) {
    std::string html;
    for (int i = 0; i < 20000; ++i) {
        html += "<span style=\"color:red\"><b>";
    }
    html += "deep";
    const SafeHtml safe = sanitiseHtml(html);
    EXPECT_TRUE(safe.html.contains(QStringLiteral("deep")));
    EXPECT_LT(safe.html.count(QStringLiteral("<b>")), 60);
}

// A listening socket on 127.0.0.1 that only counts who knocks (Qt's network module is not
// part of the interface, so a plain socket stands in for a server).
class Listener final {
public:
    Listener() {
        // Non-blocking, because connections() calls accept() until it fails; on a blocking socket
        // that last call would hang the test when nobody has connected.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // The port is left at zero, which makes the kernel pick a free one, so parallel test runs
        // do not collide. getsockname() below then writes the chosen port back into this same
        // structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The calls depend on each other, and the short-circuit keeps their order: socket, bind,
        // listen, then the port query. If one fails, m_port stays 0, which the fixture's SetUp
        // treats as fatal, and the destructor still closes a socket that was opened.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~Listener() {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    // The object owns its descriptor; a copy would close the same number a second time, by then
    // perhaps belonging to something else.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return m_port; }
    // Accepts and closes whatever is waiting in the queue and returns how many there were. The
    // kernel completes connections before accept() is called, so attempts made earlier are still
    // counted, up to the backlog of 16. Counting empties the queue: a second call reports only
    // newcomers.
    int connections() {
        int count = 0;
        for (int client; (client = ::accept(m_socket, nullptr, nullptr)) >= 0; ++count) {
            ::close(client);
        }
        return count;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

// Nothing the content names is ever fetched or read, whichever way it names it.
class ContentViewIsolation : public ::testing::Test {
protected:
    // The fatal assertions matter here: with no port or no image file, the tests would find no
    // connection and no red pixel and pass without having tested anything.
    void SetUp() override {
        ASSERT_GT(m_server.port(), 0);
        ASSERT_TRUE(m_folder.isValid());
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(m_red);
        m_file = m_folder.filePath(QStringLiteral("secret.png"));
        ASSERT_TRUE(red.save(m_file));
        m_view.resize(400, 300);
        m_view.show();
    }

    QString remote(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.port()).arg(path);
    }

    // Members are destroyed in reverse order, so the view goes first, while the server and the
    // folder it might refer to still exist.
    Listener m_server;
    QTemporaryDir m_folder;
    QString m_file;
    const QColor m_red{0xff, 0x11, 0x22};
    ContentView m_view;
};

TEST_F(ContentViewIsolation, NoConnectionIsEverMade) {
    // The call with five strings fills %1 to %5 in one pass, with %4 used twice; the later
    // arg(port) then takes the lowest marker left, %6. The last image has an address without a
    // scheme, which a lenient resolver could complete to http.
    const QString html =
        QStringLiteral("<img src=\"%1\"><a href=\"%2\">link</a>"
                       "<div style=\"background-image:url(%3)\">bg</div>"
                       "<table background=\"%4\"><tr><td background=\"%4\">c</td></tr>"
                       "</table><link rel=stylesheet href=\"%5\"><img src=\"//127.0.0.1:%6/\">")
            .arg(remote("a.png"), remote("page"), remote("b.png"), remote("c.png"), remote("s.css"))
            .arg(m_server.port());
    m_view.setContent(html.toStdString());
    (void)m_view.grab();
    // A request could be queued rather than sent at once, so after grab() has forced layout and
    // painting the event loop runs for 200 ms before the connections are counted.
    QTest::qWait(200);
    EXPECT_EQ(m_server.connections(), 0);
    EXPECT_TRUE(shownText(*m_view.document()).contains(QStringLiteral("link")));
}

TEST_F(ContentViewIsolation, LocalImageFilesAreNeverRead) {
    // The same file is named four ways: as a file URL, as an absolute path, as a bare name and
    // with a leading "./". The last two can reach it only through the base URL.
    const QString url = QUrl::fromLocalFile(m_file).toString();
    const QString html = QStringLiteral("<img src=\"%1\"><img src=\"%2\"><img src=\"secret.png\">"
                                        "<img src=\"./secret.png\" alt=\"near\">")
                             .arg(url, m_file);
    // A base that makes the relative names resolve to the file.
    m_view.document()->setBaseUrl(QUrl::fromLocalFile(m_folder.path() + QDir::separator()));
    m_view.setContent(html.toStdString());
    // Set again so that the base is in force while painting too, whatever loading the content did
    // to it; images may be resolved only when they are drawn.
    m_view.document()->setBaseUrl(QUrl::fromLocalFile(m_folder.path() + QDir::separator()));
    // One image read from disk would add about 1600 red pixels (40 by 40), so the expected count
    // is exactly zero.
    EXPECT_EQ(pixelsNear(shown(m_view), m_red), 0);
    for (const QUrl& name : {QUrl(url), QUrl::fromLocalFile(m_file), QUrl("secret.png")}) {
        const QVariant resource = m_view.document()->resource(QTextDocument::ImageResource, name);
        const QImage image = resource.value<QImage>();
        EXPECT_LE(image.width(), 1) << name.toString().toStdString();
    }
    EXPECT_TRUE(shownText(*m_view.document()).contains(QStringLiteral("near")));
}

TEST(ContentViewFormats, EditorFormsAndTheirSpellingsSurvive) {
    ContentView view;
    // The content pairs different spellings of one format, such as b and strong or a hex colour
    // and rgb(), and gives each piece its own marker word. The leading text has no block of its
    // own and must still end up as a separate first line.
    view.setContent(
        "first line<div><b>B1</b> <strong>B2</strong> <i>I1</i> <em>I2</em> <u>U1</u> "
        "<ins>U2</ins> <strike>S1</strike> <s>S2</s> <del>S3</del></div>"
        "<div><font color=\"#f87171\">C1</font> <span style=\"color: rgb(248, 113, "
        "113)\">C2</span> "
        "<span style=\"background-color: #f8717140\">H1</span> "
        "<span style=\"background-color: rgba(248,113,113,0.25)\">H2</span> "
        "<span style=\"font-weight:bold; font-style:italic; text-decoration:underline\">SW</span>"
        "</div><h1>Head1</h1><h2>Head2</h2><h3>Head3</h3>"
        "<ul><li>UL1</li><li>UL2</li></ul><ol><li>OL1</li></ol>"
        "<blockquote>Quote</blockquote><hr>"
        "<pre><code>if (a &lt; b &amp;&amp; c) {\n    x  =  1;\n}</code></pre>"
        "<div><code>inline</code></div>"
        "<a href=\"https://example.com/p?q=1\" target=\"_blank\" rel=\"noopener\">Web</a> "
        "<a href=\"mailto:me@example.com\">Mail</a>");
    const QTextDocument& doc = *view.document();
    EXPECT_TRUE(shownText(doc).startsWith(QStringLiteral("first line\n")));
    for (const char* bold : {"B1", "B2", "SW"}) {
        EXPECT_EQ(formatOf(doc, bold).fontWeight(), QFont::Bold) << bold;
    }
    for (const char* italic : {"I1", "I2", "SW"}) {
        EXPECT_TRUE(formatOf(doc, italic).fontItalic()) << italic;
    }
    for (const char* underline : {"U1", "U2", "SW"}) {
        EXPECT_TRUE(formatOf(doc, underline).fontUnderline()) << underline;
    }
    for (const char* strike : {"S1", "S2", "S3"}) {
        EXPECT_TRUE(formatOf(doc, strike).fontStrikeOut()) << strike;
    }
    for (const char* red : {"C1", "C2"}) {
        EXPECT_EQ(formatOf(doc, red).foreground().color(), QColor(0xf8, 0x71, 0x71)) << red;
    }
    for (const char* highlight : {"H1", "H2"}) {
        const QColor background = formatOf(doc, highlight).background().color();
        // rgb() reports the colour as opaque, so this compares the hue alone and leaves alpha to
        // the next check. There 0x40 is 64, and 0.25 of 255 is 63.75, so the tolerance of 1
        // accepts either rounding.
        EXPECT_EQ(background.rgb(), QColor(0xf8, 0x71, 0x71).rgb()) << highlight;
        EXPECT_NEAR(background.alpha(), 0x40, 1) << highlight;
    }
    const struct {
        const char* marker;
        QColor colour;
        int pixels;
    } headings[] = {{"Head1", QColor(0x06, 0xb6, 0xd4), 23},
                    {"Head2", QColor(0x22, 0xd3, 0xee), 19},
                    {"Head3", QColor(0x67, 0xe8, 0xf9), 17}};
    for (const auto& h : headings) {
        const QTextCharFormat format = formatOf(doc, h.marker);
        EXPECT_EQ(format.foreground().color(), h.colour) << h.marker;
        EXPECT_EQ(format.font().pixelSize(), h.pixels) << h.marker;
    }
    for (const char* item : {"UL1", "UL2", "OL1"}) {
        const QTextList* list = blockOf(doc, item).textList();
        // textList() is null for a block outside a list, so the test has to stop here before the
        // pointer is used.
        ASSERT_NE(list, nullptr) << item;
        // The items carry none of Qt's built-in marker styles, with which Qt would draw its own
        // bullets or numbers; that something is still drawn beside them is checked in
        // ListsShowMarkersAndTextRunsAtItsLineHeight.
        EXPECT_EQ(list->format().style(), QTextListFormat::ListStyleUndefined) << item;
    }
    EXPECT_TRUE(blockOf(doc, "Quote").blockFormat().boolProperty(kQuoteBlockProperty));
    const QTextBlock code = blockOf(doc, "if (a");
    EXPECT_TRUE(code.blockFormat().boolProperty(kCodeBlockProperty));
    EXPECT_FALSE(code.blockFormat().nonBreakableLines());
    // All three code lines sit in a single block, divided by line separators instead of paragraph
    // breaks. The comparison also proves that indentation and runs of spaces are not collapsed.
    EXPECT_EQ(code.text().replace(QChar::LineSeparator, u'\n'),
              QStringLiteral("if (a < b && c) {\n    x  =  1;\n}"));
    EXPECT_EQ(formatOf(doc, "inline").fontFamilies().toStringList().value(0),
              QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(formatOf(doc, "Web").anchorHref(), QStringLiteral("https://example.com/p?q=1"));
    EXPECT_EQ(formatOf(doc, "Mail").anchorHref(), QStringLiteral("mailto:me@example.com"));
}

TEST(ContentViewFormats, LongCodeLinesWrapInsideTheView) {
    ContentView view;
    view.resize(300, 400);
    view.show();
    // 400 letters without a space offer no word boundary, so the line fits 300 pixels only if it
    // may break inside a word.
    view.setContent("<pre>" + std::string(400, 'x') + "</pre>");
    const QTextBlock code = view.document()->begin();
    EXPECT_GT(code.layout()->lineCount(), 1);
    // A scroll bar maximum of 0 means that nothing extends past the right edge.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
}

TEST(ContentViewImages, EmbeddedImageShowsAndOthersBecomePlaceholders) {
    const QColor green(0x11, 0xee, 0x44);
    const std::string good = pngDataUrl(green, QSize(60, 30));
    std::string tooBig = "data:image/png;base64,";
    // Base64 spends 4 characters on 3 bytes, so the first term covers the limit and the 400 extra
    // characters add 300 bytes. With a limit of 3000 that would be 4400 characters, or 3300 bytes.
    // The margin also outweighs the up to 2 bytes lost in the integer division.
    tooBig.append(std::size_t(kMaxImageBytes / 3 * 4 + 400), 'A');
    const std::string html = "<div><img src=\"" + good + "\"></div>" + "<img src=\"" + tooBig +
                             "\" alt=\"big\"><img src=\"data:image/png;base64,!!!!\" alt=\"bad\">"
                             "<img src=\"data:image/svg+xml;base64,PHN2Zy8+\" alt=\"svg\">";
    const SafeHtml safe = sanitiseHtml(html);
    ASSERT_EQ(safe.images.size(), 1);
    EXPECT_EQ(safe.images.front().image.size(), QSize(60, 30));
    // Three refusals for three reasons: too large, not valid base64, and a type that is not
    // accepted. Each must leave a placeholder instead of vanishing.
    EXPECT_EQ(safe.html.count(QString::fromUtf16(kImagePlaceholderName)), 3);

    ContentView view;
    view.resize(400, 300);
    view.show();
    view.setContent(html);
    const QImage image = shown(view);
    // The picture covers 1800 pixels at full size; asking for more than half leaves room for
    // scaling and edges, yet still proves that it was drawn.
    EXPECT_GT(pixelsNear(image, green), 60 * 30 / 2);
    for (const char* alt : {"big", "bad", "svg"}) {
        EXPECT_TRUE(shownText(*view.document()).contains(QLatin1StringView(alt))) << alt;
    }
}

TEST(ContentViewImages, WideImagesShrinkToTheWidth) {
    ContentView view;
    view.resize(200, 300);
    view.show();
    view.setContent("<img src=\"" + pngDataUrl(Qt::blue, QSize(800, 400)) + "\">");
    QTextCursor cursor(view.document());
    // An image occupies one character, here at position 0, and charFormat() looks at the character
    // before the cursor, so position 1 is the one that yields its format.
    cursor.setPosition(1);
    const QTextImageFormat format = cursor.charFormat().toImageFormat();
    EXPECT_LE(format.width(), view.viewport()->width());
    // Both sides have to shrink together: 800 by 400 is a ratio of 2, so a width of 190 needs a
    // height of about 95.
    EXPECT_NEAR(format.width() / format.height(), 2.0, 0.05);
}

TEST(ContentViewLinks, OnlyWebAndMailAddressesReachTheOpener) {
    ContentView view;
    std::vector<QUrl> opened;
    view.setLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    for (const char* url :
         {"https://example.com/", "http://example.com/x", "mailto:a@b.c", "javascript:alert(1)",
          "file:///etc/passwd", "JAVASCRIPT:x", "data:text/html,x", "relative/page"}) {
        // Emitting the signal takes the place of a mouse click and bypasses sanitiseHtml, so the
        // view's own filter is tested even for addresses that cleaning would have removed.
        emit view.anchorClicked(QUrl(QString::fromLatin1(url)));
    }
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl("https://example.com/"));
    EXPECT_EQ(opened[1], QUrl("http://example.com/x"));
    EXPECT_EQ(opened[2], QUrl("mailto:a@b.c"));
}

TEST(ContentViewLinks, EmptyContentShowsAnEmptyDocument) {
    ContentView view;
    // Loaded first so that a setContent which ignored empty input would leave "old" behind and
    // fail.
    view.setContent("<b>old</b>");
    for (const char* empty : {"", "   \n ", "<script>x</script>"}) {
        view.setContent(empty);
        EXPECT_TRUE(view.document()->toPlainText().trimmed().isEmpty()) << empty;
    }
}

// Renders the typography onto the dialog panel's colour for a person to look at.
TEST(ContentViewLook, RendersTheGallery) {
    ContentView view;
    view.resize(560, 900);
    view.show();
    view.setContent(
        "Первая строка без блока<div>Обычный абзац с <b>жирным</b>, <i>курсивом</i>, "
        "<u>подчёркнутым</u>, <strike>зачёркнутым</strike>, <font color=\"#f87171\">цветом</font>"
        " и <span style=\"background-color: #f8717140\">выделением</span>.</div>"
        "<h1>Заголовок первый</h1><h2>Заголовок второй</h2><h3>Заголовок третий</h3>"
        "<ul><li>пункт списка</li><li>ещё пункт</li></ul><ol><li>нумерованный</li></ol>"
        "<blockquote>Цитата в две<br>строки</blockquote>"
        "<div>Текст с <code>inline_code()</code> внутри и <a href=\"https://example.com\">ссылкой"
        "</a>.</div><pre><code>int main() {\n    return a &lt; b;  // "
        "очень-длинная-строка-кода-которая-должна-переноситься-а-не-уходить-вбок\n}</code></pre>"
        "<hr><div>После линии <img src=\"http://example.com/x.png\" alt=\"картинка\"></div>"
        "<img src=\"" +
        pngDataUrl(QColor(0x3b, 0x82, 0xf6), QSize(900, 120)) + "\">");
    const QImage image = shown(view);
    // The directory is a macro that the build has to define as a string literal, since
    // QStringLiteral accepts nothing else.
    const QString folder = QStringLiteral(QUILLARY_GALLERY_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/content-view.png")));
    EXPECT_GT(pixelsNear(image, QColor(0x06, 0xb6, 0xd4)), 0); // accent bars and heading
}

} // namespace
} // namespace quillary::ui

namespace {

// Lists show their markers and body text its fixed line height, as in the editor.
TEST(ContentViewFormats, ListsShowMarkersAndTextRunsAtItsLineHeight) {
    quillary::ui::ContentView view;
    view.resize(400, 300);
    view.setContent("<div>строка</div><ul><li>пункт</li></ul><ol><li>первый</li></ol>");
    const QTextBlock body = view.document()->begin();
    EXPECT_EQ(body.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    // 1.7 times 15.2 gives 25.84 pixels; the tolerance only absorbs floating-point error.
    EXPECT_NEAR(body.blockFormat().lineHeight(), 1.7 * 15.2, 0.01);

    view.show();
    const QImage shot = view.viewport()->grab().toImage();
    // The content is short, so the bottom right corner is empty and its pixel serves as the
    // background colour.
    const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
    // Left of each item's text, where its marker goes, something is drawn.
    for (QTextBlock block = body.next(); block.isValid(); block = block.next()) {
        const QRectF bounds = view.document()->documentLayout()->blockBoundingRect(block);
        // The x of the first line is relative to its block, so the block's left edge is added to
        // get a position in the picture. This relies on the view not being scrolled.
        const int textLeft = int(bounds.left() + block.layout()->lineAt(0).x());
        int inked = 0;
        // Searches a strip from 24 to 3 pixels left of the text: for text at 40 that is columns 16
        // to 37. The gap keeps the edge of the first letter from counting as a marker, and max()
        // keeps x inside the picture.
        for (int x = std::max(0, textLeft - 24); x < textLeft - 2; ++x) {
            for (int y = int(bounds.top()); y < int(bounds.bottom()); ++y) {
                if (std::abs(qGray(shot.pixel(x, y)) - qGray(background)) > 40) {
                    ++inked;
                }
            }
        }
        // More than 3 clearly different pixels are required, so a few stray ones do not pass for a
        // bullet or a number.
        EXPECT_GT(inked, 3) << block.text().toStdString();
    }
}

} // namespace
