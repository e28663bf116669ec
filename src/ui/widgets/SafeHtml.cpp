/*
 * Turns HTML into the smaller HTML that Qt's rich text shows, with pictures decoded from data:
 * addresses. sanitiseHtml parses the input with gumbo and hands the tree to a Writer, which walks
 * it with a stack of frames and asks mappingFor what becomes of an element. Colours, styles, sizes
 * and links are parsed and written anew rather than copied. For editing, editable is asked first,
 * and an element it turns down goes into the result as markup, with a numbered picture in its
 * place. The source text and the gumbo tree must outlive the walk, because slices and attribute
 * values point into them.
 */
#include "ui/widgets/SafeHtml.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <gumbo.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillary::ui {

namespace {

// ---- What each element becomes --------------------------------------------------------------

enum class Action {
    // When editing, elements with this action are kept whole by Writer::opaque before the action
    // is looked at, so dropping happens when the content is only shown.
    Drop,   // gone, with everything inside it
    Unwrap, // its content stays, the element does not
    Inline,
    Block,
    Link,
    Image,
    LineBreak,
    // A horizontal line. It closes an open run of loose text like a block, but has no content and
    // so pushes no frame.
    Rule,
};

// The name is a string literal, so a Frame can keep the pointer as its closing tag for as long as
// it likes. It stays null for the actions that write no element of that name: Drop, Unwrap, Image,
// LineBreak and Rule.
struct Mapping {
    Action action;
    const char* name = nullptr; // what Qt is given
};

// Judges by the tag alone. Whether the element is HTML at all is for the caller to check:
// Writer::element turns svg and math content away before it asks. The helpers behind editable use
// the action too, to tell blocks from inline content, so moving a tag to another action also
// changes what can be edited.
Mapping mappingFor(GumboTag tag) {
    switch (tag) {
    // Things that run, fetch, submit or only make sense to a browser.
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_MAP:
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_OUTPUT:
    case GUMBO_TAG_PROGRESS:
    case GUMBO_TAG_METER:
    case GUMBO_TAG_MENUITEM:
    case GUMBO_TAG_ISINDEX:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_SPACER:
        // The content goes too, so the text of a script or the options of a select do not turn up
        // as ordinary text. A tag moved from here to the default would show its text.
        return {Action::Drop};
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        return {Action::Inline, "b"};
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_VAR:
        return {Action::Inline, "i"};
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
        return {Action::Inline, "u"};
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
        return {Action::Inline, "s"};
    case GUMBO_TAG_SUB:
        return {Action::Inline, "sub"};
    case GUMBO_TAG_SUP:
        return {Action::Inline, "sup"};
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
        return {Action::Inline, "code"};
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_MARK:
        // A mark leaves as a span: Writer::element puts markColour in its style, which is what
        // keeps it a highlight.
        return {Action::Inline, "span"};
    case GUMBO_TAG_FONT:
        return {Action::Inline, "font"};
    case GUMBO_TAG_A:
        return {Action::Link, "a"};
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE:
        return {Action::Image};
    case GUMBO_TAG_BR:
        return {Action::LineBreak};
    case GUMBO_TAG_HR:
        return {Action::Rule};
    case GUMBO_TAG_DIV:
        return {Action::Block, "div"};
    case GUMBO_TAG_P:
        return {Action::Block, "p"};
    case GUMBO_TAG_H1:
        return {Action::Block, "h1"};
    case GUMBO_TAG_H2:
        return {Action::Block, "h2"};
    case GUMBO_TAG_H3:
        return {Action::Block, "h3"};
    case GUMBO_TAG_H4:
        return {Action::Block, "h4"};
    case GUMBO_TAG_H5:
        return {Action::Block, "h5"};
    case GUMBO_TAG_H6:
        return {Action::Block, "h6"};
    case GUMBO_TAG_UL:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_MENU:
        return {Action::Block, "ul"};
    case GUMBO_TAG_OL:
        return {Action::Block, "ol"};
    case GUMBO_TAG_LI:
        return {Action::Block, "li"};
    case GUMBO_TAG_BLOCKQUOTE:
        return {Action::Block, "blockquote"};
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
        return {Action::Block, "pre"};
    case GUMBO_TAG_TABLE:
        return {Action::Block, "table"};
    case GUMBO_TAG_CAPTION:
        return {Action::Block, "caption"};
    case GUMBO_TAG_THEAD:
        return {Action::Block, "thead"};
    case GUMBO_TAG_TBODY:
        return {Action::Block, "tbody"};
    case GUMBO_TAG_TFOOT:
        return {Action::Block, "tfoot"};
    case GUMBO_TAG_TR:
        return {Action::Block, "tr"};
    case GUMBO_TAG_TD:
        return {Action::Block, "td"};
    case GUMBO_TAG_TH:
        return {Action::Block, "th"};
    // Blocks Qt does not know: kept apart from their neighbours as plain paragraphs.
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_CENTER:
        return {Action::Block, "div"};
    default:
        // A tag gumbo does not know, or one not listed above, loses itself but keeps its text and
        // children, which are then mapped in their turn.
        return {Action::Unwrap};
    }
}

// Deeper nesting than this is unwrapped: its text still shows, and Qt's importer is spared
// structures no editor writes.
constexpr int kMaxDepth = 48;

// Marks blocks inside a quote; the document's finishing pass turns it into a block property.
constexpr const char* kQuoteState = "-qt-user-state:2";

// ---- Small text helpers -------------------------------------------------------------------

bool isSpace(char c) {
    // HTML's five white space characters. trimmed below goes further and takes off control
    // characters as well, so the two are not interchangeable.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Returns a view into the same storage, so the result lives no longer than the text given. The
// cast to unsigned matters: bytes of non-ASCII UTF-8 characters are negative where char is signed
// and would otherwise count as below 0x20 and be cut away.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) {
        s.remove_suffix(1);
    }
    return s;
}

// ASCII only and independent of the locale, so the bytes of UTF-8 text pass through unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The prefix must be given in lower case, since only the characters of the text are lowered: a
// prefix of "DATA:" would match nothing.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(s[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Appends text so that it can stand both between tags and inside a double-quoted attribute.
// Stretches without special characters are copied in one go: for a<b the loop appends a, then the
// entity for the bracket, and the last append adds b. With lineBreaks set, newlines become break
// elements, which is used for code.
void appendEscaped(std::string& out, std::string_view text, bool lineBreaks = false) {
    // Start of the stretch not yet written out. It moves past a character when that character has
    // been replaced.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* replacement = nullptr;
        switch (text[i]) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            replacement = "&quot;";
            break;
        case '\n':
            // Qt splits a <pre> into one block per line; a line break keeps the code in one.
            replacement = lineBreaks ? "<br>" : nullptr;
            break;
        default:
            break;
        }
        if (replacement != nullptr) {
            out.append(text.substr(plain, i - plain));
            out.append(replacement);
            plain = i + 1;
        }
    }
    // The rest after the last replacement, or the whole text when nothing needed one.
    out.append(text.substr(plain));
}

// The value belongs to the gumbo tree and is gone once the output is destroyed. Null means the
// attribute is absent, while an empty attribute gives an empty string.
const char* attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
    return a != nullptr ? a->value : nullptr;
}

// A missing attribute and an empty one both come back as an empty view, for callers that treat
// them alike.
std::string_view attributeText(const GumboNode* node, const char* name) {
    const char* value = attribute(node, name);
    return value != nullptr ? trimmed(value) : std::string_view();
}

// Reads a whole number, with or without "px", and brings it into the range. For 1 to 64, "3" and
// "3px" give 3, "0" gives 1 and "65" gives 64. A missing value, a sign, a fraction or a percentage
// gives nothing, so "50%" as a width leaves the picture's size to the other values.
std::optional<int> smallNumber(const char* value, int lowest, int highest) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string_view s = trimmed(value);
    int n = 0;
    std::size_t i = 0;
    // The test against highest stops the sum soon after it leaves the range, so a long row of
    // digits cannot overflow the int.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && n <= highest; ++i) {
        n = n * 10 + (s[i] - '0');
    }
    if (i == 0 || (i < s.size() && s.substr(i) != "px")) {
        return std::nullopt;
    }
    return std::clamp(n, lowest, highest);
}

