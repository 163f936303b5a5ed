// One insert statement run for many rows: prepared once, its values bound
// without a copy. Each row is still its own statement, so a row the table
// refuses (a duplicate PART and CODE, a value too long) fails alone and is
// logged the way ExecQuery logs it: the tag, then the statement with the
// row's values in place.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "store/store.h"

namespace kelvane {

class RowInserter {
 public:
  // Prepares the statement; a statement that cannot be prepared is logged
  // (under `tag`) and every Insert then fails.
  RowInserter(TDMF& store, std::string_view statement, std::string tag);
  RowInserter(const RowInserter&) = delete;
  RowInserter& operator=(const RowInserter&) = delete;

  // Binds the first values, as many as the statement has parameters, and runs
  // it. False (logged) when the row was refused. Throws StoreError (with
  // SQLite's code) when the disk or the engine failed, or the transaction it
  // runs in was lost: then nothing more may be inserted. Throws
  // OperationStopped, before the row, once the store's stop flag is set.
  bool Insert(std::span<const std::string_view> values);

 private:
  TDMF& store_;
  std::string statement_;
  std::string tag_;
  SqliteStmt stmt_;
  int parameters_ = 0;
};

}  // namespace kelvane
