// stripHtml and toLowerText each have a quick way and a general one; these tests hold the quick
// ways to the general ones, byte for byte, over generated and awkward input.

#include "state/Text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quillary::state {
namespace {

// stripHtml reads a no-break space as the space it was typed as.
std::string withSpaces(std::string text) {
    // The search starts again from the front after each replacement. It ends because two bytes
    // become one each time, so the bytes C2 A0 between two letters turn a four-byte text into a
    // three-byte one.
    for (std::size_t at; (at = text.find("\xC2\xA0")) != std::string::npos;) {
        text.replace(at, 2, " ");
    }
    return text;
}

using namespace std::string_literals;

// Encodes by value alone, with no check that the code is a legal character: a surrogate would come
// out as three bytes that are not valid UTF-8. Callers rely on range() to leave surrogates out.
// For example, 0x451 takes the two-byte branch: 0xC0 | 0x11 gives D1, and 0x80 | 0x11 gives 91.
std::string utf8(std::uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Four bytes carry 3 + 6 + 6 + 6 bits. 0x1F600 splits into 0, 0x1F, 0x18 and 0, which
        // gives F0 9F 98 80.
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// A seeded source of choices. The mt19937 sequence is fixed by the standard, and a plain remainder
// is used rather than a library distribution, whose results may differ between implementations, so
// a failing input comes back on the next run.
class Random {
public:
    explicit Random(std::uint32_t seed)
        : m_engine(seed) {}

    // Gives 0 to n - 1; n must not be zero. Callers choosing a position in a text pass size() + 1,
    // which allows the end and also works for an empty text.
    std::size_t below(std::size_t n) { return m_engine() % n; }
    // True about once in inN calls. Each call uses up a number, so adding or reordering calls
    // changes everything drawn after it.
    bool chance(std::size_t inN) { return below(inN) == 0; }
    // The list must not be empty. The result refers into the list, so it is good for as long as
    // the list is.
    template <typename T> const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::mt19937 m_engine;
};

// ---- Plain text of markup -----------------------------------------------------------------

// Markup as the editor writes it, and the plain tags like it, nested at random.
class MarkupGenerator {
public:
    explicit MarkupGenerator(std::uint32_t seed)
        : m_random(seed) {}

    // Joins one to four top-level blocks with nothing between them. Depth starts at 0 and grows
    // with nesting, which is what ends the recursion in block() and inlineContent().
    std::string fragment() {
        std::string html;
        const std::size_t blocks = 1 + m_random.below(4);
        for (std::size_t i = 0; i < blocks; ++i) {
            block(html, 0);
        }
        return html;
    }

private:
    // About one name in six has its letters raised at random, each with an even chance. Opening
    // and closing tags are drawn separately, so "div" may open as "<DiV>" and close as "</div>",
    // and the readers must match names without regard to case. The digit of a heading name stays
    // as it is.
    std::string tag(std::string name) {
        if (m_random.chance(6)) {
            for (char& c : name) {
                if (c >= 'a' && c <= 'z' && m_random.chance(2)) {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
        }
        return name;
    }

    // Attributes given by the caller are kept as they are; a tag without them gets a random extra
    // about one time in eight. The extras cover a '>' inside quotes, an unquoted value, a name
    // with no value, a non-ASCII value, and a tab and spaces around the name and the equals sign.
    std::string open(const std::string& name, std::string attributes = {}) {
        if (attributes.empty() && m_random.chance(8)) {
            static const std::vector<std::string> extra = {
                " class=\"x\"", " title='a > b'", " data-n=3",          " hidden",
                " id=\"п\"",    "\tdir = 'ltr' ", " style=\"a:b;c:d\" "};
            attributes = m_random.pick(extra);
        }
        // The attributes follow the name directly, so a non-empty string must bring its own
        // leading space or tab.
        return "<" + tag(name) + attributes + ">";
    }

    std::string close(const std::string& name) { return "</" + tag(name) + ">"; }

    void text(std::string& html) {
        // Pieces are joined without separators, so each must be harmless next to any other. The
        // bare signs are followed by a space or a digit within their own piece, as in "& b" and
        // "5<6", and so cannot start a reference or a tag with whatever comes next.
        static const std::vector<std::string> pieces = {
            "сборка", "релиз",  "Ёлка",    "ПАМЯТЬ",  "latency", "Fix",       "api",    " ",
            "  ",     "\n",     "\t",      "\f",      "&amp;",   "&lt;",      "&gt;",   "&quot;",
            "&apos;", "&nbsp;", "&#1105;", "&#x451;", "&#65;",   "&#X1F600;", "&#160;", "& b",
            "a < b",  "x > y",  "5<6",     "\"'",     "😀",       "ü",         "½",      "—"};
        const std::size_t count = 1 + m_random.below(4);
        for (std::size_t i = 0; i < count; ++i) {
            html += m_random.pick(pieces);
        }
    }

    // Appends one to three runs of text, breaks, images or nested elements. Elements opened here
    // are closed here in the right order, so the inline content itself is well nested.
    void inlineContent(std::string& html, int depth, bool inLink) {
        const std::size_t parts = 1 + m_random.below(3);
        for (std::size_t i = 0; i < parts; ++i) {
            // Past depth 2 the draw is limited to text and breaks, which stops the recursion.
            // Starting from depth 0, elements can therefore nest three deep, at depths 0, 1 and 2.
            const std::size_t kind = m_random.below(depth > 2 ? 3 : 8);
            if (kind <= 1) {
                text(html);
            } else if (kind == 2) {
                // The three spellings are equally likely: a third go through open(), which may add
                // case changes or attributes, and the other two thirds are split between the
                // self-closing forms.
                html += m_random.chance(3) ? open("br") : (m_random.chance(2) ? "<br/>" : "<br />");
                text(html);
            } else if (kind == 3 && m_random.chance(3)) {
                // Reached by one in three draws of kind 3; the rest fall through to a nested
                // element. No end tag is written, since an image has no content.
                html += open("img", " src=\"data:image/png;base64,iVBORw0KGgo=\" width=\"4\"");
            } else {
                static const std::vector<std::string> names = {
                    "b", "i",   "u",    "strike", "code", "strong", "em",
                    "s", "del", "span", "sub",    "sup",  "mark",   "font"};
                std::string name = m_random.pick(names);
                std::string attributes;
                if (name == "font") {
                    attributes = " color=\"#ef4444\"";
                } else if (name == "span" && m_random.chance(2)) {
                    attributes = " style=\"background-color: #22c55e80\"";
                } else if (!inLink && m_random.chance(4)) {
                    // A link replaces the chosen name only outside another link: the HTML parser
                    // closes an open link when a second one starts, which would break the nesting
                    // built here.
                    name = "a";
                    attributes = " href=\"https://example.com/?a=1&amp;b=2\" target=\"_blank\" "
                                 "rel=\"noopener noreferrer\"";
                }
                html += open(name, attributes);
                // Once inside a link the flag stays set for all deeper content, so a span within a
                // link cannot bring in another link.
                inlineContent(html, depth + 1, inLink || name == "a");
                html += close(name);
            }
        }
    }

    void block(std::string& html, int depth) {
        // Past depth 2 only paragraphs, divs and headings are left, and these hold inline content
        // alone, so nested quotes and lists come to an end.
        switch (m_random.below(depth > 2 ? 3 : 8)) {
        case 0:
        case 1: {
            // Only inline content goes inside, because a block start tag within an open paragraph
            // would make the parser close the paragraph early.
            const std::string name = m_random.chance(2) ? "div" : "p";
            html += open(name);
            inlineContent(html, depth, false);
            html += close(name);
            break;
        }
        case 2: {
            const std::string name = "h" + std::to_string(1 + m_random.below(6));
            html += open(name);
            inlineContent(html, depth, false);
            html += close(name);
            break;
        }
        case 3:
            html += m_random.chance(2) ? open("hr") : "<hr/>";
            break;
        case 4: {
            // A code block: its lines as typed, maybe starting with the line feed the parser
            // drops, and maybe the paragraph that holds the caret after it.
            html += open("pre");
            // The line feed must come straight after the opening tag to be the one the parser
            // drops. With "\n\n" one is dropped and one stays in the text.
            if (m_random.chance(3)) {
                html += m_random.chance(2) ? "\n" : "\n\n";
            }
            html += open("code");
            text(html);
            html += "\nfor (auto&amp; x : xs) {\n    use(x);\n}";
            html += close("code") + close("pre");
            if (m_random.chance(2)) {
                // This block begins with a line feed every time, so it reads as "x", or as "\nx"
                // when the second line feed is added.
                html += "<pre>\n" + std::string(m_random.chance(2) ? "\n" : "") + "x</pre>";
            }
            if (m_random.chance(2)) {
                html += "<p><br></p>";
            }
            break;
        }
        case 5: {
            html += open("blockquote");
            // A quote holds either inline content directly or one to three blocks, which may be
            // quotes or lists again while the depth allows.
            if (m_random.chance(2)) {
                inlineContent(html, depth, false);
            } else {
                const std::size_t count = 1 + m_random.below(3);
                for (std::size_t i = 0; i < count; ++i) {
                    block(html, depth + 1);
                }
            }
            html += close("blockquote");
            break;
        }
        // Draws 6 and 7 both land here, so lists come up twice as often as quotes.
        default: {
            // Lists; an item may hold a heading or a deeper list, and may be left for the next
            // item (or the list's end) to close.
            const std::string list = m_random.chance(2) ? "ul" : "ol";
            html += open(list);
            const std::size_t items = 1 + m_random.below(4);
            for (std::size_t i = 0; i < items; ++i) {
                html += open("li");
                if (m_random.chance(5)) {
                    const std::string heading = "h" + std::to_string(1 + m_random.below(3));
                    html += open(heading);
                    inlineContent(html, depth, false);
                    html += close(heading);
                } else {
                    inlineContent(html, depth, false);
                }
                if (m_random.chance(4)) {
                    // Depth rises by two here, against one for a quote, which keeps nested lists
                    // small: a list at depth 0 can hold one at depth 2, whose own blocks at depth
                    // 4 are plain paragraphs or headings.
                    block(html, depth + 2);
                } else if (m_random.chance(6)) {
                    html += open("p"); // left for the item's end to close
                    inlineContent(html, depth, false);
                }
                // An item before the last loses its end tag one time in four. The last item gets a
                // second chance to be closed, so it loses its end tag one time in eight.
                if (!m_random.chance(4) || (i + 1 == items && m_random.chance(2))) {
                    html += close("li"); // or left for the next item or the list's end
                }
            }
            html += close(list);
            break;
        }
        }
    }

    // All the helpers draw from this one sequence, so one more draw anywhere changes the fragments
    // that follow.
    Random m_random;
};

// The quick reading is required to accept each of these fragments, not merely to be right when it
// does. A new shape added to the generator must therefore be one that stripHtmlQuickly can read.
TEST(TextFastPath, EditorMarkupIsReadQuicklyAsTheParserReadsIt) {
    MarkupGenerator generator(20260105);
    for (int i = 0; i < 3000; ++i) {
        const std::string html = generator.fragment();
        const std::optional<std::string> quick = detail::stripHtmlQuickly(html);
        ASSERT_TRUE(quick.has_value()) << html;
        ASSERT_EQ(*quick, detail::stripHtmlWithParser(html)) << html;
    }
}

// Fragments the parser reads in ways of its own. The quick reading may decline any of them, but
// whatever it gives must be what the parser gives.
TEST(TextFastPath, AwkwardFragmentsGiveWhatTheParserGives) {
    const std::vector<std::string> fragments = {
        // implied closings
        "<p>a<div>b</div>c</p>d",
        "<p>a<p>b",
        "<p>a<h2>b</h2>",
        "<h1>a<h2>b</h2>c</h1>",
        "<li>a<li>b",
        "<ul><li>a<li>b</ul>",
        "<li><p>a<li>b",
        "<li><b>a<li>b",
        "<p>a<hr>b",
        "<p><b>a</p>b</b>c",
        "<ul><li>a<ul><li>b</ul>c</li></ul>",
        "<li>a<div><li>b</div>",
        // misnesting
        "<b>a<i>b</b>c</i>d",
        "<b>1<p>2</b>3</p>4",
        "<a href=x>1<a href=y>2</a>3</a>",
        "<a>1<div>2<a>3</a>4</div></a>",
        "<b><b><b><b>x</b></b></b></b>y",
        "</b>x",
        "x</p>y",
        "</br>a",
        "<br></br>",
        "</div>a",
        "<div>a</span>b</div>",
        "<img></img>x",
        // unclosed and cut-off tags
        "<b>open",
        "<div><p>a",
        "<b",
        "a<b c",
        "a<b c=\"x",
        "a<b c='x>y",
        "<",
        "a<",
        "a</",
        "</>a",
        "</ a>b",
        "a< b",
        "<1>",
        "<b/>x</b>",
        "<div/>x",
        "<p />x",
        // tables move text before them
        "<table>a<tr><td>b</td></tr>c</table>",
        "<table><td>x</td></table>y",
        "<p>a<table>b</table>",
        "<b>x<table>y<td>z",
        "<table><tr><td>x</td></tr>y</table>",
        "<table><tbody><tr><td>x<div>y</div></td>z</tr></tbody></table>",
        // elements with their own reading
        "a<!-- note -->b",
        "<!DOCTYPE html>x",
        "a<![CDATA[b]]>c",
        "<?xml?>x",
        "<script>a</script>b",
        "<style>p{}</style>x",
        "<title>t</title>x",
        "<title><b>t</b>&amp;</title>",
        "<textarea>\nt</textarea>",
        "<textarea><b>t</b></textarea>",
        "<xmp><b>x</b></xmp>",
        "<iframe>x</iframe>y",
        "<noembed>x</noembed>",
        "<noframes>x</noframes>",
        "<plaintext><b>x",
        "<template>t</template>",
        "<select><option>o</select>",
        "<svg><title>t</title></svg>",
        "<math><mi>x</mi></math>",
        "<listing>\nx</listing>",
        "<isindex>",
        "<image src=x>",
        "<nobr>a<nobr>b",
        "<html><body>x</body></html>",
        "<head>x",
        "<frameset>",
        "<body>x",
        // attributes
        "<a href=\"a>b\">x</a>",
        "<a href='a>b'>x</a>",
        "<a href=a>b>x</a>",
        "<a href=>x</a>",
        "<a href=\"x\"title=\"y\">z</a>",
        "<a =x>y</a>",
        "<a \"x\">y</a>",
        "<a href=x\"y>z</a>",
        "<a href=\"x\"/>y</a>",
        "<DIV CLASS=X>a</DiV>",
        "<b\tclass\n=\f'x'>y</B>",
        "<font color=red face=\"x\">a</font>",
        "<b a=1 a=2>x</b>",
        "<div\rclass=x>a</div>",
        // characters the parser rewrites
        "a\rb<b>c</b>",
        "a\r\nb<i></i>",
        "a\0b<i></i>",
        "<b>a\x01</b>",
        "<b>\x7F</b>",
        "<b>\xFF</b>",
        "<b>\xD0</b>",
        "<b>\xED\xA0\x80</b>",
        "<b>\xC0\x80</b>",
        "<b>\xC2\x85</b>",
        "<b>\xEF\xBF\xBE</b>",
        "<b>\xEF\xB7\x90</b>",
        "<b c=\"\xFF\">x</b>",
        "<b\0>x</b>",
        // references
        "&amp",
        "&amp x<b></b>",
        "&ampx;<b></b>",
        "&notin;<i></i>",
        "&notit;<i></i>",
        "&copy<i></i>",
        "&unknown;<i></i>",
        "&AMP;<i></i>",
        "&#;<i></i>",
        "&#x;<i></i>",
        "&#65<i></i>",
        "&#0;<i></i>",
        "&#13;<i></i>",
        "&#10;<i></i>",
        "&#128;<i></i>",
        "&#x80;<i></i>",
        "&#xD800;<i></i>",
        "&#x110000;<i></i>",
        "&#99999999999;<i></i>",
        "&#xFFFE;<i></i>",
        "&#0000065;<i></i>",
        "&#x41;&#X41;&#97;<i></i>",
        "&<b>x</b>",
        "&&amp;<i></i>",
        "a &; b<i></i>",
        "&#<i></i>",
        "<b>&</b>",
        "<b>x&</b>",
        "&<",
        "&\xD0\xB0<i></i>",
        // a line feed after <pre>
        "<pre>\nx</pre>",
        "<pre>\n\nx</pre>",
        "<pre>&#10;x</pre>",
        "<pre>&#x0A;x</pre>",
        "<pre><b>\nx</b></pre>",
        "<pre>x\n</pre>",
        "<PRE>\nx</PRE>",
        "<pre class=c>\nx</pre>",
        "<pre></pre>\nx",
        "<pre>\r\nx</pre>",
        "<pre>&amp;\nx</pre>",
        "<pre>\n",
        "<pre>",
        // nesting deeper than the quick reading goes
        std::string(200, ' ') +
            [] {
                // Gives "<span>0<span>1" and so on up to 199 with no end tags, so all 200 elements
                // are still open when the text runs out.
                std::string deep;
                for (int i = 0; i < 200; ++i) {
                    deep += "<span>" + std::to_string(i);
                }
                return deep;
            }(),
    };
    for (const std::string& html : fragments) {
        const std::string parsed = detail::stripHtmlWithParser(html);
        // An empty result means the quick reading declined, which is allowed here; stripHtml is
        // still checked below.
        if (const std::optional<std::string> quick = detail::stripHtmlQuickly(html)) {
            EXPECT_EQ(*quick, parsed) << testing::PrintToString(html);
        }
        // The parser's result keeps no-break spaces while stripHtml gives plain ones, so the
        // expected text is converted first. This check holds whichever way stripHtml took.
        EXPECT_EQ(stripHtml(html), withSpaces(parsed)) << testing::PrintToString(html);
    }
}

// Our own markup with damage done to it at random: a cut, a piece of something else spliced in,
// an end tag dropped or doubled.
TEST(TextFastPath, DamagedMarkupGivesWhatTheParserGives) {
    // The null byte needs the s suffix: as a plain literal it would be taken as an empty string,
    // and nothing would be spliced in.
    const std::vector<std::string> splices = {
        "<",        ">",    "</b>",       "</p>",  "<p>",     "<li>",  "</li>", "<table>",
        "<td>",     "<!--", "-->",        "&",     "&amp",    "&#10;", "\r",    "\0"s,
        "\xD0",     "\xFF", "<a href=x>", "</a>",  "<pre>\n", "\"",    "'",     "<b/>",
        "<script>", "<div", "<h2>",       "</h3>", "<hr>",    "&nbsp", "<br",   "</ul>",
        "<ol>",     "=",    "<textarea>", "<svg>"};
    MarkupGenerator generator(7);
    // A source separate from the generator's, so changing how damage is drawn leaves the
    // underlying fragments the same.
    Random random(11);
    int accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string html = generator.fragment();
        const std::size_t damages = 1 + random.below(3);
        for (std::size_t d = 0; d < damages; ++d) {
            // Drawn afresh for each damage because the length changes. It may equal the length,
            // which resize, insert, erase and find all accept, so a fragment already cut to
            // nothing still works.
            const std::size_t at = random.below(html.size() + 1);
            switch (random.below(4)) {
            case 0:
                // The cut counts bytes, so it may fall inside a tag, a reference or a multi-byte
                // character.
                html.resize(at);
                break;
            case 1:
                html.insert(at, random.pick(splices));
                break;
            case 2:
                // Removes up to seven bytes, fewer near the end of the text, and sometimes none.
                html.erase(at, random.below(8));
                break;
            default:
                // Copies the next end tag at or after the position to a random place, leaving the
                // first one where it was. With no end tag ahead, this round does nothing.
                if (const std::size_t end = html.find("</", at); end != std::string::npos) {
                    // An earlier cut may have removed the '>', making this npos. The unsigned
                    // count below then wraps, and substr clips it to the rest of the text; if the
                    // end tag starts the text, the count is zero and an empty string is inserted.
                    const std::size_t close = html.find('>', end);
                    const std::string tag = html.substr(end, close - end + 1);
                    html.insert(random.below(html.size() + 1), tag);
                }
                break;
            }
        }
        const std::string parsed = detail::stripHtmlWithParser(html);
        if (const std::optional<std::string> quick = detail::stripHtmlQuickly(html)) {
            // Counts the fragments that were really compared; declined ones pass through
            // unchecked, and the total is tested after the loop.
            ++accepted;
            ASSERT_EQ(*quick, parsed) << testing::PrintToString(html);
        }
    }
    // The damage must leave enough fragments readable for the comparison to mean something.
    EXPECT_GT(accepted, 300);
}

// ---- Lower-casing -------------------------------------------------------------------------

std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> codes;
    // Both ends are included, so last must be below the largest 32-bit value or the loop would not
    // end.
    for (std::uint32_t code = first; code <= last; ++code) {
        // Surrogates have no valid UTF-8 form. Without them, range(0, 0x10FFFF) gives 1,114,112 -
        // 2,048 = 1,112,064 codes.
        if (code < 0xD800 || code > 0xDFFF) {
            codes.push_back(code);
        }
    }
    return codes;
}

// Checks two things against ICU: the table's answer when it gives one, and toLowerText for each
// text, whichever way it went.
TEST(TextFastPath, TableLowerCasingMatchesIcu) {
    // Pools to draw from: ASCII, all of Cyrillic, Latin-1 and Latin Extended, Greek, symbols,
    // emoji, the letters that change their length when lowered (Ⱥ, the Kelvin sign), and the
    // two that only ICU handles (İ, Σ).
    const std::vector<std::vector<std::uint32_t>> pools = {
        range(0x20, 0x7E),
        range(0x400, 0x4FF),
        range(0x80, 0x24F),
        range(0x370, 0x3FF),
        range(0x2000, 0x2BFF),
        range(0x1F300, 0x1F64F),
        {0x23A, 0x23E, 0x212A, 0x2126, 0x1E9E, 0x10400, 0x1E900},
        {0x130, 0x3A3, 0x3C3, 0x3C2}};
    // In order: a byte UTF-8 does not use, a lead byte on its own, an encoded surrogate, an
    // overlong form, a code above 0x10FFFF and a stray continuation byte.
    const std::vector<std::string> invalid = {
        "\xFF", "\xD0", "\xED\xA0\x80", "\xC0\x80", "\xF4\x90\x80\x80", "\x80"};
    Random random(42);
    int byTable = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        // Lengths run from 0 to 23 characters, so empty texts are tried too.
        const std::size_t length = random.below(24);
        const bool damaged = random.chance(20);
        for (std::size_t c = 0; c < length; ++c) {
            // Mostly one script per text, as people write; sometimes a mixture.
            const std::size_t pool =
                random.chance(4) ? random.below(pools.size() - 1) : static_cast<std::size_t>(i % 3);
            // One character in forty comes from the last pool, which the ordinary draw leaves out
            // by using size() - 1. Otherwise i % 3 keeps a text to ASCII, Cyrillic or Latin in
            // turn, except for the one character in four drawn from any of the first seven pools.
            text += utf8(random.pick(pools[random.chance(40) ? pools.size() - 1 : pool]));
        }
        if (damaged) {
            // The position counts bytes, so the insertion may also split a character and leave
            // both its halves invalid.
            text.insert(random.below(text.size() + 1), random.pick(invalid));
        }
        const std::string icu = detail::toLowerWithIcu(text);
        const std::optional<std::string> table = detail::toLowerByTable(text);
        if (table) {
            ++byTable;
            ASSERT_EQ(*table, icu) << testing::PrintToString(text);
        }
        ASSERT_EQ(toLowerText(text), icu) << testing::PrintToString(text);
    }
    // At least 3,001 of the 4,000 texts must go through the table. Otherwise a table that declined
    // nearly everything would pass without being compared.
    EXPECT_GT(byTable, 3000);
}

// Every code point but the two that only ICU handles, each in one long text.
TEST(TextFastPath, EveryCodePointLowersAsIcuDoes) {
    std::string text;
    // Starts at zero, so the text contains a null byte, and the functions must go by its length
    // rather than stop there.
    for (std::uint32_t code : range(0, 0x10FFFF)) {
        if (code != 0x130 && code != 0x3A3) {
            text += utf8(code);
        }
    }
    const std::optional<std::string> table = detail::toLowerByTable(text);
    // A single code point the table declines fails here, since the result covers the whole text.
    // It must also stop the test before the empty result is read below.
    ASSERT_TRUE(table.has_value());
    EXPECT_TRUE(*table == detail::toLowerWithIcu(text)); // too long to print when it differs
}

} // namespace
} // namespace quillary::state