// ---- Colours and style declarations --------------------------------------------------------

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lower(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// Reads the digits after the hash in CSS order: red, green, blue, then alpha. Alpha stays 255 when
// the text has three or six digits.
std::optional<QColor> hexColour(std::string_view hex) {
    const std::size_t n = hex.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) {
        return std::nullopt;
    }
    int channels[4] = {0, 0, 0, 255};
    const std::size_t width = n <= 4 ? 1 : 2;
    for (std::size_t c = 0; c * width < n; ++c) {
        int value = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const int d = hexDigit(hex[c * width + k]);
            if (d < 0) {
                return std::nullopt;
            }
            value = value * 16 + d;
        }
        // A single digit stands for itself doubled, and multiplying by 17 does that: f is 15, and
        // 15 * 17 is 255; 8 gives 136, which is 0x88.
        channels[c] = width == 1 ? value * 17 : value;
    }
    return QColor(channels[0], channels[1], channels[2], channels[3]);
}

// Reads an unsigned decimal such as "12", ".5" or "50%". The percent sign is taken off and
// reported through the flag, so "50%" gives 50 and the caller divides. Signs and exponents are
// turned down.
std::optional<double> cssNumber(std::string_view s, bool& percent) {
    percent = !s.empty() && s.back() == '%';
    if (percent) {
        s.remove_suffix(1);
    }
    if (s.empty() || s.size() > 12) {
        return std::nullopt;
    }
    double value = 0;
    // Zero while the digits before the point are read, afterwards the weight of the next decimal.
    // For "0.25" it goes from 0.1 to 0.01, adding 0.2 and then 0.05. Being nonzero after the first
    // point, it also makes a second point fail.
    double scale = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// Takes what stands between the brackets of rgb() or rgba(). Spaces, commas and slashes all
// separate, so "255, 0, 0, 0.5" and "255 0 0 / 50%" give the same colour. Three or four parts are
// needed, whichever of the two names was used.
std::optional<QColor> functionalColour(std::string_view body) {
    std::string_view parts[4];
    int count = 0;
    std::size_t i = 0;
    while (i < body.size()) {
        while (i < body.size() && (isSpace(body[i]) || body[i] == ',' || body[i] == '/')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < body.size() && !isSpace(body[i]) && body[i] != ',' && body[i] != '/') {
            ++i;
        }
        if (i > start) {
            if (count == 4) {
                return std::nullopt;
            }
            parts[count++] = body.substr(start, i - start);
        }
    }
    if (count < 3) {
        return std::nullopt;
    }
    int channels[4] = {0, 0, 0, 255};
    for (int c = 0; c < count; ++c) {
        bool percent = false;
        const std::optional<double> v = cssNumber(parts[c], percent);
        if (!v) {
            return std::nullopt;
        }
        // Brings the parts to a fraction of one. A plain colour channel counts out of 255 but a
        // plain alpha is a fraction already, which is why the fourth part is treated apart.
        const double unit = c == 3 ? (percent ? *v / 100 : *v) : (percent ? *v / 100 : *v / 255);
        // Values out of range are clamped, so 300 becomes 255, and adding a half rounds: an alpha
        // of 0.5 is 127.5 and becomes 128.
        channels[c] = static_cast<int>(std::clamp(unit, 0.0, 1.0) * 255 + 0.5);
    }
    return QColor(channels[0], channels[1], channels[2], channels[3]);
}

// A CSS colour in the forms people and editors write (#rgb, #rrggbbaa, rgb(), rgba(), names),
// or nothing for anything else.
std::optional<QColor> parseColour(std::string_view value) {
    value = trimmed(value);
    // The longest accepted forms are short, so long values are turned away before they are copied
    // and lowered.
    if (value.empty() || value.size() > 40) {
        return std::nullopt;
    }
    if (value.front() == '#') {
        return hexColour(value.substr(1));
    }
    const std::string v = lowered(value);
    for (std::string_view prefix : {std::string_view("rgba("), std::string_view("rgb(")}) {
        if (v.starts_with(prefix) && v.back() == ')') {
            return functionalColour(
                std::string_view(v).substr(prefix.size(), v.size() - prefix.size() - 1));
        }
    }
    // Only plain letters go on to Qt's name lookup, because Qt's own parser also takes hash forms,
    // whose eight-digit order differs from the CSS one handled above.
    if (!std::all_of(v.begin(), v.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        return std::nullopt;
    }
    const QColor named = QColor::fromString(QLatin1StringView(v.data(), qsizetype(v.size())));
    return named.isValid() ? std::optional<QColor>(named) : std::nullopt;
}

// Qt reads eight-digit colours as #AARRGGBB, the other way round from CSS.
void appendColour(std::string& out, const QColor& colour) {
    // An opaque colour is written with six digits. A translucent one gets its alpha in front: the
    // CSS value #fde04759 is written as #59fde047.
    const QString name = colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    out.append(name.toLatin1().constData());
}

// Compares exactly, so callers lower and trim the value first when case and spaces should not
// matter.
bool oneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Keeps the declarations of `css` this program shows, each rewritten from its parsed value, so
// nothing of the original text (urls, escapes, expressions, comments) reaches Qt.
void appendDeclarations(std::string& out, std::string_view css) {
    std::size_t start = 0;
    while (start < css.size()) {
        std::size_t end = css.find(';', start);
        if (end == std::string_view::npos) {
            end = css.size();
        }
        const std::string_view declaration = css.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string property = lowered(trimmed(declaration.substr(0, colon)));
        std::string value = lowered(trimmed(declaration.substr(colon + 1)));
        if (value.ends_with("!important")) {
            // The mark is ten characters long. "red !important" has 14, which leaves "red " and,
            // after trimming, a length of 3. The value was trimmed before, so cutting its end is
            // enough.
            value.resize(trimmed(std::string_view(value).substr(0, value.size() - 10)).size());
        }
        if (property == "color") {
            if (const auto colour = parseColour(value)) {
                out.append("color:");
                appendColour(out, *colour);
                out.push_back(';');
            }
        } else if (property == "background-color" || property == "background") {
            // Only a plain colour: never an image, whatever the shorthand holds.
            if (const auto colour = parseColour(value)) {
                out.append("background-color:");
                appendColour(out, *colour);
                out.push_back(';');
            }
        } else if (property == "font-weight") {
            if (oneOf(value, {"normal", "bold", "bolder", "lighter", "100", "200", "300", "400",
                              "500", "600", "700", "800", "900"})) {
                out.append("font-weight:").append(value).push_back(';');
            }
        } else if (property == "font-style") {
            if (oneOf(value, {"normal", "italic", "oblique"})) {
                out.append("font-style:").append(value).push_back(';');
            }
        } else if (property == "text-decoration" || property == "text-decoration-line") {
            // The words kept are gathered here, so one that is not known does not cost the others:
            // "underline wavy red" becomes "underline".
            std::string lines;
            std::size_t i = 0;
            while (i < value.size()) {
                // With no further space find gives npos, and the minimum turns that into the end
                // of the value, so the last word is taken too. Two spaces in a row give an empty
                // word, which is not in the list.
                const std::size_t next = std::min(value.find(' ', i), value.size());
                const std::string_view word = std::string_view(value).substr(i, next - i);
                if (oneOf(word, {"none", "underline", "line-through", "overline"})) {
                    lines.append(lines.empty() ? "" : " ").append(word);
                }
                i = next + 1;
            }
            if (!lines.empty()) {
                out.append("text-decoration:").append(lines).push_back(';');
            }
        } else if (property == "text-align") {
            if (value == "start") {
                // Maps the direction-dependent words as for text that runs from left to right,
                // before the check below, which does not know them.
                value = "left";
            } else if (value == "end") {
                value = "right";
            }
            if (oneOf(value, {"left", "right", "center", "justify"})) {
                out.append("text-align:").append(value).push_back(';');
            }
        }
    }
}

// ---- Links and images ------------------------------------------------------------------------

// The address a link may keep, already encoded, or nothing. Tabs and line breaks inside the
// scheme and control characters around it are what browsers ignore, so they are ignored here
// too before the scheme is judged.
std::optional<std::string> safeHref(const char* raw) {
    if (raw == nullptr) {
        return std::nullopt;
    }
    std::string cleaned;
    for (const char* p = raw; *p != '\0'; ++p) {
        if (*p != '\t' && *p != '\n' && *p != '\r') {
            cleaned.push_back(*p);
        }
    }
    const std::string_view href = trimmed(cleaned);
    // The first of these four characters tells whether there is a scheme. In "page/a:b" the slash
    // comes first, so the colon belongs to a path and the address is relative; in "#top" the hash
    // comes first.
    const std::size_t colon = href.find_first_of(":/?#");
    if (colon == std::string_view::npos || href[colon] != ':') {
        return std::nullopt; // relative: there is nothing it could be relative to
    }
    const std::string scheme = lowered(href.substr(0, colon));
    // An allow list: a scheme not named here gives nothing, and Writer::element then writes the
    // link's content without the link.
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        return std::nullopt;
    }
    const QUrl url(QString::fromUtf8(href.data(), qsizetype(href.size())), QUrl::TolerantMode);
    // The scheme alone is not enough: isOpenableLink also wants a host, or for mailto an address
    // after the colon.
    if (!isOpenableLink(url)) {
        return std::nullopt;
    }
    // The encoded form can differ from the text given, for example when a space turns into %20. It
    // still needs escaping for the attribute it goes into, as ampersands remain.
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// The raster format `bytes` are in, told by their first bytes, as the name of Qt's decoder for
// it; nothing for anything else. SVG above all is never decoded: Qt's SVG decoder opens the
// files a picture names inside it.
const char* rasterFormat(const QByteArray& bytes) {
    // Checks the length before it compares, so empty or very short data matches nothing instead of
    // being read past its end.
    const auto has = [&bytes](std::string_view magic, qsizetype at = 0) {
        return bytes.size() >= at + qsizetype(magic.size()) &&
               std::string_view(bytes.constData() + at, magic.size()) == magic;
    };
    if (has("\x89PNG\r\n\x1a\n")) {
        return "png";
    }
    if (has("\xff\xd8\xff")) {
        return "jpeg";
    }
    if (has("GIF87a") || has("GIF89a")) {
        return "gif";
    }
    // RIFF is a container for other kinds of data as well; what it holds is named after the
    // four-byte tag and a four-byte length, at offset 8.
    if (has("RIFF") && has("WEBP", 8)) {
        return "webp";
    }
    if (has("BM")) {
        return "bmp";
    }
    return nullptr;
}

// Hands a decoder the bytes of one image until the content's time for decoding is up, and
// then fails every read, which ends any decoder at its next read.
class TimedBuffer final : public QIODevice {
public:
    // Keeps a reference to the bytes, which must outlive the device, and its own copy of the
    // deadline, which ends at the same moment as the one it was copied from.
    TimedBuffer(const QByteArray& bytes, const QDeadlineTimer& deadline)
        : m_bytes(bytes)
        , m_deadline(deadline) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    // Lets the caller tell a picture that ran out of time from a complete one, since a decoder may
    // still return what it had read so far.
    bool timedOut() const { return m_timedOut; }

protected:
    // The deadline is looked at once per read, so a decoder at work between two reads is not
    // interrupted until it asks for more.
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_deadline.hasExpired()) {
            m_timedOut = true;
            return -1;
        }
        // What is left after the current position, at most what was asked for. At the end of the
        // data it is 0, and memcpy then copies nothing.
        const qint64 n = std::clamp<qint64>(m_bytes.size() - pos(), 0, maxSize);
        std::memcpy(data, m_bytes.constData() + pos(), std::size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& m_bytes;
    QDeadlineTimer m_deadline;
    bool m_timedOut = false;
};

// What is left of the content's budget for decoding its images.
struct Budget {
    // Pixels that may still be decoded. It is shared by the pictures of one content, so many
    // middling pictures use it up just as one large one does.
    qint64 pixels;
    // A fixed moment rather than a duration, so the time spent on the walk between two pictures
    // counts as well.
    QDeadlineTimer deadline;
};

// Gives a picture when the address is base64 data in one of the listed raster formats, within the
// limits and decoded in time. Otherwise it gives nothing and Writer::image writes the placeholder.
// The checks run from cheap to costly: header, length, first bytes, dimensions, then pixels.
std::optional<QImage> decodeDataImage(const char* raw, Budget& budget) {
    if (raw == nullptr) {
        return std::nullopt;
    }
    const std::string_view src = trimmed(raw);
    if (!startsWithNoCase(src, "data:")) {
        return std::nullopt;
    }
    const std::size_t comma = src.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    // The part between "data:" and the comma, for example "image/png;base64". The prefix holds no
    // comma, so the length taken here cannot be negative.
    const std::string header = lowered(src.substr(5, comma - 5));
    const std::size_t semicolon = header.find(';');
    // The type ends at the first semicolon. Parameters between it and the final ";base64" are let
    // through unread.
    const std::string_view type = std::string_view(header).substr(0, semicolon);
    if (semicolon == std::string::npos || !header.ends_with(";base64") ||
        !oneOf(type,
               {"image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp", "image/bmp"})) {
        return std::nullopt;
    }
    const std::string_view payload = src.substr(comma + 1);
    // Four base64 characters carry three bytes, so this estimates the decoded size before anything
    // is copied or decoded. White space is counted here too, and the exact size is checked after
    // decoding.
    if (payload.size() / 4 * 3 > static_cast<std::size_t>(kMaxImageBytes) + 3) {
        return std::nullopt;
    }
    // Editors wrap long data over several lines. The breaks are taken out first because the strict
    // decoding below fails on a character that is not base64.
    QByteArray encoded;
    encoded.reserve(qsizetype(payload.size()));
    for (char c : payload) {
        if (!isSpace(c)) {
            encoded.push_back(c);
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxImageBytes) {
        return std::nullopt;
    }
    const char* format = rasterFormat(decoded.decoded);
    // With the time used up, no further picture starts decoding and the rest of them become
    // placeholders.
    if (format == nullptr || budget.deadline.hasExpired()) {
        return std::nullopt;
    }
    TimedBuffer device(decoded.decoded, budget.deadline);
    // Without QIODevice's own buffer the reads go to readData, where the deadline is checked.
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Only the decoder of the sniffed format may read the bytes: Qt would otherwise ask every
    // decoder it has, the SVG one among them, whether they are its own.
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Qt takes this limit in megabytes. It is worked out at four bytes a pixel and raised by one
    // to make up for the integer division: 40 million pixels would give 152 + 1 = 153.
    reader.setAllocationLimit(int(kMaxImagePixels * 4 / (1024 * 1024)) + 1);
    // The dimensions are asked for before the pixels, so a small file that declares a huge picture
    // is turned away without being decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() ||
        qint64(size.width()) * size.height() > std::min(kMaxImagePixels, budget.pixels)) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull() || device.timedOut()) {
        return std::nullopt; // a picture cut short is not shown as if it were whole
    }
    // Charged after a successful decode: a picture of 1000 by 500 takes 500000 pixels off the
    // budget. The size check above keeps the budget from being overdrawn by a picture larger than
    // what is left.
    budget.pixels -= qint64(image.width()) * image.height();
    return image;
}

// ---- What the editor can write back --------------------------------------------------------

bool onlyAttributes(const GumboNode* node, std::initializer_list<std::string_view> allowed) {
    const GumboVector& attributes = node->v.element.attributes;
    for (unsigned int i = 0; i < attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (!oneOf(a->name, allowed)) {
            return false;
        }
    }
    return true;
}

// Comments count as white space here, so a comment between list items does not stop the list from
// being edited.
bool isWhitespaceNode(const GumboNode* node) {
    return node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_COMMENT;
}

// A code block the editor holds as typed: text, in at most one bare <code>.
bool isPlainCode(const GumboNode* pre) {
    const GumboVector& children = pre->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
            continue;
        }
        if (child->type != GUMBO_NODE_ELEMENT || child->v.element.attributes.length != 0) {
            return false;
        }
        if (child->v.element.tag != GUMBO_TAG_CODE || children.length > 3) {
            return false;
        }
        const GumboVector& inner = child->v.element.children;
        for (unsigned int k = 0; k < inner.length; ++k) {
            const auto* node = static_cast<const GumboNode*>(inner.data[k]);
            if (node->type != GUMBO_NODE_TEXT && node->type != GUMBO_NODE_WHITESPACE) {
                return false;
            }
        }
    }
    return true;
}

