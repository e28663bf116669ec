#include "state/Fuzzy.h"

#include "state/PackedText.h"
#include "state/Text.h"

#include <algorithm>
#include <array>
#include <climits>

namespace quillary::state {

namespace {

// The weights of a match. A letter at a word's start is worth more than two that follow one
// another mid-word, and a run that began at a word's start keeps that worth for each of its
// letters, so "пр" finds "проект" before "запрос". Gaps cost a little, length less.
constexpr int kMatch = 64;
constexpr int kWordStart = 96;
constexpr int kConsecutive = 48;
constexpr int kGapStart = 24;
constexpr int kGapExtend = 4;
constexpr int kLengthCap = 128; // a character less counts up to this length
// Above this many cells of the table the title is scored along its first match instead.
constexpr std::size_t kMaxCells = std::size_t{1} << 16;
constexpr int kNone = INT_MIN / 4;

constexpr char32_t kYo = 0x0451; // ё
constexpr char32_t kYe = 0x0435; // е
// The same two in the packed page (its Cyrillic starts at 0x80 with U+0400).
constexpr unsigned char kPackedYo = 0x80 + (kYo - 0x0400);
constexpr unsigned char kPackedYe = 0x80 + (kYe - 0x0400);
constexpr unsigned char kPackedCapitalYo = 0x80 + (0x0401 - 0x0400);

int lengthPenalty(std::size_t chars) {
    return static_cast<int>(std::min<std::size_t>(chars, kLengthCap));
}

constexpr bool isAsciiWord(std::uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters and digits; everything else (spaces, punctuation, symbols) separates words.
bool isWordChar(char32_t c) {
    if (c < 0x80) {
        return isAsciiWord(c);
    }
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) {
        return false;
    }
    if (c >= 0x2000 && c < 0x2C00) {
        return false; // general punctuation, arrows, symbols
    }
    return !(c >= 0x3000 && c < 0x3040);
}

struct ByteTables {
    std::array<unsigned char, 256> fold{};
    std::array<bool, 256> word{};
};
constexpr ByteTables kBytes = [] {
    ByteTables t{};
    for (int b = 0; b < 256; ++b) {
        t.fold[b] = static_cast<unsigned char>(b);
        // ASCII, the Cyrillic block and Ґ ґ (the page's last two) are letters; the page's
        // typography (0xE0 upwards) is not.
        t.word[b] = b < 0x80 ? isAsciiWord(static_cast<std::uint32_t>(b)) : (b < 0xE0 || b >= 0xFE);
    }
    t.fold[kPackedYo] = kPackedYe;
    t.fold[kPackedCapitalYo] = kPackedYe;
    return t;
}();

// A title as the matcher reads it: packed bytes, folded as they are read.
struct PackedTitle {
    const unsigned char* p;
    int n;
    unsigned char at(int j) const { return kBytes.fold[p[j]]; }
    bool word(int j) const { return kBytes.word[p[j]]; }
};

// A title as code points, already folded.
struct WideTitle {
    const char32_t* p;
    int n;
    char32_t at(int j) const { return p[j]; }
    bool word(int j) const { return isWordChar(p[j]); }
};

template <class Title> int bonusAt(const Title& t, int j) {
    return t.word(j) && (j == 0 || !t.word(j - 1)) ? kWordStart : 0;
}

// The score of the letters matched at `positions`, as the table below reckons it.
template <class Title> int scoreAlong(const Title& t, const std::vector<int>& positions) {
    int score = 0;
    int run = 0; // the bonus of the current run's first letter
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const int j = positions[i];
        const int bonus = bonusAt(t, j);
        if (i > 0 && positions[i - 1] == j - 1) {
            score += kMatch + std::max({bonus, run, kConsecutive});
            run = std::max(run, bonus);
        } else {
            if (i > 0) {
                score -= kGapStart + kGapExtend * (j - positions[i - 1] - 2);
            }
            score += kMatch + bonus;
            run = bonus;
        }
    }
    return score - lengthPenalty(static_cast<std::size_t>(t.n));
}

struct Table {
    std::vector<int> score;
    std::vector<int> from; // -1: the letter before is right before; else where it is
    std::vector<int> runPrevious;
    std::vector<int> runCurrent;
};

Table& table() {
    thread_local Table t;
    return t;
}

// The best way to place the letters of `q` in `t`, or none when they are not all there in order.
// The table is laid only over the stretch from the first letter's first place to the last
// letter's last: no placement reaches outside it.
template <class Title, class Unit>
std::optional<int> place(const Title& t, const Unit* q, int m, std::vector<int>* positions) {
    if (m == 0 || m > t.n) {
        return std::nullopt;
    }
    if (m == 1) {
        // One letter: its best place is its first at a word's start, else its first.
        int best = -1;
        for (int j = 0; j < t.n; ++j) {
            if (t.at(j) == q[0] && (best < 0 || bonusAt(t, j) > 0)) {
                best = j;
                if (bonusAt(t, j) > 0) {
                    break;
                }
            }
        }
        if (best < 0) {
            return std::nullopt;
        }
        if (positions) {
            positions->assign(1, best);
        }
        return kMatch + bonusAt(t, best) - lengthPenalty(static_cast<std::size_t>(t.n));
    }
    int first = -1;
    std::vector<int> greedy;
    if (positions) {
        greedy.reserve(static_cast<std::size_t>(m));
    }
    int i = 0;
    for (int j = 0; j < t.n && i < m; ++j) {
        if (t.at(j) == q[i]) {
            if (i == 0) {
                first = j;
            }
            if (positions) {
                greedy.push_back(j);
            }
            ++i;
        }
    }
    if (i < m) {
        return std::nullopt;
    }
    int end = t.n;
    while (t.at(end - 1) != q[m - 1]) {
        --end;
    }
    const int w = end - first;
    if (static_cast<std::size_t>(w) * static_cast<std::size_t>(m) > kMaxCells) {
        if (!positions) {
            // Placed as found going forward: good enough for a title this long.
            greedy.clear();
            for (int j = 0, k = 0; j < t.n && k < m; ++j) {
                if (t.at(j) == q[k]) {
                    greedy.push_back(j);
                    ++k;
                }
            }
            return scoreAlong(t, greedy);
        }
        *positions = std::move(greedy);
        return scoreAlong(t, *positions);
    }
    Table& tab = table();
    const auto cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(m);
    if (tab.score.size() < cells) {
        tab.score.resize(cells);
        tab.from.resize(cells);
    }
    if (tab.runPrevious.size() < static_cast<std::size_t>(w)) {
        tab.runPrevious.resize(static_cast<std::size_t>(w));
        tab.runCurrent.resize(static_cast<std::size_t>(w));
    }
    int* score = tab.score.data();
    int* from = tab.from.data();
    int* runPrevious = tab.runPrevious.data();
    int* runCurrent = tab.runCurrent.data();
    for (int x = 0; x < w; ++x) {
        const int j = first + x;
        const int bonus = bonusAt(t, j);
        score[x] = t.at(j) == q[0] ? kMatch + bonus : kNone;
        runPrevious[x] = bonus;
    }
    for (i = 1; i < m; ++i) {
        int* row = score + static_cast<std::ptrdiff_t>(i) * w;
        const int* above = row - w;
        int* rowFrom = from + static_cast<std::ptrdiff_t>(i) * w;
        int gap = kNone;
        int gapFrom = -1;
        for (int x = 0; x < i && x < w; ++x) {
            row[x] = kNone;
        }
        for (int x = i; x < w; ++x) {
            if (x >= 2) {
                if (gap > kNone) {
                    gap -= kGapExtend;
                }
                if (above[x - 2] > kNone && above[x - 2] - kGapStart > gap) {
                    gap = above[x - 2] - kGapStart;
                    gapFrom = x - 2;
                }
            }
            const int j = first + x;
            if (t.at(j) != q[i]) {
                row[x] = kNone;
                continue;
            }
            const int bonus = bonusAt(t, j);
            const int afterRun =
                above[x - 1] > kNone
                    ? above[x - 1] + kMatch + std::max({bonus, runPrevious[x - 1], kConsecutive})
                    : kNone;
            const int afterGap = gap > kNone ? gap + kMatch + bonus : kNone;
            if (afterRun >= afterGap && afterRun > kNone) {
                row[x] = afterRun;
                rowFrom[x] = -1;
                runCurrent[x] = std::max(runPrevious[x - 1], bonus);
            } else if (afterGap > kNone) {
                row[x] = afterGap;
                rowFrom[x] = gapFrom;
                runCurrent[x] = bonus;
            } else {
                row[x] = kNone;
            }
        }
        std::swap(runPrevious, runCurrent);
    }
    const int* last = score + static_cast<std::ptrdiff_t>(m - 1) * w;
    int best = kNone;
    int at = -1;
    for (int x = m - 1; x < w; ++x) {
        if (last[x] > best) {
            best = last[x];
            at = x;
        }
    }
    if (at < 0) {
        return std::nullopt; // cannot happen: the letters were found in order above
    }
    if (positions) {
        positions->assign(static_cast<std::size_t>(m), 0);
        for (int k = m - 1; k >= 0; --k) {
            (*positions)[static_cast<std::size_t>(k)] = first + at;
            if (k > 0) {
                const int f = from[static_cast<std::ptrdiff_t>(k) * w + at];
                at = f == -1 ? at - 1 : f;
            }
        }
    }
    return best - lengthPenalty(static_cast<std::size_t>(t.n));
}

// UTF-8 as code points, "ё" as "е"; a byte that starts no character stands for itself as a
// separator.
void decodeFolded(std::string_view text, std::u32string& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            out.push_back(*p++);
            continue;
        }
        std::uint32_t code = 0;
        const int length = detail::decodeUtf8(p, end, code);
        if (length == 0) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        out.push_back(code == kYo ? kYe : static_cast<char32_t>(code));
        p += length;
    }
}

