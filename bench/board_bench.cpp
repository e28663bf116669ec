// The projects board at 20 columns of 500 cards: the work of one pointer move while a card is
// dragged across it (targeting, the gap in its column, repainting what changed), a drop that
// reorders a column (its new order, the move through the store, the board shown again), and
// opening the board, each against painting the whole board once.

#include "PairedTiming.h"
#include "QtBenchmarks.h"
#include "state/Store.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/views/projects/ProjectsView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <cmath>

namespace quillary {
namespace {

using namespace state::actions;

constexpr int kColumns = 20;
constexpr int kCardsPerColumn = 500;

const std::array<const char*, 6> kTags = {"backend", "frontend", "bug", "api", "docs", "devops"};

state::ProjectPtr bigProject() {
    state::Project p;
    p.id = "big";
    p.title = "Большой проект";
    for (int c = 0; c < kColumns; ++c) {
        p.columns.push_back({"col" + std::to_string(c), "Столбец " + std::to_string(c + 1),
                             c % 2 ? "#3b82f6" : "#10b981", false, std::nullopt});
    }
    p.createdAt = p.updatedAt = "2026-01-05T10:00:00.000Z";
    return std::make_shared<const state::Project>(std::move(p));
}

state::EntryList bigCards() {
    state::EntryList list;
    list.reserve(kColumns * kCardsPerColumn);
    for (int i = 0; i < kColumns * kCardsPerColumn; ++i) {
        state::Entry e;
        e.id = "card" + std::to_string(i);
        e.title = "Задача " + std::to_string(i) + ": разобрать отчёт о сбое сборки";
        e.content = "<p>Сборка падает на шаге компоновки, если кэш зависимостей устарел; "
                    "нужно воспроизвести и описать обход. Номер " +
                    std::to_string(i) + ".</p>";
        for (int t = 0; t < i % 3; ++t) {
            e.tags.emplace_back(kTags[static_cast<std::size_t>((i + t) % 6)]);
        }
        e.projectId = "big";
        e.columnId = "col" + std::to_string(i % kColumns);
        e.createdAt = e.updatedAt = "2026-01-05T10:00:00.000Z";
        e.pinned = i % 97 == 0;
        list.push_back(std::make_shared<const state::Entry>(std::move(e)));
        (void)list.back()->text();
    }
    return list;
}

// The projects view in a window, on a store holding the big project.
struct Board {
    Board() {
        store.dispatch(SetLoading{false});
        store.dispatch(SetView{"projects"});
        store.dispatch(SetProjects{{bigProject()}});
        store.dispatch(SetEntries{bigCards()});
        view = new ui::ProjectsView(store, {}, &window);
        window.resize(1400, 900);
        view->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
    }
    void open() {
        store.dispatch(SetActiveProject{"big"});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        paint();
    }
    void close() {
        store.dispatch(SetActiveProject{std::nullopt});
        QApplication::processEvents();
    }
    // The whole board, every visible column and card, painted as the window's backing store
    // would be.
    void paint() {
        ui::KanbanBoard* board = view->board();
        if (canvas.size() != board->size()) {
            canvas = QImage(board->size(), QImage::Format_ARGB32_Premultiplied);
        }
        board->render(&canvas);
    }

    state::AppProvider store;
    QWidget window;
    ui::ProjectsView* view;
    QImage canvas;
};

// Counts the paintings of the column lists.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

void mouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButtons held) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

bench::PairedTiming g_pairs;

void dragMove(benchmark::State& state) {
    Board board;
    board.open();
    ui::KanbanCardList* list = board.view->board()->columns()[1]->list();
    QWidget* surface = list->viewport();
    const QPointF start = QRectF(list->cardRect(1)).center();
    mouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(surface, QEvent::MouseMove, start + QPointF(0, 10), Qt::LeftButton);
    if (board.view->board()->drag()->phase() != ui::BoardDrag::Phase::Dragging) {
        state.SkipWithError("the drag did not start");
        return;
    }
    // A slow loop over three columns, away from the edges that scroll the board.
    int step = 0;
    auto move = [&] {
        const double t = step++ * 0.02;
        const QPointF at = start + QPointF(300 + 280 * std::sin(t), 120 * std::sin(t * 2.3));
        mouse(surface, QEvent::MouseMove, at, Qt::LeftButton);
        QApplication::processEvents();
    };
    PaintCounter counter;
    for (auto* column : board.view->board()->columns()) {
        column->list()->viewport()->installEventFilter(&counter);
    }
    g_pairs.run(state,
                "one pointer move while dragging / painting the whole board (target <= 0.25)", move,
                [&] { board.paint(); });
    // Every move moves the copy over the board, so something is painted each time.
    state.counters["list_paints_per_move"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
    mouse(surface, QEvent::MouseButtonRelease, start, Qt::NoButton);
}

void dropReorder(benchmark::State& state) {
    Board board;
    board.open();
    ui::KanbanBoard* kanban = board.view->board();
    ui::BoardDrag* drag = kanban->drag();
    ui::KanbanCardList* list = kanban->columns()[1]->list();
    QWidget* surface = list->viewport();
    // The column's fourth card lifted and held over its second, untimed: letting go is measured.
    QPointF over;
    auto lift = [&] {
        drag->finishSettling();
        QApplication::processEvents();
        list->knownCards(); // the cards aimed at measured, so that they stay where they are
        const QPointF from = QRectF(list->cardRect(3)).center();
        over = QRectF(list->cardRect(1)).center();
        mouse(surface, QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(surface, QEvent::MouseMove, from + QPointF(0, -10), Qt::LeftButton);
        mouse(surface, QEvent::MouseMove, over, Qt::LeftButton);
    };
    lift();
    if (drag->phase() != ui::BoardDrag::Phase::Dragging || drag->place() != 1) {
        state.SkipWithError("the card is not held over the second place");
        return;
    }
    g_pairs.run(
        state, "a drop that reorders a 500-card column / painting the whole board (target <= 1)",
        [&] {
            mouse(surface, QEvent::MouseButtonRelease, over, Qt::NoButton);
            QApplication::processEvents();
        },
        [&] { board.paint(); }, lift);
    mouse(surface, QEvent::MouseButtonRelease, over, Qt::NoButton);
    drag->finishSettling();
    if (!drag->announcements().back().contains(QStringLiteral("перемещена"))) {
        state.SkipWithError("the drop moved nothing");
    }
}

void openBoard(benchmark::State& state) {
    Board board;
    board.open();
    board.close();
    g_pairs.run(
        state, "opening the board of 10 000 cards / painting it once (target <= 2)",
        [&] { board.open(); }, [&] { board.paint(); }, [&] { board.close(); });
}

BENCHMARK(dragMove)->Name("board/drag_move")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(dropReorder)->Name("board/drop_reorder")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(openBoard)->Name("board/open")->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace quillary

int main(int argc, char** argv) {
    return quillary::bench::runQtBenchmarks(argc, argv, nullptr,
                                            [] { quillary::g_pairs.report(); });
}