bool isListElement(const GumboNode* node) {
    return node != nullptr && node->type == GUMBO_NODE_ELEMENT &&
           (node->v.element.tag == GUMBO_TAG_UL || node->v.element.tag == GUMBO_TAG_OL);
}

// A list item the editor keeps as it is: inline content, and lists nested in it.
bool isPlainItem(const GumboNode* item) {
    // An item outside a list fails, as does one with attributes such as a value. Writer::element
    // reaches this both through the list, which asks about its items, and again for the item
    // itself.
    if (item->type != GUMBO_NODE_ELEMENT || item->v.element.tag != GUMBO_TAG_LI ||
        item->v.element.attributes.length != 0 || !isListElement(item->parent)) {
        return false;
    }
    const GumboVector& children = item->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        // Nested lists and text pass at this point. A nested list is judged by editable when the
        // walk gets to it, so an outer list can be edited around an inner one that is kept whole.
        if (child->type != GUMBO_NODE_ELEMENT || isListElement(child)) {
            continue;
        }
        const Action action = mappingFor(child->v.element.tag).action;
        if (action == Action::Block || action == Action::Rule) {
            return false;
        }
    }
    return true;
}

bool isVoidElement(GumboTag tag);

// The inline formats of which one inside another says nothing more: the editor would write the
// inner one away.
int formatKind(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        return 1;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
        return 2;
    case GUMBO_TAG_U:
        return 3;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
        return 4;
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
        return 5;
    case GUMBO_TAG_MARK:
        return 6;
    case GUMBO_TAG_CODE:
        return 7;
    default:
        return 0;
    }
}

