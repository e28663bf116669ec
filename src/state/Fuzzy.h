#pragma once

#include "state/SearchText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::state {

// How well a title answers what was typed into the quick switcher or the command palette: the
// typed letters must all be in the title in the same order, not necessarily together. Letter
// case does not count, in Cyrillic or Latin, and "ё" and "е" are the same letter. Spaces typed
// are left out. A title scores more for letters at the start of its words, for letters that
// follow one another, for a tighter stretch, and for being shorter.
struct FuzzyMatch {
    int score = 0;
    // Where the typed letters fell, in characters (code points) of the lower-cased title.
    std::vector<int> positions;
};

class FuzzyQuery final {
public:
    explicit FuzzyQuery(std::string_view typed);

    bool empty() const { return m_units.empty(); }

    // A title already lower-cased in search's form (an entry's text().title()).
    std::optional<int> score(SearchTextView lowered) const;
    std::optional<FuzzyMatch> match(SearchTextView lowered) const;
    // Any title as written: lower-cased here.
    std::optional<int> scoreTitle(std::string_view title) const;
    std::optional<FuzzyMatch> matchTitle(std::string_view title) const;

    // The most a title of `chars` characters could score: for passing over titles that cannot
    // make the list without working out their score.
    int bestPossible(std::size_t chars) const;

private:
    std::u32string m_units; // folded: lower case, "ё" as "е", no spaces
    // The same in the packed page, or none when a letter is not in it: no packed title can
    // hold such a query.
    std::optional<std::string> m_packed;
};

// The best few of many scored candidates, ranked: a higher score first, then the one updated
// more recently, then the titles in Russian collation order. Candidates are told apart by an id
// of the caller's; the texts handed in must outlive the ranking.
class FuzzyBest final {
public:
    explicit FuzzyBest(std::size_t limit);

    // Whether a candidate scoring `score` could still make the list (a tie on the score may
    // still win on time or title).
    bool couldTake(int score) const {
        return m_heap.size() < m_limit || (m_limit > 0 && score >= m_heap.front().score);
    }
    // `updatedAt` is an ISO timestamp, or empty for a candidate that has none (it ranks as the
    // oldest).
    void offer(int score, std::string_view updatedAt, std::string_view title, std::size_t id);
    // The ids, best first.
    std::vector<std::size_t> ranked() const;

    struct Candidate {
        int score;
        std::string_view updatedAt;
        std::string_view title;
        std::size_t id;
    };
    // Whether `a` ranks above `b`.
    static bool before(const Candidate& a, const Candidate& b);

private:
    std::size_t m_limit;
    std::vector<Candidate> m_heap; // the worst on top, once full
};

} // namespace quillary::state
