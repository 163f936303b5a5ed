/*
 * Fills the store through one prepared INSERT, run once per detail between BEGIN and COMMIT, so
 * that SQLite commits once and not for each row.
 */
#include "support/large_account.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "support/store_probe.h"

namespace kelvane::test {

void PutLargeAccount(TDMF& dm, int details) {
  ExecOrFail(dm, "BEGIN");
  ExecOrFail(dm,
             "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
             "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', ''), "
             "('JUSO', 'A0002', '경기도 양평군 양평읍', '경기도', '양평군', '양평읍', '')");
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(dm.Connection(),
                               "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) "
                               "VALUES (?, ?, ?, ?, '1')",
                               -1, &insert, nullptr),
            SQLITE_OK);
  char code[16];
  for (int i = 1; i <= details; ++i) {
    std::snprintf(code, sizeof code, "%06d", i);
    const std::string name = "아파트 " + std::to_string(i);
    const std::string lot = std::to_string(i) + "-1";
    // Even numbers go to zone A0001 and odd ones to A0002: with 5 details, A0001 gets 2 and 4. The
    // literals outlive the statement, so SQLITE_STATIC will do; `code` is overwritten in the next
    // round and has to be copied.
    sqlite3_bind_text(insert, 1, i % 2 == 0 ? "JUA0001" : "JUA0002", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, code, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, lot.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(insert);
    // A stepped statement must be reset before it takes new bindings.
    sqlite3_reset(insert);
    if (rc != SQLITE_DONE) {
      sqlite3_finalize(insert);
      FAIL() << "row " << i << ": " << sqlite3_errmsg(dm.Connection());
    }
  }
  sqlite3_finalize(insert);
  ExecOrFail(dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
  ExecOrFail(dm, "COMMIT");
}

}  // namespace kelvane::test