// Call it only for a tag whose formatKind is not zero: with zero it would match the first ancestor
// that is no format either.
bool insideTheSameFormat(const GumboNode* node) {
    const int kind = formatKind(node->v.element.tag);
    int steps = 0;
    for (const GumboNode* up = node->parent; up != nullptr && up->type == GUMBO_NODE_ELEMENT;
         up = up->parent) {
        // Beyond kMaxDepth ancestors the answer is yes as well, which keeps the element whole and
        // puts an end to the climb in very deep markup.
        if (formatKind(up->v.element.tag) == kind || ++steps > kMaxDepth) {
            return true;
        }
    }
    return false;
}

// A quotation shows in italics, one level deep: italics and quotations inside it would be lost.
bool isPlainQuote(const GumboNode* quote) {
    // A list of elements still to look into, instead of recursion, so deep nesting does not use up
    // the call stack. Only elements are pushed, which makes reading the element part of a node
    // valid.
    std::vector<const GumboNode*> pending{quote};
    while (!pending.empty()) {
        const GumboNode* n = pending.back();
        pending.pop_back();
        const GumboVector& children = n->v.element.children;
        for (unsigned int i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type != GUMBO_NODE_ELEMENT) {
                continue;
            }
            const GumboTag tag = child->v.element.tag;
            // Besides quotations and italics this turns down lists, tables, code blocks and
            // horizontal lines at any depth. Paragraphs, bold and links inside the quotation pass
            // and are judged on their own later.
            if (tag == GUMBO_TAG_BLOCKQUOTE || formatKind(tag) == 2 || tag == GUMBO_TAG_UL ||
                tag == GUMBO_TAG_OL || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_TABLE ||
                tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_HR) {
                return false;
            }
            pending.push_back(child);
        }
    }
    return true;
}

bool editable(const GumboNode* node);

// Checks the children for one level of a table and passes them on to the level below. Comments
// fail here, unlike in lists, so a comment between two cells keeps the whole table from being
// edited.
bool onlyWhitespaceOr(const GumboNode* node, GumboTag tag, bool (*fits)(const GumboNode*)) {
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_WHITESPACE) {
            continue;
        }
        if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != tag || !fits(child)) {
            return false;
        }
    }
    return true;
}

// A span of cells in the form the editor writes it: a plain number above one.
bool plainSpan(const GumboNode* cell, const char* name) {
    const char* value = attribute(cell, name);
    if (value == nullptr) {
        return true;
    }
    const std::optional<int> n = smallNumber(value, 1, 64);
    return n && *n > 1 && std::to_string(*n) == value;
}

// A cell the editor holds as it is: text and inline elements it writes.
bool isPlainCell(const GumboNode* cell) {
    // Says nothing about the inline elements in the cell: the walk asks editable about them one by
    // one and can keep a single one whole while the table stays editable.
    if (!onlyAttributes(cell, {"colspan", "rowspan"}) || !plainSpan(cell, "colspan") ||
        !plainSpan(cell, "rowspan")) {
        return false;
    }
    const GumboVector& children = cell->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT) {
            const Action action = mappingFor(child->v.element.tag).action;
            if (action == Action::Block || action == Action::Rule) {
                return false;
            }
        }
    }
    return true;
}

bool isPlainRow(const GumboNode* row) {
    // The one kind of cell accepted is td, so a header cell makes the row, and with it the table,
    // go through the editor whole.
    return row->v.element.attributes.length == 0 &&
           onlyWhitespaceOr(row, GUMBO_TAG_TD, isPlainCell);
}

bool isPlainBody(const GumboNode* body) {
    return body->v.element.attributes.length == 0 &&
           onlyWhitespaceOr(body, GUMBO_TAG_TR, isPlainRow);
}

// A table of rows of cells, nothing else: Qt's document holds it and the editor writes it
// back in the same form.
bool isPlainTable(const GumboNode* table) {
    // Follows the table down to its cells before the walk writes its first tag, so a table is
    // either editable in its structure or kept in one piece. The HTML parser puts rows without a
    // body into one, so looking for tbody covers tables written without it.
    if (table->v.element.attributes.length != 0) {
        return false;
    }
    const GumboVector& children = table->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_WHITESPACE) {
            continue;
        }
        if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_TBODY ||
            !isPlainBody(child)) {
            return false;
        }
    }
    return true;
}

// Two links to one address side by side read as one run of linked text: the second is kept
// whole so that it stays a link of its own.
bool followsTheSameLink(const GumboNode* link) {
    // Works in two steps: climb to the node that comes just before the link in the text, then go
    // down its last children to see whether it ends in a link. With link one followed by a bold
    // element that starts with link two, the climb leaves the bold element and finds link one.
    const char* href = attribute(link, "href");
    // The node the text runs on from: the sibling before, or before the inline element
    // around, up to the block.
    const GumboNode* node = link;
    const GumboNode* before = nullptr;
    while (before == nullptr) {
        const GumboNode* parent = node->parent;
        if (parent == nullptr || parent->type != GUMBO_NODE_ELEMENT) {
            return false;
        }
        if (node->index_within_parent > 0) {
            // Takes the nearest sibling whatever it is. If that is text, even a single space, the
            // loop below does not run and the links count as apart.
            before = static_cast<const GumboNode*>(
                parent->v.element.children.data[node->index_within_parent - 1]);
        } else if (mappingFor(parent->v.element.tag).action == Action::Block) {
            // The link opens its block, so no text on the same line comes before it.
            return false;
        } else {
            node = parent;
        }
    }
    // Its last text lies in a link to the same address?
    for (int depth = 0;
         before != nullptr && before->type == GUMBO_NODE_ELEMENT && depth < kMaxDepth; ++depth) {
        if (before->v.element.tag == GUMBO_TAG_A) {
            const char* other = attribute(before, "href");
            // Addresses are compared as given, without being parsed. Links without an address
            // match nothing.
            return other != nullptr && href != nullptr && std::strcmp(other, href) == 0;
        }
        const GumboVector& children = before->v.element.children;
        before = children.length > 0
                     ? static_cast<const GumboNode*>(children.data[children.length - 1])
                     : nullptr;
    }
    return false;
}

// Used for inline code, which the editor holds as text alone. Even a comment inside makes the
// answer no.
bool holdsOnlyText(const GumboNode* node) {
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto type = static_cast<const GumboNode*>(children.data[i])->type;
        if (type != GUMBO_NODE_TEXT && type != GUMBO_NODE_WHITESPACE) {
            return false;
        }
    }
    return true;
}

// A first-level heading is bold already: bold in it says nothing the document can hold.
bool insideFirstHeading(const GumboNode* node) {
    // The climb ends at the nearest block, so a block between the heading and the node hides the
    // heading. In that case the heading fails holdsOnlyInline and is kept whole anyway.
    for (const GumboNode* up = node->parent; up != nullptr && up->type == GUMBO_NODE_ELEMENT;
         up = up->parent) {
        if (up->v.element.tag == GUMBO_TAG_H1) {
            return true;
        }
        if (mappingFor(up->v.element.tag).action == Action::Block) {
            return false;
        }
    }
    return false;
}

