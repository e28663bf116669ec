// An edit keeps everything the content held: every fragment of a corpus in the shapes real
// notes come in is opened in the editor, one character is typed at its end, and what is written
// must still hold every element, attribute value and text of the original, plus the character.

#include "ui/dialogs/ContentReader.h"
#include "ui/dialogs/ContentWriter.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/widgets/ContentView.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <gumbo.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quillary::ui;

// One corpus entry: name is shown only in failure traces, html is the markup fed to the editor.
struct Fragment {
    std::string name;
    std::string html;
};

std::vector<Fragment> corpus() {
    // The file is plain text: a line starting with "@@ " opens a fragment and gives its name, and
    // the lines up to the next such line are its markup. Anything before the first header is
    // skipped.
    QFile file(QStringLiteral(QUILLARY_TEST_DATA "/content-corpus.html"));
    // A failed open does not stop here: readAll then yields nothing, the list comes back empty,
    // and the size check in the calling test ends that test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<Fragment> fragments;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("@@ ")) {
            fragments.push_back({line.mid(3).toStdString(), {}});
        } else if (!fragments.empty() && !line.isEmpty()) {
            // Lines are joined with nothing between them, and blank ones are dropped, so a
            // fragment's markup holds no line feed. Two lines "ab" and "cd" become "abcd".
            fragments.back().html += line.toStdString();
        }
    }
    return fragments;
}

// What a fragment holds, as an HTML parser reads it.
struct Holdings {
    // Counts per tag name after nameOf has merged equal spellings, so two p elements and one div
    // are held as div with a count of 3.
    std::map<std::string, int> elements;
    // Counts per name and value pair over the whole fragment, apart from the elements that carry
    // them: the same class on two elements is one key with a count of 2.
    std::map<std::pair<std::string, std::string>, int> attributes;
    std::string text; // without white space: where blocks break, spaces may come and go
};

std::string nameOf(const GumboNode* node) {
    std::string name;
    // Tags the parser has no constant for share one unknown value, so their name has to be cut out
    // of the source text. That text keeps the brackets, attributes and case as written; the piece
    // is trimmed to the bare name and lowered, so X-Tag and x-tag count as one element.
    if (node->v.element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(node->v.element.tag);
    } else {
        GumboStringPiece piece = node->v.element.original_tag;
        gumbo_tag_from_original_text(&piece);
        name.assign(piece.data, piece.length);
        for (char& c : name) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    // The editor's own spellings of the same elements.
    static const std::map<std::string, std::string> same = {
        {"p", "div"}, {"strong", "b"}, {"em", "i"}, {"s", "strike"}, {"del", "strike"}};
    const auto it = same.find(name);
    return it != same.end() ? it->second : name;
}

// Serves only to recognise wrappers in isBareWrapper. Tags outside this list, such as h5, details
// or section, do not make a parent a wrapper, so a bare div around a details is still counted and
// must survive.
bool isBlock(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT) {
        return false;
    }
    switch (node->v.element.tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_P:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TABLE:
        return true;
    default:
        return false;
    }
}

// A bare paragraph or division that only wraps blocks, or holds an item's text, shows nothing
// of its own: the editor keeps what it holds, not the wrapper.
bool isBareWrapper(const GumboNode* node, const GumboNode* parent) {
    // Reads the element part of the node unchecked, so callers must pass an element or template
    // node, as collect does. A single attribute is enough to make the wrapper count.
    const GumboTag tag = node->v.element.tag;
    if ((tag != GUMBO_TAG_P && tag != GUMBO_TAG_DIV) || node->v.element.attributes.length != 0) {
        return false;
    }
    // Inside a list item a bare p or div is left out whatever it holds, even plain text.
    if (parent != nullptr && parent->type == GUMBO_NODE_ELEMENT &&
        parent->v.element.tag == GUMBO_TAG_LI) {
        return true;
    }
    // Only direct children are looked at, and one block among them is enough: a bare div holding
    // an h2 is left out, while one holding just text is counted.
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        if (isBlock(static_cast<const GumboNode*>(children.data[i]))) {
            return true;
        }
    }
    return false;
}

