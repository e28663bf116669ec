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

void entriesChange(benchmark::State& state) {
    state::AppProvider store;
    const std::array<state::Shared<state::EntryList>, 2> lists = {journal(0), journal(1)};
    store.dispatch(SetLoading{false});
    store.dispatch(SetView{"calendar"});
    store.dispatch(SetEntries{*lists[0]});
    ui::CalendarView view(store, {});
    const auto fixed = *state::parseTimestamp("2025-01-15T09:00:00.000Z");
    view.setClock([fixed] { return fixed; });
    view.resize(1400, 940);
    view.show();
    view.showMonth(2025, 1);
    QApplication::processEvents();
    int turn = 0;
    g_pairs.run(
        state, "a change of the entries / one plain pass over their dates (target <= 2)",
        [&] {
            store.dispatch(SetEntries{*lists[static_cast<std::size_t>(++turn % 2)]});
            QApplication::processEvents();
        },
        [&] {
            const auto& list = *store.state().entries;
            std::size_t onMonth = 0;
            for (const auto& e : list) {
                onMonth += e->createdAt.compare(0, 7, "2025-01") == 0;
                onMonth += e->scheduledDate && e->scheduledDate->compare(0, 7, "2025-01") == 0;
            }
            benchmark::DoNotOptimize(onMonth);
        });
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
BENCHMARK(storeOnly)->Name("calendar/store_alone")->Unit(benchmark::kMillisecond);
BENCHMARK(entriesChange)->Name("calendar/entries_change")->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace quillary

int main(int argc, char** argv) {
    return quillary::bench::runQtBenchmarks(argc, argv, nullptr,
                                            [] { quillary::g_pairs.report(); });
}
