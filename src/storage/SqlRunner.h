#pragma once

#include "storage/Types.h"

#include <string_view>

namespace quillary::storage {

class Connection;

// Runs every statement of `query` in turn on `connection`, binding `values` to each.
// Statements before a failing one keep their effects; the failure is the answer.
Result<ExecuteResult> runExecute(Connection& connection, std::string_view query,
                                 const Json& values);

// As runExecute, keeping the rows of every statement, all read before answering.
Result<Rows> runSelect(Connection& connection, std::string_view query, const Json& values);

// As runSelect, handing each row to `read` instead of keeping it; answers the number of rows.
Result<std::size_t> runSelectEach(Connection& connection, std::string_view query,
                                  const Json& values, const RowReader& read);

} // namespace quillary::storage