// Two quotations in a row read as one: the second is kept whole so that it stays its own.
bool followsAQuote(const GumboNode* quote) {
    const GumboNode* parent = quote->parent;
    if (parent == nullptr || parent->type != GUMBO_NODE_ELEMENT) {
        return false;
    }
    // Counts down to 0 with the test before the decrement, since the index is unsigned and would
    // wrap. The first quotation in its parent never enters the loop.
    for (unsigned int i = quote->index_within_parent; i-- > 0;) {
        const auto* before = static_cast<const GumboNode*>(parent->v.element.children.data[i]);
        if (before->type == GUMBO_NODE_WHITESPACE || before->type == GUMBO_NODE_COMMENT) {
            continue;
        }
        // The nearest sibling that is neither white space nor a comment decides. Text between two
        // quotations is enough to keep them apart.
        return before->type == GUMBO_NODE_ELEMENT && before->v.element.tag == GUMBO_TAG_BLOCKQUOTE;
    }
    return false;
}

bool isBlockElement(const GumboNode* node);

// Whether `node` holds only text and inline elements, as a heading must to stay one.
bool holdsOnlyInline(const GumboNode* node) {
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        // Templates have to be named because gumbo gives them a node type of their own;
        // isBlockElement counts them as blocks.
        if ((child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) &&
            isBlockElement(child)) {
            return false;
        }
    }
    return true;
}

// Whether the editor can show `node` in its own forms and write it back without losing any of
// its elements or attributes: the allow-listed elements the editor writes, with only the
// attributes it writes. Anything else travels through the editor whole.
bool editable(const GumboNode* node) {
    // Expects an element node. It judges the element itself and, where its form depends on them,
    // its children; the rest of the content is judged as the walk reaches it. Turning an element
    // down loses nothing, since Writer::opaque then stores its markup.
    if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        return false;
    }
    // Most cases below want an element without attributes, because a class or style on it could
    // not be written back.
    const bool bare = node->v.element.attributes.length == 0;
    const GumboTag tag = node->v.element.tag;
    if (node->v.element.children.length == 0 && !isVoidElement(tag) && tag != GUMBO_TAG_DIV &&
        tag != GUMBO_TAG_P && tag != GUMBO_TAG_TD) {
        return false; // an empty element leaves nothing in a document to write back from
    }
    if (formatKind(tag) != 0 && (insideTheSameFormat(node) || !holdsOnlyInline(node))) {
        return false; // said twice, or around blocks, which no format holds in a document
    }
    switch (tag) {
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        return bare && holdsOnlyInline(node);
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_P:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        // For these tags the place matters too: inside a first-level heading they are kept whole
        // instead.
        return bare && !insideFirstHeading(node);
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_U:
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_MARK:
        return bare;
    case GUMBO_TAG_CODE:
        return bare && holdsOnlyText(node);
    case GUMBO_TAG_PRE:
        return bare && isPlainCode(node);
    case GUMBO_TAG_BLOCKQUOTE:
        return bare && isPlainQuote(node) && !followsAQuote(node);
    case GUMBO_TAG_TABLE:
        return isPlainTable(node);
    case GUMBO_TAG_TBODY:
        return isPlainBody(node);
    case GUMBO_TAG_TR:
        return isPlainRow(node);
    case GUMBO_TAG_TD:
        return isPlainCell(node);
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL: {
        if (!bare) {
            return false;
        }
        const GumboVector& children = node->v.element.children;
        for (unsigned int i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            // White space and comments between the items are passed over. An item that is not
            // plain keeps the whole list from being edited, not just itself.
            if (!isWhitespaceNode(child) && !isPlainItem(child)) {
                return false;
            }
        }
        return true;
    }
    case GUMBO_TAG_LI:
        return isPlainItem(node);
    case GUMBO_TAG_A: {
        // Written back with its address as Qt gives it, and always opening in a new window.
        const char* href = attribute(node, "href");
        const std::optional<std::string> safe = safeHref(href);
        const char* target = attribute(node, "target");
        const char* rel = attribute(node, "rel");
        // The address must survive safeHref unchanged: one with a raw space comes back with %20
        // and so does not match. A missing address ends the test at safe, before the null pointer
        // would be compared. A missing target or rel is accepted.
        return onlyAttributes(node, {"href", "target", "rel"}) && safe && *safe == href &&
               holdsOnlyInline(node) && !followsTheSameLink(node) &&
               (target == nullptr || std::string_view(target) == "_blank") &&
               (rel == nullptr || std::string_view(rel) == "noopener noreferrer");
    }
    case GUMBO_TAG_IMG:
        // The values play no part here. Writer::image stores the markup of the picture as it was
        // given, whether or not it could be decoded.
        return onlyAttributes(node, {"src", "alt", "width", "height", "title"});
    case GUMBO_TAG_FONT: {
        // Only a colour in the very form the editor writes it.
        const std::optional<QColor> colour = parseColour(attributeText(node, "color"));
        // Compares with the text Qt gives for the colour, so "#ff0000" passes while "red" and
        // "#FF0000" do not. The test for an attribute comes before the last line reads it, which
        // could otherwise be null.
        return onlyAttributes(node, {"color"}) && !bare && colour && colour->alpha() == 255 &&
               holdsOnlyInline(node) &&
               colour->name(QColor::HexRgb).toStdString() == attribute(node, "color");
    }
    case GUMBO_TAG_SPAN: {
        // Only a highlight, in the very form the editor writes it.
        if (!onlyAttributes(node, {"style"}) || bare || !holdsOnlyInline(node)) {
            return false;
        }
        // Not null here: the test above has made sure that there are attributes and that none is
        // other than style.
        const std::string_view style = attribute(node, "style");
        constexpr std::string_view kPrefix = "background-color: #";
        if (!style.starts_with(kPrefix)) {
            return false;
        }
        const std::string_view hex = style.substr(kPrefix.size());
        // Steps back by one so that the hash, the last character of the prefix, is part of what
        // parseColour reads. A second declaration after the colour makes it fail.
        const std::optional<QColor> colour = parseColour(style.substr(kPrefix.size() - 1));
        // Three or four digits would be valid colours, but they are not the form written back, and
        // neither are capital letters.
        if (!colour || (hex.size() != 6 && hex.size() != 8) ||
            !std::all_of(hex.begin(), hex.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Whether an element kept whole stands as a block of its own rather than inside a line.
bool isBlockElement(const GumboNode* node) {
    // Tested first, since what follows is meant for ordinary elements. The answer decides in
    // opaque whether the picture gets a line of its own.
    if (node->type == GUMBO_NODE_TEMPLATE) {
        return true;
    }
    if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        return node->v.element.tag == GUMBO_TAG_SVG || node->v.element.tag == GUMBO_TAG_MATH;
    }
    switch (node->v.element.tag) {
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
        return true;
    default:
        break;
    }
    const Action action = mappingFor(node->v.element.tag).action;
    if (action == Action::Block || action == Action::Rule) {
        return true;
    }
    // An element of no known kind is a block when it holds one.
    const GumboVector& children = node->v.element.children;
    // Looks one level down and at HTML children only. An inline element gets here too, so a bold
    // element directly around a paragraph counts as a block.
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT &&
            child->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
            mappingFor(child->v.element.tag).action == Action::Block) {
            return true;
        }
    }
    return false;
}

// Elements that have no end tag. exactSource uses this to accept a start tag alone, serialise to
// leave the end tag out, and editable to let such an element be empty.
bool isVoidElement(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_IMAGE:
        return true;
    default:
        return false;
    }
}

// The content of these elements is not parsed for entities, so serialise must write it unescaped:
// an ampersand turned into an entity inside a script would change the script. A null parent, as
// the first step in serialise has, gives false.
bool isRawText(const GumboNode* element) {
    if (element == nullptr || element->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        return false;
    }
    switch (element->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return false;
    }
}

// gumbo describes tags by pointers into the text it parsed, and leaves them empty for elements it
// made up itself. Such a piece, or one outside the source, gives an empty view. The source must
// therefore be the very buffer that was parsed and not a copy.
std::string_view sourceSlice(std::string_view source, const GumboStringPiece& piece) {
    if (piece.data == nullptr || piece.length == 0 || piece.data < source.data() ||
        piece.data + piece.length > source.data() + source.size()) {
        return {};
    }
    return {piece.data, piece.length};
}

