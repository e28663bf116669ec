// The entries view at 100 000 entries: one search keystroke (dispatch, filter, relayout of the
// visible part with the search marked on its cards, paint) against one memmem pass over the same
// plain texts.

#include "QtBenchmarks.h"
#include "RatioReporter.h"
#include "SyntheticEntries.h"
#include "state/Store.h"
#include "ui/theme/Fonts.h"
#include "ui/views/EntriesView.h"
#include "ui/views/EntryGrid.h"

#include <QApplication>
#include <cstring>

namespace quillary {
namespace {

using namespace state::actions;

constexpr std::size_t kEntries = 100000;

state::Shared<state::EntryList> syntheticEntries() {
    return std::make_shared<const state::EntryList>(bench::syntheticEntryList(kEntries));
}

const state::Shared<state::EntryList>& entries() {
    static const auto list = syntheticEntries();
    return list;
}

// Two keystrokes in turn: the user typing and deleting the last letter.
const std::array<std::string, 2> kQueries = {"ошибка рел", "ошибка ре"};

void keystroke(benchmark::State& run) {
    state::AppProvider store;
    store.dispatch(SetEntries{*entries()});
    store.dispatch(SetLoading{false});
    ui::EntriesView view(store, [](const state::Entry&) {});
    view.resize(1400, 900);
    view.show();
    QApplication::processEvents();
    std::size_t turn = 0;
    for (auto _ : run) {
        store.dispatch(SetSearch{kQueries[turn++ % 2]});
        view.grid()->viewport()->repaint();
    }
    run.counters["cards"] = view.grid()->cardCount();
}

void memmemPass(benchmark::State& run) {
    const auto& list = *entries();
    std::size_t turn = 0;
    for (auto _ : run) {
        // The query as the texts hold it.
        const quillary::state::SearchText query(kQueries[turn++ % 2]);
        const std::string_view needle = query.bytes();
        std::size_t found = 0;
        for (const auto& e : list) {
            const std::string_view plain = e->text().content().bytes();
            found += memmem(plain.data(), plain.size(), needle.data(), needle.size()) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(keystroke)
    ->Name("search/keystroke")
    ->Arg(kEntries)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(memmemPass)
    ->Name("search/memmem")
    ->Arg(kEntries)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

} // namespace
} // namespace quillary

int main(int argc, char** argv) {
    quillary::bench::RatioReporter reporter({
        {"search/keystroke/100000", "search/memmem/100000",
         "one search keystroke / one memmem pass, 100 000 entries (target <= 3)"},
    });
    return quillary::bench::runQtBenchmarks(argc, argv, &reporter);
}