std::u32string& wideScratch() {
    thread_local std::u32string scratch;
    return scratch;
}

bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x00A0;
}

} // namespace

FuzzyQuery::FuzzyQuery(std::string_view typed) {
    decodeFolded(toLowerText(typed), m_units);
    std::erase_if(m_units, isSpace);
    std::string utf8;
    for (const char32_t c : m_units) {
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    m_packed = packing::packed(utf8);
}

std::optional<int> FuzzyQuery::score(SearchTextView lowered) const {
    const std::string_view bytes = lowered.bytes();
    if (lowered.compact()) {
        if (!m_packed) {
            return std::nullopt;
        }
        const PackedTitle title{reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size())};
        return place(title, reinterpret_cast<const unsigned char*>(m_packed->data()),
                     static_cast<int>(m_packed->size()), nullptr);
    }
    std::u32string& wide = wideScratch();
    decodeFolded(bytes, wide);
    return place(WideTitle{wide.data(), static_cast<int>(wide.size())}, m_units.data(),
                 static_cast<int>(m_units.size()), nullptr);
}

std::optional<FuzzyMatch> FuzzyQuery::match(SearchTextView lowered) const {
    FuzzyMatch found;
    std::optional<int> score;
    const std::string_view bytes = lowered.bytes();
    if (lowered.compact()) {
        if (!m_packed) {
            return std::nullopt;
        }
        const PackedTitle title{reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size())};
        score = place(title, reinterpret_cast<const unsigned char*>(m_packed->data()),
                      static_cast<int>(m_packed->size()), &found.positions);
    } else {
        std::u32string& wide = wideScratch();
        decodeFolded(bytes, wide);
        score = place(WideTitle{wide.data(), static_cast<int>(wide.size())}, m_units.data(),
                      static_cast<int>(m_units.size()), &found.positions);
    }
    if (!score) {
        return std::nullopt;
    }
    found.score = *score;
    return found;
}

