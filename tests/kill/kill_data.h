// The stores the kill rounds start from, filled by the parent before any
// child runs, and the head office's copy of the base DB read from its own
// database file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kill_fixture.h"

namespace kelvane::test {

// Fills the store under `root` in one transaction and ends it in order, as a
// program that ran before would have left it.
inline void FillStore(const fs::path& root, const std::function<void(TDMF&)>& fill) {
  TDMF dm(root / "ROAD");
  TDMF::Transaction transaction(dm);
  fill(dm);
  ASSERT_TRUE(transaction.Commit());
}

inline std::string Numbered(const char* format, int n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

inline void AddGroups(TDMF& dm, const std::string& part, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    ExecOrFail(dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)",
               {part, std::to_string(i + 1), names[i]});
  }
}

// `zones` lot-number zones from A0001 with `details` detail rows each; the
// details take the groups 1 to `groups` in turn. `label` tells the sets
// apart.
inline void AddJibunZones(TDMF& dm, const std::string& label, int zones, int details,
                          int groups = 8) {
  for (int z = 1; z <= zones; ++z) {
    const std::string code = Numbered("A%04d", z);
    const std::string dong = label + std::to_string(z) + "동";
    ExecOrFail(dm,
               "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
               "VALUES ('JUSO', ?, ?, '서울특별시', '강남구', ?, '')",
               {code, "서울특별시 강남구 " + dong, dong});
    for (int d = 1; d <= details; ++d) {
      ExecOrFail(
          dm, "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES (?, ?, ?, ?, ?)",
          {"JU" + code, Numbered("%04d", d), label + " 아파트 " + std::to_string(d),
           std::to_string(100 + d) + "-" + std::to_string(z), std::to_string(d % groups + 1)});
    }
  }
}

inline void AddRoadZones(TDMF& dm, const std::string& label, int zones, int details,
                         int groups = 2) {
  for (int z = 1; z <= zones; ++z) {
    const std::string code = Numbered("A%04d", z);
    const std::string town = label + std::to_string(z) + "읍";
    ExecOrFail(dm,
               "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) "
               "VALUES ('ROAD', ?, ?, '부산광역시', '기장군', ?)",
               {code, "부산광역시 기장군 " + town, town});
    for (int d = 1; d <= details; ++d) {
      ExecOrFail(dm,
                 "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {"RO" + code, Numbered("%04d", d), label + " 빌딩 " + std::to_string(d), town,
                  "기장대로" + std::to_string(z) + "길", std::to_string(d % groups + 1),
                  std::to_string(d)});
    }
  }
}

inline const std::vector<std::string>& DefaultGroupNames() {
  static const std::vector<std::string> names = {"아파트",      "모텔/호텔", "빌딩",
                                                 "관공서/은행", "빌라/주택", "교회/성당/종교",
                                                 "학교/학원",   "병원/상가"};
  return names;
}

// The base DB of the demo shop for one address system as the office keeps it
// now (the staged rows of an unfinished save left out), in the order sent.
inline Rows OfficeBaseDb(const OfficeProcess& office, const std::string& system) {
  const std::string owner =
      " WHERE account = 'demo' AND system = '" + system + "' AND pending = 0 ORDER BY id";
  Rows all;
  for (const std::string& sql :
       {"SELECT 'zone', code, addr, sido, gugun, dong, ri FROM zone" + owner,
        "SELECT 'detail', code, dcode, daddr, dbunji, ddong, dnewdong, dnewbunji, gno FROM detail" +
            owner,
        "SELECT 'group', gno, gname FROM address_group" + owner}) {
    Rows rows = SelectFromTableFile(office.db_path(), sql);
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

}  // namespace kelvane::test