// Compares two nodes without their children, but makes sure they have equally many. readsBackAs
// relies on that when it steps through both lists with one index.
bool sameNode(const GumboNode* a, const GumboNode* b) {
    if (a->type != b->type) {
        return false;
    }
    if (a->type != GUMBO_NODE_ELEMENT && a->type != GUMBO_NODE_TEMPLATE) {
        return a->type == GUMBO_NODE_DOCUMENT || std::strcmp(a->v.text.text, b->v.text.text) == 0;
    }
    const GumboElement& x = a->v.element;
    const GumboElement& y = b->v.element;
    if (x.tag != y.tag || x.tag_namespace != y.tag_namespace ||
        x.attributes.length != y.attributes.length || x.children.length != y.children.length) {
        return false;
    }
    // Unknown tags share one number, so their names have to be compared as written. The gumbo call
    // narrows the whole start tag down to its name.
    if (x.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece p = x.original_tag;
        GumboStringPiece q = y.original_tag;
        gumbo_tag_from_original_text(&p);
        gumbo_tag_from_original_text(&q);
        if (p.length != q.length || std::memcmp(p.data, q.data, p.length) != 0) {
            return false;
        }
    }
    // The order counts: the same attributes in another order make the nodes differ.
    for (unsigned int i = 0; i < x.attributes.length; ++i) {
        const auto* p = static_cast<const GumboAttribute*>(x.attributes.data[i]);
        const auto* q = static_cast<const GumboAttribute*>(y.attributes.data[i]);
        if (std::strcmp(p->name, q->name) != 0 || std::strcmp(p->value, q->value) != 0) {
            return false;
        }
    }
    return true;
}

// Whether `slice`, parsed on its own, gives exactly the tree of `node`.
bool readsBackAs(std::string_view slice, const GumboNode* node) {
    GumboOptions options = kGumboDefaultOptions;
    // The same options as in sanitiseHtml, so that a difference in the trees comes from the text
    // and not from the way it was parsed.
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, slice.data(), slice.size());
    if (output == nullptr) {
        return false;
    }
    bool same = false;
    const GumboNode* root = output->root;
    // The slice must give one node at the top. A table row on its own does not: the parser ignores
    // row and cell tags outside a table, so such a slice is turned down and the row is serialised
    // instead.
    if (root != nullptr && root->type == GUMBO_NODE_ELEMENT &&
        root->v.element.children.length == 1) {
        same = true;
        std::vector<std::pair<const GumboNode*, const GumboNode*>> pending{
            {static_cast<const GumboNode*>(root->v.element.children.data[0]), node}};
        while (same && !pending.empty()) {
            const auto [a, b] = pending.back();
            pending.pop_back();
            same = sameNode(a, b);
            if (same && (a->type == GUMBO_NODE_ELEMENT || a->type == GUMBO_NODE_TEMPLATE)) {
                for (unsigned int i = 0; i < a->v.element.children.length; ++i) {
                    pending.emplace_back(
                        static_cast<const GumboNode*>(a->v.element.children.data[i]),
                        static_cast<const GumboNode*>(b->v.element.children.data[i]));
                }
            }
        }
    }
    // The second tree is needed for the comparison alone and is freed on the way out, whatever the
    // result.
    gumbo_destroy_output(&options, output);
    return same;
}

// The source bytes of `node` when every element in it was written out with its own start and
// end tags in order, so that the bytes between them are exactly the element; nothing otherwise.
std::optional<std::string_view> exactSource(std::string_view source, const GumboNode* node) {
    // The views returned point into the source. When there is no answer the caller falls back to
    // serialise, so a doubtful case costs the original spelling but not the element.
    const std::string_view start = sourceSlice(source, node->v.element.original_tag);
    const std::string_view end = sourceSlice(source, node->v.element.original_end_tag);
    // A paragraph without its end tag stops here: where it ends is known to the parser but not
    // marked in the text.
    if (start.empty() || (end.empty() && !isVoidElement(node->v.element.tag)) ||
        (end.empty() && node->v.element.children.length > 0)) {
        return std::nullopt;
    }
    if (end.empty()) {
        return start; // an element of one tag is that tag, as it was written
    }
    const char* last = end.data() + end.size();
    if (last < start.data()) {
        return std::nullopt;
    }
    // Every element inside must have come from its own tags, in order, within the range.
    std::vector<const GumboNode*> pending{node};
    // Where the last start tag seen begins. A later element whose tag lies before it was moved by
    // the parser, and the range can then not stand for the element.
    const char* at = start.data();
    while (!pending.empty()) {
        const GumboNode* n = pending.back();
        pending.pop_back();
        if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
            const std::string_view tag = sourceSlice(source, n->v.element.original_tag);
            const std::string_view close = sourceSlice(source, n->v.element.original_end_tag);
            if (tag.empty() || tag.data() < at || tag.data() + tag.size() > last ||
                (close.empty() && !isVoidElement(n->v.element.tag) &&
                 n->v.element.children.length > 0) ||
                (!close.empty() && (close.data() < tag.data() || close.data() > last))) {
                return std::nullopt;
            }
            at = tag.data();
            const GumboVector& children = n->v.element.children;
            // Pushed from last to first so that they come off the stack in document order, which
            // the check against the last tag seen depends on.
            for (unsigned int i = children.length; i-- > 0;) {
                pending.push_back(static_cast<const GumboNode*>(children.data[i]));
            }
        }
    }
    const std::string_view slice(start.data(), std::size_t(last - start.data()));
    // Malformed markup can leave an element's tags far from what the parser made of it (an
    // element rebuilt after a misnested end tag points back at the first one's tag): the slice
    // stands for the element only if it reads back as the very same tree.
    if (!readsBackAs(slice, node)) {
        return std::nullopt;
    }
    return slice;
}

std::string tagName(const GumboNode* node) {
    // Known HTML tags get their normal lower-case name. Unknown and foreign ones are taken from
    // the source, which keeps their spelling, as in svg names with capitals.
    if (node->v.element.tag != GUMBO_TAG_UNKNOWN &&
        node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
        return gumbo_normalized_tagname(node->v.element.tag);
    }
    GumboStringPiece name = node->v.element.original_tag;
    if (name.data == nullptr || name.length == 0) {
        // An unknown element without a tag in the source has no name to recover, and span carries
        // its content without changing its meaning.
        return node->v.element.tag == GUMBO_TAG_UNKNOWN
                   ? "span"
                   : gumbo_normalized_tagname(node->v.element.tag);
    }
    gumbo_tag_from_original_text(&name);
    return std::string(name.data, name.length);
}

// `node` written out again, as an HTML serialiser writes the tree the parser built: every
// element, attribute, text and comment in it.
std::string serialise(const GumboNode* node) {
    std::string out;
    // An element is visited twice, first to write its start tag and later, with closing set, its
    // end tag. The parent is carried along to tell whether text stands in a raw text element.
    struct Step {
        const GumboNode* node;
        const GumboNode* parent;
        bool closing;
    };
    std::vector<Step> steps{{node, nullptr, false}};
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        const GumboNode* n = step.node;
        switch (n->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const std::string name = tagName(n);
            if (step.closing) {
                out.append("</").append(name).push_back('>');
                break;
            }
            out.append("<").append(name);
            const GumboVector& attributes = n->v.element.attributes;
            for (unsigned int i = 0; i < attributes.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
                out.append(" ").append(a->name).append("=\"");
                appendEscaped(out, a->value);
                out.push_back('"');
            }
            out.push_back('>');
            // Void elements end here. One that has children all the same is written with an end
            // tag, so that the children are not lost.
            if (isVoidElement(n->v.element.tag) && n->v.element.children.length == 0) {
                break;
            }
            // Put on the stack before the children, so it comes off after the last of them has
            // been written out.
            steps.push_back({n, step.parent, true});
            const GumboVector& children = n->v.element.children;
            for (unsigned int i = children.length; i-- > 0;) {
                steps.push_back({static_cast<const GumboNode*>(children.data[i]), n, false});
            }
            break;
        }
        case GUMBO_NODE_COMMENT:
            out.append("<!--").append(n->v.text.text).append("-->");
            break;
        case GUMBO_NODE_CDATA:
            out.append("<![CDATA[").append(n->v.text.text).append("]]>");
            break;
        default:
            if (isRawText(step.parent)) {
                out.append(n->v.text.text);
            } else {
                appendEscaped(out, n->v.text.text);
            }
            break;
        }
    }
    return out;
}