std::optional<int> FuzzyQuery::scoreTitle(std::string_view title) const {
    return score(SearchTextView(toLowerText(title), false));
}

std::optional<FuzzyMatch> FuzzyQuery::matchTitle(std::string_view title) const {
    return match(SearchTextView(toLowerText(title), false));
}

int FuzzyQuery::bestPossible(std::size_t chars) const {
    return static_cast<int>(m_units.size()) * (kMatch + kWordStart) - lengthPenalty(chars);
}

FuzzyBest::FuzzyBest(std::size_t limit)
    : m_limit(limit) {
    m_heap.reserve(limit);
}

bool FuzzyBest::before(const Candidate& a, const Candidate& b) {
    if (a.score != b.score) {
        return a.score > b.score;
    }
    if (a.updatedAt != b.updatedAt) {
        return a.updatedAt > b.updatedAt;
    }
    if (a.title != b.title) {
        const std::string keyA = russianSortKey(a.title);
        const std::string keyB = russianSortKey(b.title);
        if (keyA != keyB) {
            return keyA < keyB;
        }
        return a.title < b.title;
    }
    return a.id < b.id;
}

void FuzzyBest::offer(int score, std::string_view updatedAt, std::string_view title,
                      std::size_t id) {
    const Candidate candidate{score, updatedAt, title, id};
    if (m_heap.size() < m_limit) {
        m_heap.push_back(candidate);
        std::push_heap(m_heap.begin(), m_heap.end(), &FuzzyBest::before);
        return;
    }
    if (m_limit == 0 || !before(candidate, m_heap.front())) {
        return;
    }
    std::pop_heap(m_heap.begin(), m_heap.end(), &FuzzyBest::before);
    m_heap.back() = candidate;
    std::push_heap(m_heap.begin(), m_heap.end(), &FuzzyBest::before);
}

std::vector<std::size_t> FuzzyBest::ranked() const {
    std::vector<Candidate> sorted = m_heap;
    std::sort(sorted.begin(), sorted.end(), &FuzzyBest::before);
    std::vector<std::size_t> ids;
    ids.reserve(sorted.size());
    for (const auto& candidate : sorted) {
        ids.push_back(candidate.id);
    }
    return ids;
}

} // namespace quillary::state