// Walks the tree in document order, so the text parts join in reading order, and adds to holdings
// as it goes. Comments fall to the default branch and add nothing.
void collect(const GumboNode* node, const GumboNode* parent, Holdings& holdings) {
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        // Decoding first lets isSpace see white space outside ASCII too. A no-break space counts
        // as white space here, so two of them followed by x add only x.
        for (const QChar c : QString::fromUtf8(node->v.text.text)) {
            if (!c.isSpace()) {
                holdings.text += QString(c).toStdString();
            }
        }
        return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        break;
    default:
        return;
    }
    // The root has no parent and is the parser's own html element, not part of the fragment, so it
    // is not counted. A bare wrapper is passed over the same way, but its children are still
    // visited below.
    if (parent != nullptr && !isBareWrapper(node, parent)) {
        ++holdings.elements[nameOf(node)];
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned int i = 0; i < attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
            ++holdings.attributes[{a->name, a->value}];
        }
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        collect(static_cast<const GumboNode*>(children.data[i]), node, holdings);
    }
}

Holdings holdingsOf(const std::string& html) {
    GumboOptions options = kGumboDefaultOptions;
    // Parsing in the context of body reads the markup as the inside of a page, so no head or body
    // element is made up and counted.
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    Holdings holdings;
    collect(output->root, nullptr, holdings);
    // Names, values and text were copied into strings by collect, so nothing in holdings points
    // into the tree freed here. The options must be the ones used for parsing, since they carry
    // the deallocator.
    gumbo_destroy_output(&options, output);
    return holdings;
}

std::string typedAtTheEnd(const std::string& html, const QString& typed) {
    RichTextEditor editor(html);
    QTextEdit* area = editor.area();
    area->moveCursor(QTextCursor::End);
    for (const QChar c : typed) {
        // The key code is 0 because the editor inserts the event's text, which spares a mapping
        // from letters such as Ж to keys. sendEvent delivers at once, so the event can live on the
        // stack.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(area, &press);
    }
    // Shows that the key press reached the editor and counted as an edit before the content is
    // read back.
    EXPECT_TRUE(editor.isModified());
    return editor.content();
}

// Runs the reader and writer on a bare document, with no editor and no edit, so a difference in
// the result comes from those two alone. The document is prepared before it is filled, and the
// images the reader returns belong with that document when it is written.
std::string readAndWritten(const std::string& html) {
    QTextDocument document;
    prepareContentDocument(document);
    const ContentImages images = readContent(document, html, 1);
    return writeContent(document, images);
}

TEST(ContentRoundTripTest, AnEditKeepsEveryElementAttributeAndText) {
    const std::vector<Fragment> fragments = corpus();
    // Without this a missing or cut corpus would leave the loop with little or nothing to do and
    // the test would pass.
    ASSERT_GT(fragments.size(), 20u);
    for (const Fragment& fragment : fragments) {
        SCOPED_TRACE(fragment.name);
        const std::string written = typedAtTheEnd(fragment.html, QStringLiteral("Ж"));
        SCOPED_TRACE(written);
        const Holdings before = holdingsOf(fragment.html);
        const Holdings after = holdingsOf(written);
        for (const auto& [name, count] : before.elements) {
            // At least as many, not exactly: the written content may add elements of its own, but
            // may not lose one. The count test comes first because at throws for a name that is
            // absent.
            EXPECT_GE(after.elements.count(name) ? after.elements.at(name) : 0, count)
                << "element <" << name << ">";
        }
        for (const auto& [attribute, count] : before.attributes) {
            EXPECT_GE(after.attributes.count(attribute) ? after.attributes.at(attribute) : 0, count)
                << "attribute " << attribute.first << "=\"" << attribute.second << "\"";
        }
        // Text is held to equality, so lost, doubled or reordered characters all fail. A fragment
        // reading "a b" gives "ab" before and must give "abЖ" after.
        EXPECT_EQ(after.text, before.text + "Ж");
        // Saved once more, nothing changes: what one save kept, the next keeps too.
        EXPECT_EQ(readAndWritten(written), written);
    }
}

} // namespace