// ---- The walk ---------------------------------------------------------------------------------

struct GumboOutputDeleter {
    // Points at the options the parse was made with, whose deallocator frees the tree. They must
    // be declared before the output so that they outlive it.
    const GumboOptions* options;
    void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};

// Makes one pass over one tree: construct it, call write once, then take. The HTML gathers in
// m_out, while pictures and kept markup go straight into the result.
class Writer final {
public:
    Writer(SafeHtml& result, std::string_view source, int generation, const ImageBudget& budget,
           HtmlPurpose purpose)
        : m_result(result)
        , m_source(source)
        , m_generation(generation)
        , m_budget{budget.pixels, QDeadlineTimer(budget.time)}
        , m_editing(purpose == HtmlPurpose::Editing) {
        const std::size_t sizeHint = source.size();
        // A quarter more than the source plus a little, since escaping and added attributes make
        // the text grow: 1000 bytes reserve 1314.
        m_out.reserve(sizeHint + sizeHint / 4 + 64);
    }

    void write(const GumboNode* root);
    // Moves the text out, so it is called once, after write.
    std::string take() { return std::move(m_out); }

private:
    // One element whose children are being written. Frames are copied and handed down, so a child
    // takes over pre and quote from its parent, unless it is itself a code block or a quotation.
    struct Frame {
        const GumboVector* children;
        // The child to write next; the frame is done when it reaches the number of children.
        unsigned int next;
        const char* close; // the element to end when the frame is done, if any
        bool topLevel;     // children sit directly in the entry, not in a block of ours
        bool pre;
        bool quote;
        // How many written elements are around the children. Unwrapped elements add a frame but no
        // depth.
        int depth;
    };

    void text(const Frame& frame, std::string_view text, bool whitespace);
    void element(const GumboNode* node, const Frame& frame);
    void beforeInline(const Frame& frame);
    void beforeBlock(const Frame& frame);
    void image(const GumboNode* node);
    void push(const GumboNode* node, const char* close, bool topLevel, bool pre, bool quote,
              int depth);
    void opaque(const GumboNode* node, const Frame& frame);

    // Its lists are filled during the walk. The html member is set by sanitiseHtml once the walk
    // is over.
    SafeHtml& m_result;
    std::string_view m_source;
    // Goes into the names of the pictures, so that two contents with different generations do not
    // share a name.
    int m_generation;
    Budget m_budget;
    bool m_editing;
    std::string m_out;
    std::vector<Frame> m_stack;
    bool m_runOpen = false; // a <div> of ours holds the loose text at the top
};

void Writer::write(const GumboNode* root) {
    m_stack.reserve(32);
    // The frame of the root writes no closing tag, as the root itself is not written, and its
    // children are at the top level.
    m_stack.push_back({&root->v.element.children, 0, nullptr, true, false, false, 0});
    while (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        if (frame.next >= frame.children->length) {
            // The end tag is written here, once the children are done. Unwrapped elements have
            // none and just leave the stack.
            if (frame.close != nullptr) {
                m_out.append("</").append(frame.close).push_back('>');
            }
            m_stack.pop_back();
            continue;
        }
        // The position moves on before the child is handled, so that the loop goes on with the
        // next sibling when the child's frame is gone.
        const auto* node = static_cast<const GumboNode*>(frame.children->data[frame.next++]);
        const Frame copy = frame; // `frame` dies if a child frame is pushed
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
            text(copy, node->v.text.text, false);
            break;
        case GUMBO_NODE_WHITESPACE:
            text(copy, node->v.text.text, true);
            break;
        case GUMBO_NODE_ELEMENT:
            element(node, copy);
            break;
        case GUMBO_NODE_TEMPLATE:
            // Shown content leaves templates out, as a browser does. An editor gets them kept as
            // markup.
            if (m_editing && !copy.pre) {
                opaque(node, copy);
            }
            break;
        default: // comments
            break;
        }
    }
    // Loose text at the very end has no block after it that would have closed its div.
    if (m_runOpen) {
        m_out.append("</div>");
    }
}

// Gathers loose inline content at the top into a div. Text, a paragraph and text again come out as
// a div, the paragraph and a second div, while text around a bold word stays together in one. Call
// it before anything inline is written, as the order of the output depends on it.
void Writer::beforeInline(const Frame& frame) {
    if (frame.topLevel && !m_runOpen) {
        m_out.append("<div>");
        m_runOpen = true;
    }
}

// The counterpart of beforeInline: call it before a block is written, or the block would land
// inside the div of the loose text. Below the top level both do nothing.
void Writer::beforeBlock(const Frame& frame) {
    if (frame.topLevel && m_runOpen) {
        m_out.append("</div>");
        m_runOpen = false;
    }
}

void Writer::text(const Frame& frame, std::string_view text, bool whitespace) {
    // White space between two top-level blocks would otherwise open a div and show as an empty
    // line. Within a run it stays, as it separates words.
    if (whitespace && frame.topLevel && !m_runOpen) {
        return;
    }
    beforeInline(frame);
    // In code newlines become breaks; elsewhere they are left for Qt to treat as white space.
    appendEscaped(m_out, text, frame.pre);
}

void Writer::push(const GumboNode* node, const char* close, bool topLevel, bool pre, bool quote,
                  int depth) {
    m_stack.push_back({&node->v.element.children, 0, close, topLevel, pre, quote, depth});
}

void Writer::element(const GumboNode* node, const Frame& frame) {
    // Foreign elements are settled by namespace first, since mappingFor knows tags only and an svg
    // can hold tags with HTML names.
    if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        if (m_editing && !frame.pre) {
            opaque(node, frame);
        }
        return; // svg and math content, wherever gumbo put it
    }
    const GumboTag tag = node->v.element.tag;
    // Comes before the mapping, so that an element which would be dropped or changed when shown is
    // kept in full for the editor. Its children are not walked, being part of the markup stored.
    if (m_editing && !frame.pre && !editable(node)) {
        opaque(node, frame);
        return;
    }
    Mapping mapping = mappingFor(tag);
    if (mapping.action == Action::Drop) {
        return;
    }
    if (frame.pre) {
        // Code shows as typed: its line breaks stay, any markup inside it does not.
        if (mapping.action == Action::LineBreak) {
            m_out.append("<br>");
        } else if (mapping.action != Action::Image && mapping.action != Action::Rule) {
            // The content goes on without the element but as code, so a bold word in code keeps
            // its text alone. Pictures and horizontal lines in code are left out.
            push(node, nullptr, false, true, frame.quote, frame.depth);
        }
        return;
    }
    // With 48 elements open, a further one is unwrapped and its text joins the element around it.
    // Breaks and pictures open no level and are still written.
    if (frame.depth >= kMaxDepth && mapping.action != Action::LineBreak &&
        mapping.action != Action::Image) {
        mapping.action = Action::Unwrap;
    }
    switch (mapping.action) {
    case Action::Unwrap:
        // Passes the top level on, so loose text in an unknown element at the top is gathered into
        // a run as if the element were not there.
        push(node, nullptr, frame.topLevel, false, frame.quote, frame.depth);
        return;
    case Action::LineBreak:
        beforeInline(frame);
        m_out.append("<br>");
        return;
    case Action::Image:
        beforeInline(frame);
        image(node);
        return;
    case Action::Rule:
        beforeBlock(frame);
        m_out.append("<hr>");
        return;
    case Action::Link: {
        const std::optional<std::string> href = safeHref(attribute(node, "href"));
        if (!href) {
            // No usable address: the link's text stays, as plain content.
            push(node, nullptr, frame.topLevel, false, frame.quote, frame.depth);
            return;
        }
        beforeInline(frame);
        m_out.append("<a href=\"");
        // Escaped because the address can hold ampersands, which are legal in it but not as they
        // stand in an attribute.
        appendEscaped(m_out, *href);
        m_out.append("\">");
        push(node, "a", false, false, frame.quote, frame.depth + 1);
        return;
    }
    case Action::Inline:
    case Action::Block:
        break;
    default:
        return;
    }

    const bool block = mapping.action == Action::Block;
    std::string attributes;
    if (tag == GUMBO_TAG_FONT) {
        if (const auto colour = parseColour(attributeText(node, "color"))) {
            attributes.append(" color=\"");
            appendColour(attributes, *colour);
            attributes.push_back('"');
        }
    } else if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
        for (const char* name : {"colspan", "rowspan"}) {
            // Spans are limited to 64, so one cell cannot make Qt lay out a vast table. A value
            // that is no number leaves the attribute out.
            if (const auto n = smallNumber(attribute(node, name), 1, 64)) {
                attributes.append(" ").append(name).append("=\"").append(std::to_string(*n));
                attributes.push_back('"');
            }
        }
    } else if (tag == GUMBO_TAG_TABLE) {
        attributes.append(" border=\"1\" cellspacing=\"0\" cellpadding=\"6\"");
    }
    // True for the quotation itself as well as for what is inside it, and handed down with the
    // frame below.
    const bool quote = frame.quote || tag == GUMBO_TAG_BLOCKQUOTE;
    std::string declarations;
    if (tag == GUMBO_TAG_MARK) {
        // Comes before the element's own style, so a background given there is the later
        // declaration.
        declarations.append("background-color:");
        appendColour(declarations, markColour());
        declarations.push_back(';');
    }
    if (const char* style = attribute(node, "style")) {
        appendDeclarations(declarations, style);
    }
    if (block && quote) {
        // Goes last because it carries no semicolon of its own. Only blocks get it, so each block
        // in a quotation is marked and not just the outer one.
        declarations.append(kQuoteState);
    }
    if (!declarations.empty()) {
        // Needs no escaping: the declarations consist of fixed words and of colours written by
        // appendColour, none of which contains a quote.
        attributes.append(" style=\"").append(declarations).push_back('"');
    }
    if (!block && attributes.empty() && (tag == GUMBO_TAG_SPAN || tag == GUMBO_TAG_FONT)) {
        // Nothing left to say: the content goes in without the element.
        push(node, nullptr, frame.topLevel, false, frame.quote, frame.depth);
        return;
    }
    if (block) {
        beforeBlock(frame);
    } else {
        beforeInline(frame);
    }
    m_out.push_back('<');
    m_out.append(mapping.name).append(attributes).push_back('>');
    const bool pre = tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING;
    // From here on the children sit in an element of ours, so they are no longer at the top level
    // and count one level deeper.
    push(node, mapping.name, false, pre, quote, frame.depth + 1);
}

