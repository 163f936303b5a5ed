/*
 * Builds the auto-registration dialog's three grids with their columns and no data. The handlers
 * and list builders reach cells by the column numbers in change_lists.h, so a column moved here
 * must be moved there too. Columns given 0 carry values the dialog reads back later.
 */
#include "lookup/setaddrf_grids.h"

namespace kelvane {

// The last five columns identify the zone when details are loaded or saved.
Grid MakeSetaddrfMasterGrid() {
  return Grid("grd_jibun_master", {{"", 30, false},
                                   {"주 소", 240, false},
                                   {"권역", 0, false},
                                   {"시/구/군", 0, false},
                                   {"읍/면/동", 0, false},
                                   {"리", 0, false},
                                   {"마스터코드", 0, false}});
}

Grid MakeSetaddrfDetailGrid() {
  return Grid("grd_jibun_detail", {{"", 35, false},
                                   {"그룹코드", 0, false},
                                   {"상세주소", 180, false},
                                   {"번지", 100, false},
                                   {"마스터코드", 0, false}});
}

// The area column joins town and village for reading; the last four columns hold the separate
// parts that RemovalList sends.
Grid MakeSetaddrfChangeGrid() {
  return Grid("grd_jibun_addr_change", {{"선택", 30, false},
                                        {"지역", 120, false},
                                        {"상세주소", 140, false},
                                        {"번지", 60, false},
                                        {"권역", 0, false},
                                        {"시/구/군", 0, false},
                                        {"읍/면/동", 0, false},
                                        {"리", 0, false}});
}

}  // namespace kelvane
