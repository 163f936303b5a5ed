// The names the benchmarks' generated shop is made of: 2,000 zones of a
// Seoul district, their buildings and the usual groups. Shared so that the
// reply the parse benchmarks read and the account the exchange benchmarks
// save and fetch are the same shop.
#pragma once

namespace kelvane::bench_shop {

inline constexpr int kZones = 2000;

inline const char* const kDongs[] = {"역삼동", "삼성동", "대치동", "개포동", "도곡동", "논현동"};
inline const char* const kBuildings[] = {"한빛아파트", "두레빌라",     "푸른마을",
                                         "래미안",     "삼성오피스텔", "은하맨션"};
inline const char* const kGroups[] = {"아파트", "빌라",   "오피스텔", "모텔/호텔",
                                      "상가",   "관공서", "학교",     "기타"};

}  // namespace kelvane::bench_shop
