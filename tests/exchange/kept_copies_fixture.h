// A main window whose fetches keep copies of the PC's data: per address
// system, what the head office holds and what the PC holds before a fetch,
// and the ways a test looks at and tampers with the kept copies.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/exchange_fixture.h"
#include "platform/file_system.h"
#include "store/files.h"
#include "store/kept_copies.h"

namespace kelvane::test {

struct CopySystem {
  const char* name;
  const CopyKind* kind;
  std::vector<std::string> office_rows;  // saved at the office: what a fetch brings
  std::vector<std::string> local_rows;   // on the PC before the fetch
  RowCounts local_counts;                // of local_rows, in the system
  void (Tmainf::*send)();
  void (Tmainf::*receive)();
};

inline const std::vector<CopySystem>& CopySystems() {
  static const std::vector<CopySystem> systems = {
      {"lot-number",
       &kJibunCopy,
       {"INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
        "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', ''), "
        "('JUSO', 'A0002', '경기도 양평군 양평읍 오빈리', '경기도', '양평군', '양평읍', '오빈리')",
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES "
        "('JUA0001', '0001', '래미안', '123-4', '2'), ('JUA0002', '0003', '오빈 현대', '7', '1')",
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')"},
       // NULL and the empty text, a quote and a Hangul text: a restore gives
       // back each as it was.
       {"INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, EXT1) VALUES "
        "('JUSO', 'A0099', '로컬 ''본점'' 구역', '서울특별시', '종로구', '청운동', '')",
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI) VALUES ('JUA0099', '0001', '로컬', '1'), "
        "('JUA0099', '0002', '로컬 둘', NULL)",
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '7', '로컬그룹'), "
        "('JUSO', '8', '로컬그룹 둘'), ('ROAD', '3', '도로그룹')"},
       {1, 2, 2},
       &Tmainf::btn_send_jibunClick,
       &Tmainf::btn_receive_jibunClick},
      {"road-name",
       &kRoadCopy,
       {"INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
        "('ROAD', 'A0001', '부산광역시 기장군 기장읍', '부산광역시', '기장군', '기장읍')",
        "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) VALUES "
        "('ROA0001', '0001', '기장 현대', '기장읍', '차성로', '1', '12')",
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', '1', '상가')"},
       {"INSERT INTO ROAD (PART, CODE, BIGO) VALUES ('ROAD', 'A0099', '로컬 도로 구역'), "
        "('ROAD', 'A0098', '로컬 도로 구역 둘')",
        "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI) VALUES ('ROA0099', '0001', '로컬', 'x', "
        "'y')",
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', '5', '로컬그룹'), "
        "('JUSO', '3', '지번그룹')"},
       {2, 1, 1},
       &Tmainf::btn_send_roadClick,
       &Tmainf::btn_receive_roadClick},
  };
  return systems;
}

// The hash a copy's last line names, computed here on its own so that a test
// can change a copy and make it pass that check.
inline std::string CopyHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

// The copy's text (CP949 bytes) with its last line made anew for `body`.
inline std::string WithHash(const std::string& body) {
  return body + "-- END fnv=" + CopyHash(body) + "\r\n";
}

// The copy's bytes without its last line.
inline std::string BodyOf(const std::string& copy) {
  const std::size_t end = copy.rfind("\r\n-- END fnv=");
  return end == std::string::npos ? copy : copy.substr(0, end + 2);
}

// On a plain exchange test, or on one whose store goes through the fault VFS.
template <typename Base>
class KeptCopiesTestOn : public Base {
 protected:
  void PutRows(const std::vector<std::string>& rows) {
    this->Exec("DELETE FROM JIBUN");
    this->Exec("DELETE FROM ROAD");
    this->Exec("DELETE FROM \"GROUP\"");
    for (const std::string& sql : rows) this->Exec(sql);
  }

  // The office holds the system's office rows; the PC its local rows.
  void SetUpSystem(const CopySystem& system) {
    this->ui().messages.clear();
    PutRows(system.office_rows);
    (this->form().*system.send)();
    ASSERT_TRUE(this->ui().messages.empty()) << this->ui().LastMessage().text;
    PutRows(system.local_rows);
  }

  // The rows a fetch of the lot-number system leaves: the office's, beside
  // the PC's own road-name groups.
  void PutFetched(const CopySystem& lot) {
    PutRows(lot.office_rows);
    this->Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', '3', '도로그룹')");
  }

  // The copies folder holds exactly `files`, with their bytes.
  void PutCopies(const std::vector<std::pair<std::string, std::string>>& files) {
    std::error_code ec;
    std::filesystem::remove_all(CopiesDir(), ec);
    std::filesystem::create_directories(CopiesDir(), ec);
    for (const auto& [name, bytes] : files) WriteBytes(CopiesDir() / name, bytes);
  }

  std::vector<KeptCopy> CopiesOf(const CopyKind& kind) {
    std::vector<KeptCopy> copies;
    for (KeptCopy& copy : this->form().KeptCopies()) {
      if (copy.kind == &kind) copies.push_back(std::move(copy));
    }
    return copies;
  }

  std::filesystem::path CopiesDir() { return CopiesFolder(this->settings().StoreDir()); }

  std::string ReadBytes(const std::filesystem::path& file) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(file, bytes)) << file;
    return bytes;
  }
  void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::FILE* out = OpenStdioFile(file, "wb");
    ASSERT_NE(out, nullptr) << file;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
  }

  // The names in the copies folder, whatever they are.
  std::vector<std::string> FilesInCopies() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(CopiesDir(), ec)) {
      names.push_back(PathToUtf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

using KeptCopiesTest = KeptCopiesTestOn<ExchangeTest>;

}  // namespace kelvane::test
