/*
 * Forwards each request to the database service, adding the connection string the handle was built
 * with, and passes callbacks on as they came. A handle is first made in load, after the service
 * reports the database open; its copies point at the same service, which must outlive them all.
 */
#include "state/SqlDatabase.h"

namespace quillary::state {

// Both callbacks capture the service by reference, so it must live until they have run.
void SqlDatabase::load(storage::DatabaseService& service, const std::string& db,
                       Done<SqlDatabase> done, std::function<void(const SqlDatabase&)> opened) {
    // Stays empty when there is no `opened`; a wrapper made regardless would call an empty
    // function and throw.
    std::function<void(const std::string&)> onOpen;
    if (opened) {
        onOpen = [&service, opened = std::move(opened)](const std::string& name) {
            opened(SqlDatabase(service, name));
        };
    }
    service.load(
        db,
        [&service, done = std::move(done)](storage::Result<std::string> loaded) {
            if (!loaded) {
                // The service's result holds a string and the caller's a handle, so the error is
                // taken out and wrapped anew.
                done(std::move(loaded).takeError());
                return;
            }
            // Bound to the string the answer carries.
            done(SqlDatabase(service, std::move(loaded).value()));
        },
        std::move(onOpen));
}

void SqlDatabase::execute(std::string query, storage::Json values,
                          Done<storage::ExecuteResult> done) const {
    m_service->execute(m_db, std::move(query), std::move(values), std::move(done));
}

void SqlDatabase::executeAll(std::vector<storage::DatabaseService::Statement> statements,
                             std::vector<Done<storage::ExecuteResult>> done) const {
    m_service->executeAll(m_db, std::move(statements), std::move(done));
}

void SqlDatabase::select(std::string query, storage::Json values, Done<storage::Rows> done) const {
    m_service->select(m_db, std::move(query), std::move(values), std::move(done));
}

void SqlDatabase::selectEach(std::string query, storage::Json values, storage::RowReader read,
                             Done<std::size_t> done) const {
    m_service->selectEach(m_db, std::move(query), std::move(values), std::move(read),
                          std::move(done));
}

void SqlDatabase::selectEachParts(std::string split, std::vector<storage::ReadPart> parts,
                                  Done<std::size_t> done) const {
    m_service->selectEachParts(m_db, std::move(split), std::move(parts), std::move(done));
}

void SqlDatabase::close(std::optional<std::string> db, Done<bool> done) const {
    m_service->close(std::move(db), std::move(done));
}

} // namespace quillary::state