namespace {

TEST(ContentRoundTripTest, AnElementKeptWholeIsSelectedAndDeletedAsOneUnit) {
    const std::string details = "<details open><summary>Итог</summary><p>скрыто</p></details>";
    RichTextEditor editor("<div>до</div>" + details + "<div>после</div>");
    QTextEdit* area = editor.area();
    area->moveCursor(QTextCursor::Start);
    // From the start of the first block, Down reaches the block that stands for the details, and
    // one step right with Shift then selects all of it as a single object replacement character.
    QTest::keyClick(area, Qt::Key_Down);
    QTest::keyClick(area, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(area->textCursor().selectedText(), QString(QChar::ObjectReplacementCharacter));
    QTest::keyClick(area, Qt::Key_Delete);
    // Deleting takes the object but leaves its block, which is written as an empty div with a line
    // break.
    EXPECT_EQ(editor.content(), "<div>до</div><div><br></div><div>после</div>");
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    // One undo must bring back the markup character for character, the open attribute and the
    // hidden paragraph included.
    EXPECT_EQ(editor.content(), "<div>до</div>" + details + "<div>после</div>");
}

} // namespace

namespace {

// Fragments built at random from the elements, attributes and text shapes real notes hold,
// some left with end tags missing: the same property must hold for each.
class FragmentMaker final {
public:
    // The seed fixes the whole sequence of draws, so the same seed yields the same fragments in
    // the same order. A draw added or removed anywhere below changes everything made after it.
    explicit FragmentMaker(unsigned seed)
        : m_state(seed) {}

    std::string fragment() {
        std::string out;
        // One to five top-level pieces. With the seed 2026 the first draw is 35688, which modulo 5
        // is 3, so the first fragment has four.
        const int blocks = 1 + below(5);
        for (int i = 0; i < blocks; ++i) {
            element(out, 0);
        }
        return out;
    }

private:
    unsigned below(unsigned n) {
        // A linear congruential step that relies on unsigned wrap-around. The result, from 0 to n
        // - 1, is taken from the upper bits because the low bits of such a generator repeat after
        // short cycles. n must not be 0.
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 16) % n;
    }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

    void text(std::string& out) {
        static const char* const kTexts[] = {
            "текст",         "два  пробела",   " ведущий", "хвост ", "&amp; &lt;тег&gt;",
            "&nbsp;&nbsp;x", "x\ty",           "😀",        "ёлка",   "a\nb",
            "&#169; &copy;", "long words here"};
        out += pick(kTexts);
    }

    void attributes(std::string& out, bool editorsOwn) {
        // When editorsOwn is set, half the elements stay bare, which is what lets plain p and div
        // wrappers turn up as well.
        if (editorsOwn && below(2) == 0) {
            return;
        }
        static const char* const kAttributes[] = {" class=\"note\"",
                                                  " id=\"a1\"",
                                                  " style=\"color: red\"",
                                                  " title=\"подсказка\"",
                                                  " data-x=\"1\"",
                                                  " dir=\"ltr\"",
                                                  " style=\"background-color: #fbbf2440\"",
                                                  " lang=\"ru\""};
        // One or two picks, which may share a name, such as two styles. The parser keeps only the
        // first of a repeated attribute, and the expected counts come from the parsed fragment, so
        // the dropped one is not asked for.
        const int count = 1 + int(below(2));
        for (int i = 0; i < count; ++i) {
            out += pick(kAttributes);
        }
    }