// Stores the markup of an element the editor cannot hold and writes a picture that stands for it.
// The markup is the source text where that can be shown to mean the same, and the serialised tree
// otherwise.
void Writer::opaque(const GumboNode* node, const Frame& frame) {
    const std::optional<std::string_view> exact = exactSource(m_source, node);
    const std::string markup = exact ? std::string(*exact) : serialise(node);
    const bool block = isBlockElement(node);
    // The number is the place the markup is about to take in the list, so the name must be made
    // before the push: the first is 0. The two lists grow together, and one index serves both.
    const std::string name = QString::fromUtf16(kOpaqueObjectPrefix).toStdString() +
                             std::to_string(m_result.opaque.size());
    m_result.opaque.push_back(QString::fromUtf8(markup.data(), qsizetype(markup.size())));
    m_result.opaqueBlock.push_back(block);
    if (block) {
        beforeBlock(frame);
        // A block gets a div of its own, so that its picture does not share a line with text.
        // Inside a quotation the div carries the quote mark, like other blocks there.
        m_out.append(frame.quote ? "<div style=\"" : "<div");
        if (frame.quote) {
            m_out.append(kQuoteState).append("\"");
        }
        m_out.append("><img src=\"").append(name).append("\"></div>");
    } else {
        beforeInline(frame);
        m_out.append("<img src=\"").append(name).append("\">");
    }
}

void Writer::image(const GumboNode* node) {
    // The element as the content gave it, for an editor to write back; showing needs none.
    QString element;
    if (m_editing) {
        // Made before the picture is looked at, as both outcomes need it: a decoded picture keeps
        // it beside the image, a placeholder in the list of held elements.
        const std::optional<std::string_view> exact = exactSource(m_source, node);
        const std::string given = exact ? std::string(*exact) : serialise(node);
        element = QString::fromUtf8(given.data(), qsizetype(given.size()));
    }
    const char* src = attribute(node, "src");
    if (std::optional<QImage> decoded = decodeDataImage(src, m_budget)) {
        const QString name =
            QStringLiteral("content-image:%1-%2").arg(m_generation).arg(m_result.images.size());
        int width = decoded->width();
        int height = decoded->height();
        const auto w = smallNumber(attribute(node, "width"), 1, 10000);
        const auto h = smallNumber(attribute(node, "height"), 1, 10000);
        // Both sizes given are used as they are, even if they distort the picture. With neither,
        // the picture keeps its own.
        if (w && h) {
            width = *w;
            height = *h;
        } else if (w) {
            // Keeps the proportions: a picture of 400 by 200 with a width of 100 gets 200 * 100 /
            // 400 = 50. The height is worked out before the width is replaced, in 64 bits against
            // overflow, and is at least 1 for very flat pictures.
            height = std::max(1, int(qint64(height) * *w / std::max(1, width)));
            width = *w;
        } else if (h) {
            width = std::max(1, int(qint64(width) * *h / std::max(1, height)));
            height = *h;
        }
        m_out.append("<img src=\"").append(name.toStdString()).append("\" width=\"");
        m_out.append(std::to_string(width)).append("\" height=\"");
        m_out.append(std::to_string(height)).append("\">");
        // The address is not null here, since decodeDataImage gives no picture for a null one.
        const std::string_view source = trimmed(src);
        m_result.images.push_back({name, std::move(*decoded),
                                   QString::fromUtf8(source.data(), qsizetype(source.size())),
                                   std::move(element)});
        return;
    }
    // Anything else is never fetched nor read: a small picture of our own and the alt text. For
    // editing, the element itself is kept as the content gave it, to be written back.
    if (m_editing) {
        // The placeholders share one name, so their order is what ties them to this list: the
        // first in the text belongs to the first entry. This push must stay together with the
        // picture written below.
        m_result.held.push_back(std::move(element));
    }
    m_out.append("<img src=\"");
    m_out.append(QString::fromUtf16(kImagePlaceholderName).toStdString());
    const std::string size = std::to_string(kImagePlaceholderSize);
    m_out.append("\" width=\"").append(size).append("\" height=\"").append(size).append("\">");
    const std::string_view alt = attributeText(node, "alt");
    m_out.append("&nbsp;<font color=\"#475569\">");
    if (alt.empty()) {
        m_out.append("изображение");
    } else {
        // The alternative text comes from the content and is escaped like other text.
        appendEscaped(m_out, alt);
    }
    m_out.append("</font>");
}

} // namespace

// Wants more than a known scheme: a web address needs a host, and a mailto one something after the
// colon. safeHref relies on this for the links it lets through.
bool isOpenableLink(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) &&
           !url.host().isEmpty();
}

QColor markColour() {
    // Red, green, blue, alpha. The alpha of 0x59 is 89 of 255, about 35 percent, so what is behind
    // the highlight shows through.
    return QColor(0xfd, 0xe0, 0x47, 0x59);
}

// The text must stay unchanged until this returns, because the tree and the writer point into it.
// What is returned consists of copies and depends on neither.
SafeHtml sanitiseHtml(std::string_view html, int generation, ImageBudget budget,
                      HtmlPurpose purpose) {
    SafeHtml result;
    // Nothing but white space and control characters gives an empty result without a parse.
    if (trimmed(html).empty()) {
        return result;
    }
    // Parsed as the content of a <body>; gumbo only builds a tree, it loads and runs nothing.
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    // Holds the address of options, so options is declared first and is still there when the tree
    // is freed.
    const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(
        gumbo_parse_with_options(&options, html.data(), html.size()), GumboOutputDeleter{&options});
    if (!output || output->root == nullptr || output->root->type != GUMBO_NODE_ELEMENT) {
        return result;
    }
    // Gets the same view that was parsed, as sourceSlice compares addresses within it. The writer
    // fills the result's lists through its reference, and the HTML is added once it is complete.
    Writer writer(result, html, generation, budget, purpose);
    writer.write(output->root);
    const std::string out = writer.take();
    result.html = QString::fromUtf8(out.data(), qsizetype(out.size()));
    return result;
}

} // namespace quillary::ui
