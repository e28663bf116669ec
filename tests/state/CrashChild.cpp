// The journal's storage and state without a window, for the crash test: it imports, edits, undoes
// and redoes in a data folder until it is killed, and writes a line on its standard output
// before each change and another once storage has confirmed it, so that the test knows what
// must survive and what may. With "saves" after the run's name it saves entries of a large
// journal one after another as the entry editor does ("save ID CONTENT" once the save is on
// disk, the moment the editor says "Запись обновлена").

#include "Fixtures.h"
#include "state/Dates.h"
#include "state/Mirror.h"
#include "state/Store.h"
#include "state/Synchroniser.h"
#include "storage/Migrations.h"
#include "storage/Support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace quillary;
using namespace quillary::state;

namespace {

constexpr int kImportSize = 400;

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: crash_child <data folder> <run name> [saves]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string run = argv[2];
    storage::test::ManualExecutor executor;
    storage::DatabaseService service(storage::programMigrations(), std::ref(executor),
                                     storage::test::optionsFor(folder));
    const auto quiet = [](const std::string& line) { std::cerr << line << std::endl; };
    Mirror mirror(folder, quiet);
    AppProvider store(defaultReducerEnv());
    Synchroniser sync(store, &service, mirror, std::ref(executor), quiet);
    sync.start();
    while (store.state().isLoading) {
        if (executor.runAll() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const auto confirm = [&](const std::string& said) {
        bool confirmed = false;
        bool failed = false;
        store.afterStored([&](const std::optional<std::string>& error) {
            confirmed = !error;
            failed = error.has_value();
        });
        while (!confirmed && !failed) {
            if (executor.runAll() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        if (confirmed) {
            std::printf("%s\n", said.c_str());
            std::fflush(stdout);
        }
    };
    if (argc > 3 && std::string(argv[3]) == "saves") {
        // Each save changes the content of the next entry down the list, and its time.
        const std::size_t size = store.state().entries->size();
        for (std::size_t k = 0; size > 0; ++k) {
            auto changed = std::make_shared<Entry>(*store.state().entries->at(k * 7919 % size));
            const std::string content = run + "s" + std::to_string(k);
            changed->content = "<p>" + content + "</p>";
            changed->updatedAt = formatTimestamp(nowMillis());
            const std::string id = changed->id;
            store.dispatch(actions::UpdateEntry{std::move(changed)});
            confirm("save " + id + " " + content);
        }
    }
    // Changes of twelve kinds in turn: an import, its undo and its redo, a new entry, a change of
    // it and the change's undo, the entry to the trash and the trash emptied, a new entry and
    // its undo, a new entry and its deletion for good. Before each it says what it is about to
    // do ("issue KIND NAME"), and after it what storage confirmed ("KIND NAME").
    constexpr int kKinds = 12;
    for (int k = 0;; ++k) {
        const std::string name = run + "k" + std::to_string(k / kKinds);
        const auto step = [&](const char* kind, auto&& act) {
            const std::string said = std::string(kind) + " " + name;
            std::printf("issue %s\n", said.c_str());
            std::fflush(stdout);
            act();
            confirm(said);
        };
        switch (k % kKinds) {
        case 0:
            step("import", [&] {
                EntryList imported;
                for (int i = 0; i < kImportSize; ++i) {
                    imported.push_back(
                        test::makeEntry("imp-" + name + "-" + std::to_string(i), "Импорт"));
                }
                store.dispatch(actions::ImportData{std::move(imported),
                                                   {test::makeProject("proj-" + name, "Проект")}});
            });
            break;
        case 1:
            step("unimport", [&] { store.undo(); });
            break;
        case 2:
            step("reimport", [&] { store.redo(); });
            break;
        case 3:
            step("add", [&] {
                store.dispatch(actions::AddEntry{test::makeEntry("edit-" + name, "Новая")});
            });
            break;
        case 4:
            step("change", [&] {
                const auto& list = *store.state().entries;
                const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) {
                    return e->id == "edit-" + name;
                });
                auto changed = std::make_shared<Entry>(**it);
                changed->title = "T" + name;
                store.dispatch(actions::UpdateEntry{std::move(changed)});
            });
            break;
        case 5:
            step("unchange", [&] { store.undo(); });
            break;
        case 6:
            step("trash", [&] { store.dispatch(actions::DeleteEntry{"edit-" + name}); });
            break;
        case 7:
            step("empty", [&] { store.dispatch(actions::EmptyTrash{}); });
            break;
        case 8:
            step("create", [&] {
                store.dispatch(actions::AddEntry{test::makeEntry("gone-" + name, "Новая")});
            });
            break;
        case 9:
            step("uncreate", [&] { store.undo(); });
            break;
        case 10:
            step("keep", [&] {
                store.dispatch(actions::AddEntry{test::makeEntry("purge-" + name, "Новая")});
            });
            break;
        default:
            step("purge",
                 [&] { store.dispatch(actions::PermanentlyDeleteEntry{"purge-" + name}); });
        }
    }
}
