#pragma once

#include "state/AppState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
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

// The records whose stored version the database may lack: it is to be brought to what the copy
// holds of each (to its absence, for one the copy no longer holds). Where the copy cannot say
// which (a mark left by an earlier version of the program, a damaged change line), `everything`
// is set: every record the copy holds may be newer there, and only the listed ones may have
// left it.
struct Owed {
    bool everything = false;
    std::unordered_set<std::string> entries;
    std::unordered_set<std::string> projects;
    bool empty() const { return !everything && entries.empty() && projects.empty(); }
    void add(const Owed& other);
};

// The local copy of the stored state: the file quillary-state.json in the data folder, the
// change log quillary-state.changes beside it (what changed since the copy was written, one
// line per stored change), and the mark quillary-state.pending, present while a copy without
// changes after it holds what the database lacks (a change line says so itself). The mark names
// the records concerned; each later change line names its own.
//
// Writes happen on a thread of the mirror's own. The first write of a run puts a whole new copy
// in place (a new file renamed over the old); every later one appends to the change log and
// makes it durable, so a change costs what it changed. Once the log has grown past a share of
// the copy, a new whole copy is written on a further thread while changes go on being appended,
// and takes the old one's place with the lines that came after it. A write asked for while
// another runs waits, and only the newest waiting one is made. A write that fails is tried again
// until it succeeds or a newer one takes its place.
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
        bool full = false;    // every list was read, not only the custom tags
        // With `pending`: which records the database may lack.
        Owed owed;
        // Whether a copy of ours was found and read (its custom tags are the newest there are).
        bool copyRead = false;
        // The name under which an unreadable copy was kept aside, when one was.
        std::optional<std::string> keptAside;
        // The copy was a JSON text of something else (an export, another program's file).
        bool foreignCopy = false;
        // A change log that was damaged, or written for another copy, or empty: kept aside.
        struct KeptLog {
            enum class Why { Damaged, Unmatched, Empty } why = Why::Damaged;
            std::string file;
            std::size_t applied = 0;    // its changes that were read and applied
            std::size_t unreadable = 0; // lines that could not be read
            std::size_t repaired = 0;   // applied lines whose bytes were not all UTF-8
        };
        std::optional<KeptLog> keptLog;
    };
    // Reads the copy with its change log: every list, or with `tagsOnly` only the custom tags
    // (unless the copy holds what the database lacks: then every list). No copy gives empty
    // lists; an unreadable one gives empty lists and a diagnostic, and is moved aside under a
    // name of its own so that the next write does not destroy it.
    ReadResult read(bool tagsOnly);

    // Told, on the mirror's thread, after each attempt at a write: nothing when it is on disk,
    // the cause when it failed (it is then tried again, and told again). A write overtaken by a
    // newer one is settled with it.
    using Stored = std::function<void(const std::optional<std::string>& error)>;

    // `owed` names what the database lacks when `pending`; a copy written whole while it is
    // marks them (the change lines name their own records).
    void write(MirrorContent content, bool pending, Stored stored = {},
               std::shared_ptr<const Owed> owed = {});
    // Returns once every write asked for so far is settled: on disk, or failed once.
    void flush();
    // Flushes, then makes the copy whole again (no change log left to read) when changes were
    // appended; for the exit, so that a copy at rest is complete for any reader.
    void finish();

    // How long a failed write waits before it is tried again.
    void setRetryDelay(std::chrono::milliseconds delay);

    std::filesystem::path file() const;
    std::filesystem::path pendingMark() const;
    std::filesystem::path changeLog() const;
    // Bytes in the change log now (for measurements and tests).
    std::uintmax_t changeLogBytes() const;

private:
    struct Job {
        MirrorContent content;
        bool pending = false;
        std::vector<Stored> stored;
        std::shared_ptr<const Owed> owed;
    };
    struct Compaction;
    void run();
    ReadResult readFile(bool tagsOnly);
    // Stores the job: appends its change to the log, or writes a whole copy when there is no log
    // to append to (or `whole` asks for one); the failure's cause, if any.
    std::optional<std::string> store(const Job& job, bool whole = false);
    std::optional<std::string> append(const Job& job);
    void writeWhole(const Job& job);
    // Puts the written copy `temporary` in place with a new log holding `lines` after it.
    void install(const std::filesystem::path& temporary, const std::string& lines,
                 std::size_t changes, bool pending, const std::shared_ptr<const Owed>& owed);
    void startCompaction();
    void finishCompaction();
    // Writes a whole copy in place of the copy and its log, when the log holds anything.
    void foldLog();
    void setMark(bool pending, const std::shared_ptr<const Owed>& owed);
    void settleOldLogs();
    // Moves (or copies) the present file aside under a name of its own and says so; the name.
    std::optional<std::string> keepAside(const std::string& diagnostic, bool move);
    // Copies a change log that cannot be trusted whole aside under a name of its own; the name.
    std::optional<std::string> keepLogAside(const std::filesystem::path& log,
                                            const std::string& diagnostic);

    const std::filesystem::path m_folder;
    const Diagnostic m_diagnostic;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Job> m_next;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_finishing = false;
    bool m_disabled = false; // a file that could not be kept aside is never written over
    std::chrono::milliseconds m_retryDelay{2000};

    // Owned by the writing thread.
    std::optional<MirrorContent> m_onDisk; // what the copy and its log hold, when this run wrote it
    int m_log = -1;                        // the change log, open for appending
    std::uintmax_t m_logBytes = 0;
    std::size_t m_logLines = 0;         // lines after the log's first
    bool m_logPending = false;          // what the newest line (or the mark) says
    std::shared_ptr<const Owed> m_owed; // what the newest write said the database lacks
    std::uintmax_t m_copyBytes = 0;
    std::uint64_t m_generation = 0; // of whole copies put in place this run
    std::unique_ptr<Compaction> m_compaction;
    std::atomic<std::uintmax_t> m_logBytesSeen{0};

    std::thread m_writer;
};

} // namespace quillary::state
