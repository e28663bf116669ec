#pragma once

#include "state/AppState.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillary::state {

// The four stored lists, shared with the state they were taken from.
struct MirrorContent {
    Shared<EntryList> entries = std::make_shared<const EntryList>();
    Shared<ProjectList> projects = std::make_shared<const ProjectList>();
    Shared<CrashLog> crashLog = std::make_shared<const CrashLog>();
    Shared<std::vector<std::string>> customTags =
        std::make_shared<const std::vector<std::string>>();
};

// The local copy of the stored state: the file quillary-state.json in the data folder, and
// beside it the mark quillary-state.pending, present while the copy holds changes that the
// database lacks.
//
// Writes happen on a thread of the mirror's own, atomically (a new file renamed over the old);
// a write asked for while another runs waits, and only the newest waiting one is made.
class Mirror final {
public:
    using Diagnostic = std::function<void(const std::string&)>;

    // A copy larger than this is not loaded (its records would take more memory than any journal
    // should): it is kept aside and reported instead. A journal of 100 000 entries writes about
    // 140 MB.
    static constexpr std::uintmax_t kMaxCopyBytes = std::uintmax_t{768} << 20;

    Mirror(std::filesystem::path folder, Diagnostic diagnostic);
    ~Mirror(); // flushes
    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

    struct ReadResult {
        MirrorContent content;
        bool pending = false; // the copy holds changes the database lacks
    };
    // Reads the copy: every list, or with `tagsOnly` only the custom tags. No copy gives empty
    // lists; an unreadable one gives empty lists and a diagnostic, and is moved aside under a
    // name of its own so that the next write does not destroy it.
    ReadResult read(bool tagsOnly);

    // Told, on the mirror's thread, once a write is settled: nothing when it is on disk, the
    // cause when it failed. A write overtaken by a newer one before it began is settled with it.
    using Stored = std::function<void(const std::optional<std::string>& error)>;

    void write(MirrorContent content, bool pending, Stored stored = {});
    // Returns once every write asked for so far is on disk.
    void flush();

    std::filesystem::path file() const;
    std::filesystem::path pendingMark() const;

private:
    struct Job {
        MirrorContent content;
        bool pending = false;
        std::vector<Stored> stored;
    };
    void run();
    ReadResult readFile(bool tagsOnly);
    // Writes the job's copy (only its mark when the copy on disk already holds the same lists);
    // the failure's cause, if any.
    std::optional<std::string> store(const Job& job);
    // Moves (or copies) the present file aside under a name of its own and says so.
    void keepAside(const std::string& diagnostic, bool move);

    const std::filesystem::path m_folder;
    const Diagnostic m_diagnostic;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Job> m_next;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_disabled = false; // a file that could not be kept aside is never written over
    std::optional<MirrorContent> m_onDisk; // the lists the file holds, when this run wrote it
    std::thread m_writer;
};

} // namespace quillary::state
