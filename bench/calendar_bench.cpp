// The calendar at 100 000 entries: what a change of the entries list costs the shown month
// (its 42 days worked out again, and the changed cells repainted) against one plain pass over
// the entries' creation and scheduled dates.

#include "PairedTiming.h"
#include "QtBenchmarks.h"
#include "state/Dates.h"
#include "state/Store.h"
#include "ui/views/CalendarView.h"

#include <QApplication>

namespace quillary {
namespace {

using namespace state::actions;

constexpr int kEntries = 100000;

// Entries spread over four years, some scheduled; `variant` renames one entry of the shown
// month, so that two lists differ where the calendar looks.
state::Shared<state::EntryList> journal(int variant) {
    auto list = std::make_shared<state::EntryList>();
    list->reserve(kEntries);
    char stamp[40];
    for (int i = 0; i < kEntries; ++i) {
        state::Entry e;
        e.id = "e" + std::to_string(i);
        e.title = "Запись " + std::to_string(i);
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:00:00.000Z", 2023 + i % 4,
                      1 + (i / 4) % 12, 1 + (i / 48) % 28, i % 24);
        e.createdAt = stamp;
        e.updatedAt = stamp;
        if (i % 7 == 0) {
            std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d", 2023 + (i + 1) % 4,
                          1 + (i / 3) % 12, 1 + (i / 5) % 28);
            e.scheduledDate = stamp;
        }
        if (i == 12) {
            e.title += variant == 0 ? " (черновик)" : " (готово)";
        }
        list->push_back(std::make_shared<const state::Entry>(std::move(e)));
    }
    return list;
}

bench::PairedTiming g_pairs;

// The plain pass the calendar's work is measured against: a look at each entry's dates.
void plainPass(const state::EntryList& list) {
    std::size_t onMonth = 0;
    for (const auto& e : list) {
        onMonth += e->createdAt.view().compare(0, 7, "2025-01") == 0;
        onMonth += e->scheduledDate && e->scheduledDate->compare(0, 7, "2025-01") == 0;
    }
    benchmark::DoNotOptimize(onMonth);
}

// The calendar on January 2025 over a journal of 100 000 entries, on screen.
struct ShownCalendar {
    state::AppProvider store;
    std::array<state::Shared<state::EntryList>, 2> lists = {journal(0), journal(1)};
    ui::CalendarView view{store, {}};

    ShownCalendar() {
        store.dispatch(SetLoading{false});
        store.dispatch(SetView{"calendar"});
        store.dispatch(SetEntries{*lists[0]});
        const auto fixed = *state::parseTimestamp("2025-01-15T09:00:00.000Z");
        view.setClock([fixed] { return fixed; });
        view.resize(1400, 940);
        view.show();
        view.showMonth(2025, 1);
        QApplication::processEvents();
    }
};

void entriesChange(benchmark::State& state) {
    ShownCalendar shown;
    auto& store = shown.store;
    const auto& lists = shown.lists;
    // The store's own work on a change is not the calendar's: each change is dispatched
    // untimed, and what is timed is the turn of the event loop in which the view works out its
    // days again and repaints.
    int turn = 0;
    const auto change = [&] {
        store.dispatch(SetEntries{*lists[static_cast<std::size_t>(++turn % 2)]});
    };
    change();
    g_pairs.run(
        state, "a change of the entries / one plain pass over their dates (target <= 2)",
        [&] { QApplication::processEvents(); },
        [&] { plainPass(*store.state().entries); },
        change, bench::PairedTiming::evictCaches);
}

void storeOnly(benchmark::State& state) {
    state::AppProvider store;
    const std::array<state::Shared<state::EntryList>, 2> lists = {journal(0), journal(1)};
    store.dispatch(SetLoading{false});
    int turn = 0;
    for (auto _ : state) {
        store.dispatch(SetEntries{*lists[static_cast<std::size_t>(++turn % 2)]});
    }
}

// Choosing a day and moving a month only look up what a change worked out. The repaint that
// follows costs the same whatever the journal's size, and is timed on its own.
void chooseAndMove(ui::CalendarView& view, int turn) {
    view.selectDay(turn % 2 ? "2025-01-07" : "2025-01-21");
    if (turn % 2) {
        view.showNextMonth();
    } else {
        view.showPreviousMonth();
    }
}

void lookUps(benchmark::State& state) {
    ShownCalendar shown;
    int turn = 0;
    g_pairs.run(
        state, "a day chosen and a month moved / one plain pass (target: far below 1)",
        [&] { chooseAndMove(shown.view, ++turn); },
        [&] { plainPass(*shown.store.state().entries); },
        [] { QApplication::processEvents(); }, bench::PairedTiming::evictCaches);
}

void lookUpsPainted(benchmark::State& state) {
    ShownCalendar shown;
    int turn = 0;
    for (auto _ : state) {
        chooseAndMove(shown.view, ++turn);
        QApplication::processEvents();
    }
}

BENCHMARK(storeOnly)->Name("calendar/store_alone")->Unit(benchmark::kMillisecond);
BENCHMARK(entriesChange)->Name("calendar/entries_change")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(lookUps)->Name("calendar/day_and_month")->Unit(benchmark::kMillisecond);
BENCHMARK(lookUpsPainted)->Name("calendar/day_and_month_repainted")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillary

int main(int argc, char** argv) {
    return quillary::bench::runQtBenchmarks(argc, argv, nullptr,
                                            [] { quillary::g_pairs.report(); });
}
