// The base DB fetch of each address system as the fault loops and the
// power-cut loops run it: what the head office holds, what the PC holds
// before, and the window's buttons that send and fetch.
#pragma once

#include <string>
#include <vector>

#include "app/mainf.h"

namespace kelvane::test {

struct SystemCase {
  const char* name;
  std::vector<std::string> office_rows;  // saved at the office: what a fetch brings
  std::vector<std::string> local_rows;   // on the PC before the fetch
  void (Tmainf::*send)();
  void (Tmainf::*receive)();
};

inline const std::vector<SystemCase>& Systems() {
  static const std::vector<SystemCase> systems = {
      {"lot-number",
       {"INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
        "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', ''), "
        "('JUSO', 'A0002', '경기도 양평군 양평읍 오빈리', '경기도', '양평군', '양평읍', '오빈리')",
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES "
        "('JUA0001', '0001', '래미안', '123-4', '2'), ('JUA0001', '0002', '아이파크', '55', ''), "
        "('JUA0002', '0003', '오빈 현대', '7', '1')",
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트'), "
        "('JUSO', '2', '오피스텔')"},
       {"INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
        "('JUSO', 'A0099', '로컬 구역', '서울특별시', '종로구', '청운동')",
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI) VALUES ('JUA0099', '0001', '로컬', '1')",
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '7', '로컬그룹'), "
        "('ROAD', '3', '도로그룹')"},
       &Tmainf::btn_send_jibunClick,
       &Tmainf::btn_receive_jibunClick},
      {"road-name",
       {"INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
        "('ROAD', 'A0001', '부산광역시 기장군 기장읍', '부산광역시', '기장군', '기장읍')",
        "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) VALUES "
        "('ROA0001', '0001', '기장 현대', '기장읍', '차성로', '1', '12'), "
        "('ROA0001', '0002', '해운대 자이', '해운대로', '', '', '')",
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', '1', '상가')"},
       {"INSERT INTO ROAD (PART, CODE, BIGO) VALUES ('ROAD', 'A0099', '로컬 도로 구역')",
        "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI) VALUES ('ROA0099', '0001', '로컬', 'x', "
        "'y')",
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', '5', '로컬그룹'), "
        "('JUSO', '3', '지번그룹')"},
       &Tmainf::btn_send_roadClick,
       &Tmainf::btn_receive_roadClick},
  };
  return systems;
}

}  // namespace kelvane::test
