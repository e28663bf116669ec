// The quick switcher at 100 000 entries: one keystroke (the field's change, fuzzy matching of
// every entry's, project's and view's title, the best fifty ranked, the list laid out and
// painted) against one memmem pass over the same titles.

#include "QtBenchmarks.h"
#include "RatioReporter.h"
#include "SyntheticEntries.h"
#include "state/Store.h"
#include "ui/dialogs/QuickSwitcher.h"
#include "ui/dialogs/SwitcherItems.h"

#include <QApplication>
#include <QLineEdit>
#include <cstring>

namespace quillary {
namespace {

using namespace state::actions;

// The switcher and the baseline both run over this many entries; the names that main hands to the
// reporter spell the same number out, so the two change together.
constexpr std::size_t kEntries = 100000;
constexpr std::size_t kProjects = 20;
constexpr std::size_t kShown = 50;

struct Journal {
    state::EntryList entries;
    state::ProjectList projects;
};

// Takes the entries ready made from the generator and builds the projects here from its rows,
// whose values are read by position: a change in the order of a row's values must be followed
// here.
Journal syntheticJournal() {
    bench::SyntheticJournal journal;
    Journal made;
    made.entries = bench::syntheticEntryList(kEntries);
    for (std::size_t i = 0; i < kProjects; ++i) {
        const storage::Json v = journal.projectValues(i);
        state::Project p;
        p.id = v[0];
        p.title = v[1];
        p.createdAt = v[5];
        p.updatedAt = v[6];
        p.archived = v[8] == 1;
        made.projects.push_back(std::make_shared<const state::Project>(std::move(p)));
    }
    return made;
}

// Built on the first call and shared from then on. Each benchmark calls it before its timed loop,
// so making 100 000 entries is never measured.
const Journal& journal() {
    static const Journal made = syntheticJournal();
    return made;
}

// Two keystrokes in turn: the user typing and deleting the last letter.
const std::array<QString, 2> kQueries = {QStringLiteral("ошибка рел"), QStringLiteral("ошибка ре")};

void keystroke(benchmark::State& run) {
    state::AppProvider store;
    store.dispatch(SetEntries{journal().entries});
    store.dispatch(SetProjects{journal().projects});
    store.dispatch(SetLoading{false});
    QWidget window;
    window.resize(1400, 900);
    window.show();
    ui::RecentPlaces recents;
    ui::QuickSwitcher switcher(&window, [](const ui::SwitcherItem&) {});
    // The lambda holds store and recents by reference; both are declared before the switcher and
    // so outlive it.
    switcher.open(ui::QuickSwitcher::Mode::Places, [&](const QString& typed) {
        return ui::findPlaces(store.state(), typed, recents, kShown);
    });
    // Events pending from showing the window are handled now, or the first timed pass would pay
    // for them.
    QApplication::processEvents();
    std::size_t turn = 0;
    for (auto _ : run) {
        // A QLineEdit given the text it already holds emits no textChanged. Turns 0, 1, 2, 3 pick
        // queries 0, 1, 0, 1, so each pass is a real change.
        switcher.field()->setText(kQueries[turn++ % 2]);
        // repaint paints at once; update would only queue the painting, and no event loop runs
        // here to carry it out.
        switcher.list()->viewport()->repaint();
    }
    run.counters["listed"] = switcher.list()->count();
}

// The matching and ranking alone, without the list.
void find(benchmark::State& run) {
    state::AppState state;
    state.entries = std::make_shared<const state::EntryList>(journal().entries);
    state.projects = std::make_shared<const state::ProjectList>(journal().projects);
    ui::RecentPlaces recents;
    std::size_t turn = 0;
    for (auto _ : run) {
        auto found = ui::findPlaces(state, kQueries[turn++ % 2], recents, kShown);
        benchmark::DoNotOptimize(found);
    }
}

void memmemPass(benchmark::State& run) {
    const auto& list = journal().entries;
    std::size_t turn = 0;
    for (auto _ : run) {
        // The query as the titles hold it.
        const state::SearchText query(kQueries[turn++ % 2].toLower().toStdString());
        // A view into query, which has to live until the scan is over.
        const std::string_view needle = query.bytes();
        std::size_t found = 0;
        for (const auto& e : list) {
            const std::string_view title = e->text().title().bytes();
            // The comparison adds 0 or 1, so a title counts once however often it holds the query.
            found += memmem(title.data(), title.size(), needle.data(), needle.size()) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(keystroke)
    ->Name("switcher/keystroke")
    ->Arg(kEntries)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(find)->Name("switcher/find")->Arg(kEntries)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(memmemPass)
    ->Name("switcher/memmem")
    ->Arg(kEntries)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

} // namespace
} // namespace quillary

int main(int argc, char** argv) {
    quillary::bench::RatioReporter reporter({
        {"switcher/keystroke/100000", "switcher/memmem/100000",
         "one quick-switcher keystroke / one memmem pass over the titles, 100 000 entries "
         "(target <= 3)"},
    });
    return quillary::bench::runQtBenchmarks(argc, argv, &reporter);
}