    void element(std::string& out, int depth) {
        static const char* const kInline[] = {"b",    "strong", "i",     "em",  "u",    "s",
                                              "del",  "ins",    "sub",   "sup", "mark", "code",
                                              "span", "abbr",   "small", "kbd", "q",    "x-tag"};
        static const char* const kBlock[] = {"div",   "p",       "h1",     "h2",      "h3",
                                             "h5",    "ul",      "ol",     "pre",     "blockquote",
                                             "table", "details", "figure", "section", "dl"};
        // Bounds the recursion: calls at depth 5 write text and go no deeper. Above that, one call
        // in three ends in text too.
        if (depth > 4 || below(3) == 0) {
            text(out);
            return;
        }
        // Images, links and breaks take one draw in six each and return before the end tag step
        // below. The other half goes on to a nested element.
        switch (below(6)) {
        case 0: {
            static const char* const kImages[] = {
                "<img src=\"https://example.com/a.png\" alt=\"a\">", "<img src=\"rel.png\">",
                "<img alt=\"без адреса\">", "<img src=\"data:image/png;base64,AAAA\">"};
            out += pick(kImages);
            return;
        }
        case 1: {
            static const char* const kLinks[] = {"https://example.com/", "/relative", "#top",
                                                 "mailto:me@example.com", "javascript:x()"};
            out += std::string("<a href=\"") + pick(kLinks) + "\">";
            text(out);
            out += "</a>";
            return;
        }
        case 2:
            out += below(2) ? "<br>" : "<hr>";
            return;
        default:
            break;
        }
        // Nothing stops a block from landing inside an inline element or a paragraph. The parser
        // settles such nesting, and the test compares what it made of it, not the raw markup.
        const bool block = below(2) == 0;
        const std::string tag = block ? pick(kBlock) : pick(kInline);
        out += "<" + tag;
        attributes(out, true);
        out += ">";
        if (tag == "ul" || tag == "ol") {
            for (int i = 0, n = 1 + int(below(3)); i < n; ++i) {
                out += "<li>";
                element(out, depth + 1);
                // One item in five goes without its end tag, leaving the parser to close it at the
                // next item or the end of the list.
                out += below(5) ? "</li>" : "";
            }
        } else if (tag == "table") {
            for (int r = 0, rows = 1 + int(below(2)); r < rows; ++r) {
                out += "<tr>";
                for (int c = 0, cells = 1 + int(below(3)); c < cells; ++c) {
                    // Cells never get an end tag: the next cell or the end of the row closes them.
                    // The tbody is not written either, but the parser supplies it, so it is among
                    // the elements that must be kept.
                    out += below(4) ? "<td>" : "<th>";
                    element(out, depth + 1);
                }
                out += "</tr>";
            }
        } else if (tag == "details") {
            out += "<summary>итог</summary>";
            element(out, depth + 1);
        } else if (tag == "dl") {
            out += "<dt>термин</dt><dd>";
            element(out, depth + 1);
            out += "</dd>";
        } else {
            for (int i = 0, n = 1 + int(below(3)); i < n; ++i) {
                element(out, depth + 1);
            }
        }
        // One element in eight stays open, so what follows may end up inside it when parsed.
        if (below(8) != 0) {
            out += "</" + tag + ">";
        }
    }

    unsigned m_state;
};

TEST(ContentRoundTripTest, AnEditKeepsWhatRandomFragmentsHold) {
    // An unset variable reads as 0, which gives the seed 2026; setting it to 1 gives 2027 and a
    // different run.
    FragmentMaker maker(qEnvironmentVariableIntValue("QUILLARY_FRAGMENT_SEED") + 2026);
    // The separate check for being set tells an unset variable, which means 400 fragments, from an
    // explicit 0, which means none.
    for (int i = 0, n = qEnvironmentVariableIsSet("QUILLARY_FRAGMENTS")
                            ? qEnvironmentVariableIntValue("QUILLARY_FRAGMENTS")
                            : 400;
         i < n; ++i) {
        const std::string html = maker.fragment();
        // These fragments have no name, so the markup itself goes into the trace and a failure can
        // be repeated from it.
        SCOPED_TRACE(html);
        const std::string written = typedAtTheEnd(html, QStringLiteral("Ж"));
        SCOPED_TRACE(written);
        const Holdings before = holdingsOf(html);
        const Holdings after = holdingsOf(written);
        for (const auto& [name, count] : before.elements) {
            // Fatal, unlike the corpus test: the first fragment that loses something ends the run,
            // so the output shows one case and not hundreds.
            ASSERT_GE(after.elements.count(name) ? after.elements.at(name) : 0, count)
                << "element <" << name << ">";
        }
        for (const auto& [attribute, count] : before.attributes) {
            ASSERT_GE(after.attributes.count(attribute) ? after.attributes.at(attribute) : 0, count)
                << "attribute " << attribute.first << "=\"" << attribute.second << "\"";
        }
        ASSERT_EQ(after.text, before.text + "Ж");
    }
}

} // namespace
